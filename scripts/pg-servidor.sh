#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests and the benchmark: a new cluster in a folder of its
# own, listening only on a Unix socket in that folder (no TCP port is opened), trusting local
# connections. The server refuses to run as root, so as root it runs as the "postgres" user.
#
#   pg-servidor.sh inicia PASTA   creates and starts the cluster; prints its base URI
#   pg-servidor.sh para PASTA     stops it at once (as a crash would) and keeps the folder
#   pg-servidor.sh volta PASTA    starts a stopped cluster again
#   pg-servidor.sh remove PASTA   stops it if running and deletes the folder
#
# The URI names the database "postgres"; callers create their own databases in it. The tests need
# no durability and run with fsync off; QVX_PG_FSYNC=on (the benchmark) keeps the server's default.
set -euo pipefail

acao=${1:?acao}
pasta=${2:?pasta}

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)
[ -n "$bin" ] || { echo "PostgreSQL não instalado (pacote postgresql)" >&2; exit 1; }

como_dono() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

# A port number only names the socket file here; any free one inside the folder will do.
porta() { cat "$pasta/porta"; }

inicia_servidor() {
    como_dono "$bin/pg_ctl" -D "$pasta/dados" -l "$pasta/servidor.log" -w -t 60 \
        -o "-c listen_addresses='' -c unix_socket_directories='$pasta' -p $(porta) -c fsync=${QVX_PG_FSYNC:-off}" \
        start >/dev/null
}

case "$acao" in
inicia)
    mkdir -p "$pasta"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$pasta"
    chmod 0755 "$pasta"
    echo $(( 20000 + RANDOM % 20000 )) > "$pasta/porta"
    como_dono "$bin/initdb" -D "$pasta/dados" -U postgres --auth=trust -E UTF8 \
        --locale=C.UTF-8 >"$pasta/initdb.log" 2>&1 ||
        { cat "$pasta/initdb.log" >&2; exit 1; }
    inicia_servidor
    echo "postgresql:///postgres?host=$pasta&port=$(porta)&user=postgres"
    ;;
para)
    como_dono "$bin/pg_ctl" -D "$pasta/dados" -m immediate -w stop >/dev/null
    ;;
volta)
    inicia_servidor
    ;;
remove)
    if [ -d "$pasta/dados" ]; then
        como_dono "$bin/pg_ctl" -D "$pasta/dados" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$pasta"
    ;;
*)
    echo "uso: pg-servidor.sh inicia|para|volta|remove PASTA" >&2
    exit 2
    ;;
esac
