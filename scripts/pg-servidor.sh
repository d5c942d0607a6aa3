#!/usr/bin/env bash
# A throwaway PostgreSQL server for the tests and the benchmark: a new cluster in a folder of its
# own, listening only on a Unix socket in that folder (no TCP port is opened), trusting local
# connections. The server refuses to run as root, so as root it runs as the "postgres" user.
#
#   pg-servidor.sh inicia PASTA          creates and starts the cluster; prints its base URI
#   pg-servidor.sh para PASTA            stops it at once (as a crash would) and keeps the folder
#   pg-servidor.sh volta PASTA           starts a stopped cluster again
#   pg-servidor.sh reserva PASTA ORIGEM  a hot standby of the cluster in ORIGEM, streaming from it;
#                                        prints its base URI
#   pg-servidor.sh pooler PASTA ORIGEM   pgbouncer in transaction pooling in front of the cluster in
#                                        ORIGEM, on a Unix socket in PASTA; prints its base URI
#   pg-servidor.sh remove PASTA          stops whichever of them runs there and deletes the folder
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

# A folder of the server's user, with a port number of its own.
nova_pasta() {
    mkdir -p "$pasta"
    [ "$(id -u)" -eq 0 ] && chown postgres: "$pasta"
    chmod 0755 "$pasta"
    echo $(( 20000 + RANDOM % 20000 )) > "$pasta/porta"
}

uri() { echo "postgresql:///postgres?host=$pasta&port=$(porta)&user=postgres"; }

case "$acao" in
inicia)
    nova_pasta
    como_dono "$bin/initdb" -D "$pasta/dados" -U postgres --auth=trust -E UTF8 \
        --locale=C.UTF-8 >"$pasta/initdb.log" 2>&1 ||
        { cat "$pasta/initdb.log" >&2; exit 1; }
    inicia_servidor
    uri
    ;;
reserva)
    origem=${3:?origem}
    nova_pasta
    como_dono "$bin/pg_basebackup" -D "$pasta/dados" -R -X stream -c fast \
        -d "host=$origem port=$(cat "$origem/porta") user=postgres" >"$pasta/copia.log" 2>&1 ||
        { cat "$pasta/copia.log" >&2; exit 1; }
    inicia_servidor
    uri
    ;;
pooler)
    origem=${3:?origem}
    nova_pasta
    # Trust as the server does; the one user it lets in is the administrator the tests use.
    cat >"$pasta/pgbouncer.ini" <<FIM
[databases]
* = host=$origem port=$(cat "$origem/porta")
[pgbouncer]
listen_addr =
listen_port = $(porta)
unix_socket_dir = $pasta
auth_type = trust
auth_file = $pasta/usuarios.txt
pool_mode = transaction
max_client_conn = 400
default_pool_size = 10
logfile = $pasta/pgbouncer.log
pidfile = $pasta/pgbouncer.pid
FIM
    echo '"postgres" ""' >"$pasta/usuarios.txt"
    como_dono pgbouncer -d -q "$pasta/pgbouncer.ini"
    for _ in $(seq 100); do
        [ -S "$pasta/.s.PGSQL.$(porta)" ] && break
        sleep 0.1
    done
    [ -S "$pasta/.s.PGSQL.$(porta)" ] || { cat "$pasta/pgbouncer.log" >&2; exit 1; }
    uri
    ;;
para)
    como_dono "$bin/pg_ctl" -D "$pasta/dados" -m immediate -w stop >/dev/null
    ;;
volta)
    inicia_servidor
    ;;
remove)
    if [ -f "$pasta/pgbouncer.pid" ]; then
        kill "$(cat "$pasta/pgbouncer.pid")" 2>/dev/null || true
    fi
    if [ -d "$pasta/dados" ]; then
        como_dono "$bin/pg_ctl" -D "$pasta/dados" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$pasta"
    ;;
*)
    echo "uso: pg-servidor.sh inicia|para|volta|remove PASTA, reserva|pooler PASTA ORIGEM" >&2
    exit 2
    ;;
esac
