#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest: the normal build, then the
# fuzz targets each run for a bounded time, then the same tests built with the address and
# undefined-behaviour sanitizers. Exits non-zero on any failure. QVX_RAPIDO=1 runs the normal build's tests only.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/dependencias.sh
instala_dependencias

jobs=$(nproc 2>/dev/null || echo 2)

echo "== build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

if [ "${QVX_RAPIDO:-0}" = 1 ]; then exit 0; fi

echo "== fuzz"
scripts/fuzz.sh "${QVX_FUZZ_SEGUNDOS:-60}" "${QVX_FUZZ_SEGUNDOS_OUTROS:-20}"

echo "== sanitizer build (address, undefined behaviour)"
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS="$sanitizers" -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"
