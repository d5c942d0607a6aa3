#!/usr/bin/env bash
# Runs a test program's server tests again through the connection pooler test.sh starts in front
# of the test server (QVX_TESTE_PG_POOLER): the program's own connections, the tests' other
# sessions and their new databases all go through it. Skipped (77) where no pooler was started.
set -euo pipefail
programa=${1:?programa}
shift
if [ -z "${QVX_TESTE_PG_POOLER:-}" ]; then
    echo "sem pooler de teste (QVX_TESTE_PG_POOLER)"
    exit 77
fi
QVX_TESTE_PG=$QVX_TESTE_PG_POOLER exec "$programa" "$@"
