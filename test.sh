#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds (warnings are errors) and runs every test
# through ctest (against a throwaway PostgreSQL server with a standby and a pooler, and a throwaway
# MariaDB server for the ODBC engine, all started here), cross-builds the Windows programs and
# runs their tests and installer under wine, runs the administrator's guide's package block in a throwaway Debian
# root (a Release build and the package's checks), then installs, upgrades, purges and reinstalls
# that package in another as an administrator and two operators would use it, runs clang-tidy on
# the core libraries, then the
# fuzz targets each for a bounded time, then the same tests built with the address and
# undefined-behaviour sanitizers. Exits non-zero on any failure. QVX_RAPIDO=1 stops after the
# normal build's tests and the package's check.
set -euo pipefail
cd "$(dirname "$0")"

inicio_total=$SECONDS
echo "test.sh: formatação, compilação e testes, a versão para Windows (no wine), pacote Debian,"
echo "clang-tidy, fuzzing e os testes com sanitizers. Numa máquina de 2 núcleos sem outra carga leva"
echo "de 20 a 30 minutos com as dependências já instaladas; a primeira vez numa máquina compila"
echo "também o Qt para Windows (cerca de 40 minutos a mais, uma vez). QVX_RAPIDO=1 para depois do"
echo "pacote; QVX_SEM_WINDOWS=1 pula a versão para Windows (nunca no CI)."

# etapa NAME: closes the previous stage with its time, and opens the next.
etapa_nome=""
etapa_inicio=$SECONDS
etapa() {
    [ -n "$etapa_nome" ] && echo "   ($etapa_nome: $((SECONDS - etapa_inicio)) s)"
    etapa_nome=$1
    etapa_inicio=$SECONDS
    [ -n "$1" ] && echo "== $1"
    return 0
}

etapa "dependências"
source scripts/dependencias.sh
instala_dependencias "${PACOTES_TESTE_QVX[@]}" "${PACOTES_WINDOWS_QVX[@]}"

jobs=$(nproc 2>/dev/null || echo 2)

etapa "formatação"
find src tests tools bench fuzz -name '*.h' -o -name '*.cpp' | xargs clang-format --dry-run --Werror

etapa "servidor PostgreSQL de teste, com uma réplica e um pooler"
# Its own cluster in a temporary folder, reachable only through a Unix socket there, a hot standby
# streaming from it and pgbouncer in transaction pooling in front of it, each likewise; removed on
# exit, whatever the tests did.
servidor_pg=$(mktemp -d /tmp/qvx-pg.XXXXXX)
reserva_pg=$(mktemp -d /tmp/qvx-pg-reserva.XXXXXX)
pooler_pg=$(mktemp -d /tmp/qvx-pg-pooler.XXXXXX)
mariadb=$(mktemp -d /tmp/qvx-mariadb.XXXXXX)
trap 'for p in "$pooler_pg" "$reserva_pg" "$servidor_pg"; do scripts/pg-servidor.sh remove "$p"; done
      scripts/mariadb-servidor.sh remove "$mariadb"' EXIT
QVX_TESTE_PG=$(scripts/pg-servidor.sh inicia "$servidor_pg")
QVX_TESTE_PG_RESERVA=$(scripts/pg-servidor.sh reserva "$reserva_pg" "$servidor_pg")
QVX_TESTE_PG_POOLER=$(scripts/pg-servidor.sh pooler "$pooler_pg" "$servidor_pg")
export QVX_TESTE_PG QVX_TESTE_PG_RESERVA QVX_TESTE_PG_POOLER

etapa "servidor MariaDB de teste (para o motor ODBC)"
# Likewise its own data folder and Unix socket, reached through its ODBC driver by library path.
QVX_TESTE_MARIADB=$(scripts/mariadb-servidor.sh inicia "$mariadb")
export QVX_TESTE_MARIADB

etapa "compilação e testes"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVX_TESTES=ON \
    -DCMAKE_CXX_FLAGS=-Werror >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

etapa "Windows: compilação cruzada, testes no wine, instalador"
# The first run on a machine builds Qt for Windows into ~/.cache/qvx-windows (about 40 to 50
# minutes on 2 cores); later runs take it from there. QVX_SEM_WINDOWS=1 skips this stage for quick
# local runs; CI never does.
if [ "${QVX_SEM_WINDOWS:-0}" = 1 ] && [ "${CI:-}" != true ]; then
    echo "   pulada (QVX_SEM_WINDOWS=1)"
else
    scripts/windows-testes.sh
fi

etapa "pacote Debian: o bloco do guia do administrador, como está escrito, numa raiz Debian descartável"
# A Release build made there from the tracked files, as an administrator would make it, and the
# package's own checks; the test build above makes no package.
deb=$(scripts/pacote-do-guia.sh build-pacote)

etapa "pacote num Debian descartável (instalar, operadores, atualizar, purge, reinstalar)"
scripts/raiz-debian.sh "$deb"
if [ "${QVX_RAPIDO:-0}" = 1 ]; then
    etapa ""
    echo "test.sh: concluído em $((SECONDS - inicio_total)) s"
    exit 0
fi

etapa "clang-tidy (as bibliotecas do núcleo)"
# Its count of the warnings it suppressed in system headers ("N warnings generated.") says nothing
# about this code: only what it reports is shown.
# The Windows side of the platform files is checked by the cross build, not here.
find src/comum src/registro src/banco src/importacao -name '*.cpp' ! -name '*_windows.cpp' |
    xargs -n 4 -P "$jobs" clang-tidy -p build --quiet 2> >(grep -v 'warnings\? generated\.$' >&2)

etapa "fuzzing"
scripts/fuzz.sh "${QVX_FUZZ_SEGUNDOS:-60}" "${QVX_FUZZ_SEGUNDOS_OUTROS:-20}"

etapa "testes com sanitizers (address, undefined behaviour)"
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQVX_TESTES=ON \
    -DCMAKE_CXX_FLAGS="$sanitizers -Werror" -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

etapa ""
echo "test.sh: concluído em $((SECONDS - inicio_total)) s"
