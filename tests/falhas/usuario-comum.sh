#!/usr/bin/env bash
# Runs the tests of testes-falhas named by FILTRO as an ordinary user: what root's permissions
# hide (a database it may read and not write, and the notice that tells how to mend it) is then
# what the user meets. Under root, the two programs are copied to a folder of their own, which the
# user nobody can reach wherever the build lives, and run as nobody.
#   tests/falhas/usuario-comum.sh TESTES_FALHAS IMPORTADOR_LOTE FILTRO
set -euo pipefail
testes=$1 lote=$2 filtro=$3
if [ "$(id -u)" -ne 0 ]; then
    exec "$testes" --gtest_filter="$filtro"
fi
pasta=$(mktemp -d)
trap 'rm -rf "$pasta"' EXIT
cp "$testes" "$lote" "$pasta/"
chmod 755 "$pasta"
chown -R nobody "$pasta"
setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env \
    env HOME="$pasta" TMPDIR="$pasta" QVX_LOTE="$pasta/$(basename "$lote")" \
    "$pasta/$(basename "$testes")" --gtest_filter="$filtro"
