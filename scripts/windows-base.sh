#!/usr/bin/env bash
# Builds, once per machine, what the Windows programs are built on: Qt 6 qtbase (static, the
# version of the host's Qt tools, from Debian's own source package), GoogleTest (from the source
# Debian's googletest ships) and the SQLite amalgamation (made from Debian's sqlite3 source), all
# cross-compiled with mingw-w64 into a cache outside the checkout. Prints the cache's folder on
# standard output; what it does goes to standard error. A part already in the cache is not
# built again (each part is marked done only when it finished).
#
#   scripts/windows-base.sh [qt|gtest|sqlite|tudo]       (default: tudo)
#
# QVX_CACHE_WINDOWS chooses the cache (default ~/.cache/qvx-windows).
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cache=${QVX_CACHE_WINDOWS:-$HOME/.cache/qvx-windows}
toolchain=$raiz/cmake/mingw-w64-x86_64.cmake
jobs=$(nproc 2>/dev/null || echo 2)
mkdir -p "$cache"

diz() { echo "windows-base: $*" >&2; }

# A source package's unpacked tree, fetched once into the cache (needs a deb-src line, added here
# for this machine's own suites when there is none).
fonte_debian() {
    local pacote=$1 destino=$2
    [ -d "$destino" ] && return 0
    if ! apt-get source --print-uris "$pacote" >/dev/null 2>&1; then
        local lista=/etc/apt/sources.list.d/qvx-fontes.sources
        diz "adicionando as fontes do Debian ($lista)"
        sed -n '/^Types: deb$/,/^$/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null |
            sed 's/^Types: deb$/Types: deb-src/' >"$lista"
        [ -s "$lista" ] || printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' >"$lista"
        apt-get update -qq
    fi
    local tmp
    tmp=$(mktemp -d "$cache/fonte.XXXXXX")
    (cd "$tmp" && apt-get source -qq "$pacote" >/dev/null 2>&1)
    mv "$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -1)" "$destino"
    rm -rf "$tmp"
}

# Debian's source of qtbase leaves out the Wintab headers (src/3rdparty/wintab), which only the
# windows platform plugin's support of old Wintab tablets uses; Windows' own pen input (the pointer
# messages) does not need them. That support is left out of the plugin alone, so the rest of Qt
# keeps its tablet events.
sem_wintab() {
    local plugin=$1/src/plugins/platforms/windows
    [ -f "$plugin/.sem_wintab" ] && return 0
    sed -i 's/CONDITION QT_FEATURE_tabletevent$/CONDITION FALSE/' "$plugin/CMakeLists.txt"
    sed -i 's/QT_CONFIG(tabletevent)/0/g' "$plugin"/*.cpp "$plugin"/*.h
    touch "$plugin/.sem_wintab"
}

constroi_qt() {
    local versao
    versao=$(dpkg-query -W -f='${Version}' qt6-base-dev | sed 's/[+-].*//')
    local prefixo=$cache/qt-$versao
    if [ -f "$prefixo/.pronto" ]; then
        diz "Qt $versao já está no cache ($prefixo)"
        return 0
    fi
    diz "Qt $versao para Windows: compilando (uma vez por máquina; cerca de 30 a 40 minutos em 2 núcleos)"
    local inicio=$SECONDS
    fonte_debian qt6-base "$cache/qtbase-$versao-fonte"
    sem_wintab "$cache/qtbase-$versao-fonte"
    rm -rf "$cache/qtbase-build" "$prefixo"
    mkdir -p "$cache/qtbase-build"
    # What the programs use: Core, Gui, Widgets, the windows platform plugin and Test. The rest is
    # switched off to keep this build short. DirectWrite 3 is not in Debian's mingw-w64 headers.
    (cd "$cache/qtbase-build" &&
        "$cache/qtbase-$versao-fonte/configure" -prefix "$prefixo" -release -static -static-runtime \
            -qt-host-path /usr -nomake examples -nomake tests -no-dbus -no-opengl \
            -no-feature-vulkan -no-icu -no-feature-sql -no-feature-network \
            -no-feature-printsupport -no-feature-concurrent -no-feature-xml \
            -no-feature-directwrite3 -no-feature-direct2d -no-feature-jpeg -no-feature-gif -no-feature-zstd \
            -no-feature-brotli -qt-zlib -qt-libpng -qt-freetype -qt-harfbuzz -qt-pcre \
            -qt-doubleconversion -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >"$cache/qtbase-configure.log" 2>&1 ||
        { tail -40 "$cache/qtbase-configure.log" >&2; exit 1; })
    cmake --build "$cache/qtbase-build" --parallel "$jobs" >"$cache/qtbase-build.log" 2>&1 ||
        { tail -40 "$cache/qtbase-build.log" >&2; exit 1; }
    cmake --install "$cache/qtbase-build" >/dev/null
    touch "$prefixo/.pronto"
    # The source and the build folder were only needed until Qt was installed.
    rm -rf "$cache/qtbase-build" "$cache/qtbase-$versao-fonte"
    diz "Qt $versao compilado em $((SECONDS - inicio)) s"
}

constroi_gtest() {
    local prefixo=$cache/gtest
    if [ -f "$prefixo/.pronto" ]; then
        diz "GoogleTest já está no cache"
        return 0
    fi
    [ -d /usr/src/googletest ] || { diz "falta /usr/src/googletest (pacote googletest)"; exit 1; }
    diz "GoogleTest para Windows: compilando"
    rm -rf "$cache/gtest-build" "$prefixo"
    cmake -S /usr/src/googletest -B "$cache/gtest-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefixo" -DBUILD_GMOCK=ON \
        -Dgtest_disable_pthreads=OFF >/dev/null
    cmake --build "$cache/gtest-build" --parallel "$jobs" >/dev/null
    cmake --install "$cache/gtest-build" >/dev/null
    rm -rf "$cache/gtest-build"
    touch "$prefixo/.pronto"
}

# The amalgamation (sqlite3.c, sqlite3.h) of the version the host links, made by SQLite's own
# build from Debian's source; the programs compile it in.
constroi_sqlite() {
    local versao
    versao=$(dpkg-query -W -f='${Version}' libsqlite3-dev | sed 's/-.*//')
    local destino=$cache/sqlite-$versao
    if [ -f "$destino/.pronto" ]; then
        diz "SQLite $versao já está no cache"
        return 0
    fi
    diz "SQLite $versao: gerando o amálgama"
    fonte_debian sqlite3 "$cache/sqlite3-$versao-fonte"
    rm -rf "$cache/sqlite-build" "$destino"
    mkdir -p "$cache/sqlite-build" "$destino"
    (cd "$cache/sqlite-build" && "$cache/sqlite3-$versao-fonte/configure" >/dev/null &&
        make sqlite3.c >/dev/null 2>&1)
    cp "$cache/sqlite-build/sqlite3.c" "$cache/sqlite-build/sqlite3.h" "$destino/"
    touch "$destino/.pronto"
    rm -rf "$cache/sqlite-build" "$cache/sqlite3-$versao-fonte"
}

case "${1:-tudo}" in
    qt) constroi_qt ;;
    gtest) constroi_gtest ;;
    sqlite) constroi_sqlite ;;
    tudo) constroi_sqlite && constroi_gtest && constroi_qt ;;
    *) diz "uso: $0 [qt|gtest|sqlite|tudo]"; exit 2 ;;
esac
echo "$cache"
