#!/usr/bin/env bash
# A throwaway MariaDB server for the tests and the benchmark: a new data folder of its own,
# listening only on a Unix socket in that folder (no TCP port), with a user "qvx" without password
# that may do anything (the tests make and drop their own databases). As root the server runs as
# the "mysql" user, as the packaged one does.
#
#   mariadb-servidor.sh inicia PASTA   creates and starts it; prints an ODBC connection string
#                                      (without DATABASE) naming the driver by its library path
#   mariadb-servidor.sh para PASTA     stops it at once (as a crash would) and keeps the folder
#   mariadb-servidor.sh volta PASTA    starts a stopped server again
#   mariadb-servidor.sh remove PASTA   stops it and deletes the folder
#
# The tests need no durability: the log is flushed once a second.
set -euo pipefail

acao=${1:?acao}
pasta=${2:?pasta}

driver=$(ls /usr/lib/*/odbc/libmaodbc.so 2>/dev/null | head -n1)
[ -n "$driver" ] || { echo "driver ODBC do MariaDB não instalado (pacote odbc-mariadb)" >&2; exit 1; }

usuario=()
if [ "$(id -u)" -eq 0 ]; then usuario=(--user=mysql); fi

inicia_servidor() {
    # A temporary folder of its own: a server that starts deletes every "#sql" file in its tmpdir,
    # so with the shared /tmp one started by a test would delete the temporary tables another
    # server is using at that moment.
    mkdir -p "$pasta/tmp"
    [ "$(id -u)" -eq 0 ] && chown mysql: "$pasta/tmp"
    mariadbd --no-defaults "${usuario[@]}" --datadir="$pasta/dados" --socket="$pasta/sock" \
        --tmpdir="$pasta/tmp" \
        --skip-networking --pid-file="$pasta/pid" --log-error="$pasta/erro.log" \
        --innodb-buffer-pool-size=128M --innodb-flush-log-at-trx-commit=${QVX_MARIADB_FLUSH:-2} \
        --innodb-log-file-size=64M --character-set-server=utf8mb4 \
        --collation-server=utf8mb4_general_ci >/dev/null 2>&1 &
    for _ in $(seq 300); do
        mariadb-admin --no-defaults --socket="$pasta/sock" -uroot ping >/dev/null 2>&1 && return
        sleep 0.1
    done
    cat "$pasta/erro.log" >&2
    exit 1
}

case "$acao" in
inicia)
    mkdir -p "$pasta"
    chmod 0755 "$pasta"
    [ "$(id -u)" -eq 0 ] && chown mysql: "$pasta"
    mariadb-install-db --no-defaults "${usuario[@]}" --datadir="$pasta/dados" \
        --auth-root-authentication-method=normal --skip-test-db >"$pasta/instalacao.log" 2>&1 ||
        { cat "$pasta/instalacao.log" >&2; exit 1; }
    inicia_servidor
    mariadb --no-defaults --socket="$pasta/sock" -uroot -e \
        "CREATE USER qvx@localhost; GRANT ALL ON *.* TO qvx@localhost WITH GRANT OPTION" ||
        { cat "$pasta/erro.log" >&2; exit 1; }
    echo "DRIVER=$driver;SOCKET=$pasta/sock;UID=qvx;PWD="
    ;;
para)
    # SIGKILL: no shutdown, no flush; the next start recovers from the log, as after a crash.
    pid=$(cat "$pasta/pid")
    kill -KILL "$pid"
    while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
    rm -f "$pasta/pid" "$pasta/sock"
    ;;
volta)
    inicia_servidor
    ;;
remove)
    if [ -f "$pasta/pid" ]; then
        kill "$(cat "$pasta/pid")" 2>/dev/null || true
        for _ in $(seq 100); do [ -f "$pasta/pid" ] || break; sleep 0.1; done
    fi
    rm -rf "$pasta"
    ;;
*)
    echo "uso: mariadb-servidor.sh inicia|para|volta|remove PASTA" >&2
    exit 2
    ;;
esac
