#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time.
#   scripts/fuzz.sh [SECONDS_FOR_THE_RECORD_TARGET] [SECONDS_FOR_EACH_OTHER_TARGET]
# The corpus each run grows stays in build-fuzz/; the seeds kept in the repository are fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
segundos_registro=${1:-60}
segundos_outros=${2:-20}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQVX_FUZZ=ON -DQVX_UI=OFF \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
    >/dev/null
cmake --build build-fuzz --target fuzz-registro fuzz-configuracao fuzz-empresa

export ASAN_OPTIONS=detect_leaks=0
for alvo in registro configuracao empresa; do
    segundos=$segundos_outros
    [ "$alvo" = registro ] && segundos=$segundos_registro
    corpus=build-fuzz/corpus-$alvo
    mkdir -p "$corpus"
    echo "fuzz-$alvo: ${segundos}s"
    registro_execucao=build-fuzz/fuzz-$alvo.log
    if ! build-fuzz/fuzz/fuzz-$alvo -max_total_time="$segundos" -max_len=4096 -rss_limit_mb=2048 \
            -print_final_stats=1 "$corpus" "fuzz/corpus/$alvo" >"$registro_execucao" 2>&1; then
        tail -n 60 "$registro_execucao"
        echo "fuzz-$alvo encontrou uma falha"
        exit 1
    fi
    grep -E "stat::(number_of_executed_units|peak_rss_mb)" "$registro_execucao"
done
