#!/usr/bin/env bash
# The Windows build: the programs and the core's tests cross-compiled with mingw-w64 against the
# cached Qt (scripts/windows-base.sh), and the installer (NSIS).
#
#   scripts/windows.sh compila      the programs and the tests, in build-windows/
#   scripts/windows.sh instalador   also the installer: build-windows/importador-quorvix-VERSION-instalar.exe
#
# QVX_CACHE_WINDOWS chooses the cache of the cross-built Qt (default ~/.cache/qvx-windows);
# QVX_BUILD_WINDOWS the build folder (default build-windows), so that two people building in one
# tree do not share one.
set -euo pipefail
cd "$(dirname "$0")/.."
raiz=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)
saida=${QVX_BUILD_WINDOWS:-build-windows}

source scripts/dependencias.sh
instala_dependencias "${PACOTES_WINDOWS_QVX[@]}"

# An empty deb-src list stops apt-get source; the base script adds one when needed.
cache=$(scripts/windows-base.sh tudo)
qt=$(ls -d "$cache"/qt-*/ | head -1)
qt=${qt%/}
sqlite=$(ls -d "$cache"/sqlite-*/ | head -1)
sqlite=${sqlite%/}

compila() {
    cmake -S . -B "$saida" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$raiz/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_FIND_ROOT_PATH="$cache/gtest" -DQVX_SQLITE_AMALGAMA="$sqlite" \
        -DQVX_TESTES=ON -DCMAKE_CXX_FLAGS=-Werror >/dev/null
    cmake --build "$saida" -j "$jobs"
}

instalador() {
    local versao pasta
    versao=$(sed -n 's/^project(importador-quorvix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
    pasta=$saida/instalador
    rm -rf "$pasta"
    mkdir -p "$pasta"
    cp "$saida"/src/app/importador.exe "$saida"/src/app/importador-lote.exe \
        "$saida"/tools/banco-demo.exe "$pasta/"
    # The example settings file, with Windows line ends and in Windows-1252, as QVX.ini is read.
    iconv -f UTF-8 -t WINDOWS-1252 pacote/QVX.ini.exemplo | sed 's/$/\r/' >"$pasta/QVX.ini.exemplo"
    x86_64-w64-mingw32-strip "$pasta"/*.exe
    makensis -V2 -DVERSAO="$versao" -DPROGRAMAS="$(realpath "$pasta")" \
        -DICONE="$(realpath "$saida")/src/app/importador.ico" \
        -DSAIDA="$(realpath "$saida")/importador-quorvix-$versao-instalar.exe" \
        pacote/windows/importador.nsi >&2
    echo "$(realpath "$saida")/importador-quorvix-$versao-instalar.exe"
}

case "${1:-compila}" in
    compila) compila ;;
    instalador) compila && instalador ;;
    *) echo "uso: $0 [compila|instalador]" >&2; exit 2 ;;
esac
