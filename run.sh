#!/usr/bin/env bash
# Installs what is missing, builds the window and the demo-database maker (nothing of the tests),
# prepares the demo database beside the window program (if there is none yet) and opens the window.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/dependencias.sh
instala_dependencias

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVX_TESTES=OFF >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target importador banco-demo

pasta=build/src/app
if [ ! -f "$pasta/QVX.mdb" ]; then
    ./build/tools/banco-demo "$pasta"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Não há tela disponível (DISPLAY não definido): a janela não pode ser aberta aqui."
    echo "Para abri-la numa tela virtual:  xvfb-run -a $pasta/importador"
    echo "Sem janela, o mesmo processo roda por linha de comando:"
    echo "    cmake --build build --target importador-lote && $pasta/importador-lote --empresas"
    exit 1
fi
exec "$pasta/importador"
