#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds (warnings are errors) and runs every test
# through ctest (against a throwaway PostgreSQL server too, started here), builds the Debian
# package and checks it without installing it, runs clang-tidy on the core libraries, then the
# fuzz targets each for a bounded time, then the same tests built with the address and
# undefined-behaviour sanitizers. Exits non-zero on any failure. QVX_RAPIDO=1 stops after the
# normal build's tests and the package.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/dependencias.sh
instala_dependencias "${PACOTES_TESTE_QVX[@]}"

jobs=$(nproc 2>/dev/null || echo 2)

echo "== format"
find src tests tools bench fuzz -name '*.h' -o -name '*.cpp' | xargs clang-format --dry-run --Werror

echo "== PostgreSQL test server"
# Its own cluster in a temporary folder, reachable only through a Unix socket there; removed on
# exit, whatever the tests did.
servidor_pg=$(mktemp -d /tmp/qvx-pg.XXXXXX)
trap 'scripts/pg-servidor.sh remove "$servidor_pg"' EXIT
QVX_TESTE_PG=$(scripts/pg-servidor.sh inicia "$servidor_pg")
export QVX_TESTE_PG

echo "== build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== Debian package"
scripts/pacote.sh build
if [ "${QVX_RAPIDO:-0}" = 1 ]; then exit 0; fi

echo "== clang-tidy (the core libraries)"
find src/comum src/registro src/banco src/importacao -name '*.cpp' | xargs -n 4 -P "$jobs" clang-tidy -p build --quiet

echo "== fuzz"
scripts/fuzz.sh "${QVX_FUZZ_SEGUNDOS:-60}" "${QVX_FUZZ_SEGUNDOS_OUTROS:-20}"

echo "== sanitizer build (address, undefined behaviour)"
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="$sanitizers -Werror" -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"
