#!/usr/bin/env bash
# The import benchmark. Builds, in a temporary folder, a database of 1,000,000 employees and import
# files of 100,000 and 1,000,000 lines (70% new, 10% an existing code, 10% an existing PIS, 10%
# invalid), then times importador-lote against the sqlite3 shell's .import of the same new rows into
# a copy of the same table with the same indexes; again without the indexes, and with the code's
# index made NOCASE (an index the search cannot use).
# Then the same on a throwaway PostgreSQL server it starts (scripts/pg-servidor.sh, fsync on): both
# files into a fresh copy of the 1,000,000 employees, against COPY of the same new rows into the
# same table, and the 100,000 lines again with both key columns under a case-insensitive ICU
# collation, QVX_BENCH_VEZES_PG rounds (default 3). Then MariaDB through the ODBC engine against
# LOAD DATA LOCAL INFILE, as many rounds.
# Ratios are the median of the round-by-round ratios, of wall time and of CPU time (user + system,
# the client's and, for a server, the server's own processes' during the run).
# The SQLite part also runs the 100,000 lines while another program writes a row to Cad_Escalas
# every 200 ms through SQLite's standard busy timeout (indexed and without indexes), and counts the
# commits of a run (each deletes its journal) on this machine as it is and with both cores kept busy
# (the other program's runs are repeated then too).
#   bench/bench.sh [EMPLOYEES] [LINES]        QVX_BENCH_VEZES=N rounds (default 5)
#   QVX_BENCH_SO_PG=1 bench/bench.sh          only the server's part
#   QVX_BENCH_SO_SQLITE=1 bench/bench.sh      only SQLite's part
#   QVX_BENCH_SO_MARIADB=1 bench/bench.sh     only MariaDB's part (through the ODBC engine)
# It ends with one table of every engine that ran against its own loader: the ratios (minimum to
# minimum, and the paired medians of wall and CPU time), the batches of a run, and the load average.
set -euo pipefail
cd "$(dirname "$0")/.."
funcionarios=${1:-1000000}
linhas=${2:-100000}
linhas_grandes=$((linhas * 10))
novos=$((linhas * 7 / 10))
vezes=${QVX_BENCH_VEZES:-5}
vezes_pg=${QVX_BENCH_VEZES_PG:-3}

source scripts/dependencias.sh
instala_dependencias "${PACOTES_TESTE_QVX[@]}" strace
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQVX_UI=OFF -DQVX_TESTES=OFF >/dev/null
cmake --build build-bench --target importador-lote gera-bench >/dev/null
lote=$PWD/build-bench/src/app/importador-lote
gera=$PWD/build-bench/bench/gera-bench

tmp=$(mktemp -d)
chmod 0755 "$tmp"  # the server runs as its own user and keeps its cluster in here
trap 'scripts/pg-servidor.sh remove "$tmp/pg" >/dev/null 2>&1; rm -rf "$tmp"' EXIT
echo "Preparando dados em $tmp ..."
"$gera" arquivo "$tmp/arquivo.txt" "$linhas" "$tmp/novos.csv" "$funcionarios"
"$gera" arquivo "$tmp/grande.txt" "$linhas_grandes" "" "$funcionarios"
colunas="Codigo, Nome, PIS_Func, Setor, Cargo, Admissao, Telefone, RG, CPF, Endereco, Cidade, Bairro, CEP, Salario, CTPS_Num, CTPS_Serie, CodEmpresa, Parametro, Escala, Auto_Intervalo, Intervalo_Flex, Folga_Feriados, Saldo, TotCreditos, TotDebitos, RecebeVisitas, AtivaAntiPassBack, FuncionarioAtivo, BloqAfast, NivelAcesso, StatusEnvioREP"

# The CPU seconds a server has used so far: its main process, its children that ended (PostgreSQL's
# backends end with their connections) and those still running. 0 while no server is measured.
servidor_pid=""
tique=$(getconf CLK_TCK)
cpu_servidor() {
    [ -n "$servidor_pid" ] || { echo 0; return; }
    # The fields after the command's name, which may hold spaces: utime is the 12th of them.
    { sed 's/.*) //' "/proc/$servidor_pid/stat" | awk '{ print $12 + $13 + $14 + $15 }'
      for filho in $(pgrep -P "$servidor_pid"); do
          sed 's/.*) //' "/proc/$filho/stat" 2>/dev/null | awk '{ print $12 + $13 }'
      done
    } | awk -v t="$tique" '{ s += $1 } END { printf "%.2f\n", s / t }'
}

# Seconds and peak memory (MB) of one command, from /usr/bin/time -v; the server's CPU seconds
# during it go to $tmp/cpu_servidor.
mede() {
    local saida=$1; shift
    local antes; antes=$(cpu_servidor)
    /usr/bin/time -v "$@" >"$tmp/out" 2>"$saida" || { cat "$tmp/out" "$saida"; exit 1; }
    echo "$(cpu_servidor) - $antes" | bc -l >"$tmp/cpu_servidor"
}
segundos() { awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$1"; }
memoria() { awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$1"; }
cpu() { awk -F': ' '/User time|System time/ { s += $2 } END { print s }' "$1"; }
# The machine's load average (1, 5 and 15 minutes): what else was running is part of a figure.
carga_media() { cut -d' ' -f1-3 /proc/loadavg; }
mostra_carga() { echo "carga média (1, 5, 15 min): $1 antes das rodadas, $(carga_media) depois${2:-}"; }

# registra NAME: appends the last run's "seconds memory client-CPU server-CPU" to $tmp/NAME and
# keeps its output; registra_carregador NAME, the same of a loader (no memory: "-").
registra() {
    grep -q "Corretos" "$tmp/out" || { cat "$tmp/out"; exit 1; }
    echo "$(segundos "$tmp/tempo") $(memoria "$tmp/tempo") $(cpu "$tmp/tempo") $(cat "$tmp/cpu_servidor")" >>"$tmp/$1"
    tr '\n' ' ' <"$tmp/out" >"$tmp/$1.resultado"
}
registra_carregador() {
    echo "$(segundos "$tmp/tempo") - $(cpu "$tmp/tempo") $(cat "$tmp/cpu_servidor")" >>"$tmp/$1"
}
importa() {
    mede "$tmp/tempo" "$lote" --banco "$1" --arquivo "$2" --empresa 0001 --parametro 0001 --escala 0001
}

minimo() { cut -d' ' -f1 "$tmp/$1" | sort -g | head -1; }
mediana() { cut -d' ' -f1 "$tmp/$1" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
pico() { cut -d' ' -f2 "$tmp/$1" | sort -g | tail -1; }
# The median of the round-by-round ratios of two kinds of run: of wall time, or with cpu of CPU time
# (the client's and the server's).
razao_pareada() {
    paste -d' ' "$tmp/$1" "$tmp/$2" | awk -v cpu="${3:-}" '{
        if (cpu == "cpu") print ($3 + $4) / ($7 + $8); else print $1 / $5 }' | sort -g |
        awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
razao_minimos() { echo "$(minimo "$1") / $(minimo "$2")" | bc -l; }

# resumo ENGINE LOADER IMPORT_RUNS LOADER_RUNS BATCHES LOAD_BEFORE: one engine's line of the final
# table (the load averages of the last minute, before its rounds and now).
resumo() {
    printf '%-11s %-24s %7.2f %7.2f %8.2f %8.2f %8.2f %6s   %s / %s\n' "$1" "$2" "$(minimo "$4")" \
        "$(minimo "$3")" "$(razao_minimos "$3" "$4")" "$(razao_pareada "$3" "$4")" \
        "$(razao_pareada "$3" "$4" cpu)" "$5" "${6%% *}" "$(cut -d' ' -f1 /proc/loadavg)" >>"$tmp/resumo"
}
mostra_resumo() {
    [ -s "$tmp/resumo" ] || return 0
    echo
    echo "Resumo: cada motor contra o seu próprio carregador, $linhas linhas ($novos novas); razões do importador"
    echo "sobre o carregador: mínimo/mínimo, e medianas pareadas do tempo e da CPU (cliente e servidor)"
    printf '%-11s %-24s %7s %7s %8s %8s %8s %6s   %s\n' motor carregador "carr. s" "imp. s" \
        "mín/mín" "tempo" "CPU" lotes "carga média (1 min) antes / depois"
    cat "$tmp/resumo"
}
# Each batch a server's write transaction begins with its lock: the run's batches, from what the
# program sends (strace, only those calls). lotes_servidor PATTERN COMMAND...
lotes_servidor() {
    local padrao=$1; shift
    strace -f --seccomp-bpf -qq -e trace=sendto,write -s 200 -o "$tmp/strace" "$@" >/dev/null
    grep -c -- "$padrao" "$tmp/strace"
}
linha() { printf '%-46s %8.2f %8.2f %10.0f %10s\n' "$1" "$(minimo "$2")" "$(mediana "$2")" "$(echo "$3 / $(mediana "$2")" | bc -l)" "$(pico "$2")"; }
cabecalho() { printf '%-46s %8s %8s %10s %10s\n' "execução" "mínimo s" "mediana" "linhas/s" "memória MB"; }

if [ "${QVX_BENCH_SO_PG:-0}" != 1 ] && [ "${QVX_BENCH_SO_MARIADB:-0}" != 1 ]; then
    mkdir -p "$tmp/base"
    "$gera" banco "$tmp/base" "$funcionarios"
    cp "$tmp/base/QVX.mdb" "$tmp/referencia.mdb"
    sqlite3 "$tmp/referencia.mdb" "CREATE TABLE Cad_Ref AS SELECT $colunas FROM Cad_Funcionarios;
        CREATE INDEX IX_Ref_Codigo ON Cad_Ref (Codigo); CREATE INDEX IX_Ref_PIS ON Cad_Ref (PIS_Func);"
    for variante in sem_indices nocase; do
        cp "$tmp/base/QVX.mdb" "$tmp/$variante.mdb"
    done
    sqlite3 "$tmp/sem_indices.mdb" "DROP INDEX IX_Funcionarios_Codigo; DROP INDEX IX_Funcionarios_PIS;"
    sqlite3 "$tmp/nocase.mdb" "DROP INDEX IX_Funcionarios_Codigo;
        CREATE INDEX IX_Funcionarios_Codigo ON Cad_Funcionarios (Codigo COLLATE NOCASE);"

    # Every run starts from a fresh copy that is on disk (synced): an unsynced copy makes the
    # first commit flush the whole file, which costs the run that copied more than the run
    # measured.
    copia() { rm -f "$2" "$2-journal"; cp "$1" "$2"; sync; }

    # roda NAME SOURCE_DB FILE: one timed importador-lote run on a fresh copy of SOURCE_DB.
    roda() {
        mkdir -p "$tmp/run"
        copia "$2" "$tmp/run/QVX.mdb"
        importa "$tmp/run/QVX.mdb" "$3"
        registra "$1"
    }

    # roda_com_escritor NAME SOURCE_DB: the 100,000 lines while another program writes a row every
    # 200 ms; its writes, failures and slowest write go to NAME.escritor.
    roda_com_escritor() {
        mkdir -p "$tmp/run"
        copia "$2" "$tmp/run/QVX.mdb"
        rm -f "$tmp/parar"
        "$gera" escritor "$tmp/run/QVX.mdb" 200 "$tmp/parar" >"$tmp/saida_escritor" &
        local escritor=$!
        sleep 0.3
        importa "$tmp/run/QVX.mdb" "$tmp/arquivo.txt"
        touch "$tmp/parar"
        wait "$escritor"
        registra "$1"
        cat "$tmp/saida_escritor" >>"$tmp/$1.escritor"
    }

    # commits NAME: the commits and fdatasync calls of one indexed run of the 100,000 lines. Only
    # those calls stop the program (seccomp): tracing every call would slow the run and cut its
    # batches.
    commits() {
        mkdir -p "$tmp/run"
        copia "$tmp/base/QVX.mdb" "$tmp/run/QVX.mdb"
        strace -f --seccomp-bpf -qq -e trace=unlink,unlinkat,fdatasync,fsync -o "$tmp/strace" \
            "$lote" --banco "$tmp/run/QVX.mdb" --arquivo "$tmp/arquivo.txt" --empresa 0001 \
            --parametro 0001 --escala 0001 >/dev/null
        echo "$(grep -c 'unlink.*-journal"' "$tmp/strace") $(grep -cE 'f(data)?sync\(' "$tmp/strace")" >>"$tmp/$1"
    }

    referencia() {
        copia "$tmp/referencia.mdb" "$tmp/ref.mdb"
        mede "$tmp/tempo" sqlite3 "$tmp/ref.mdb" ".import --csv $tmp/novos.csv Cad_Ref"
        registra_carregador ref
    }

    # The runs are interleaved round after round, so that a slow spell of this shared machine
    # touches every kind of run alike.
    carga_sqlite=$(carga_media)
    for i in $(seq "$vezes"); do
        echo "Rodada $i de $vezes ..."
        referencia
        roda indexado "$tmp/base/QVX.mdb" "$tmp/arquivo.txt"
        roda sem_indices "$tmp/sem_indices.mdb" "$tmp/arquivo.txt"
        roda nocase "$tmp/nocase.mdb" "$tmp/arquivo.txt"
        roda grande "$tmp/base/QVX.mdb" "$tmp/grande.txt"
        roda_com_escritor escritor "$tmp/base/QVX.mdb"
        roda_com_escritor escritor_sem_indices "$tmp/sem_indices.mdb"
        commits commits_quieta
        # Both cores kept busy by loops of their own while the run goes.
        carga=()
        for _ in 1 2; do (while :; do :; done) & carga+=($!); done
        roda carregada "$tmp/base/QVX.mdb" "$tmp/arquivo.txt"
        commits commits_carregada
        roda_com_escritor escritor_carregada "$tmp/base/QVX.mdb"
        roda_com_escritor escritor_carregada_sem_indices "$tmp/sem_indices.mdb"
        kill "${carga[@]}"; wait "${carga[@]}" 2>/dev/null || true
    done

    echo
    echo "SQLite: $vezes rodadas intercaladas, cópias sincronizadas com o disco antes de cada execução"
    cabecalho
    linha "sqlite3 .import ($novos linhas novas)" ref "$novos"
    linha "importador-lote, $linhas linhas, com índices" indexado "$linhas"
    linha "importador-lote, $linhas linhas, sem índices" sem_indices "$linhas"
    linha "importador-lote, $linhas linhas, índice NOCASE" nocase "$linhas"
    linha "importador-lote, $linhas_grandes linhas, com índices" grande "$linhas_grandes"
    linha "com outro programa gravando, com índices" escritor "$linhas"
    linha "com outro programa gravando, sem índices" escritor_sem_indices "$linhas"
    linha "com os dois núcleos ocupados, com índices" carregada "$linhas"
    linha "ocupados e com outro programa, com índices" escritor_carregada "$linhas"
    linha "ocupados e com outro programa, sem índices" escritor_carregada_sem_indices "$linhas"
    echo
    printf 'razão importador / sqlite3 .import:   %.2f tempo, %.2f CPU, medianas pareadas; %.2f mínimo/mínimo (meta: até 1,3)\n' \
        "$(razao_pareada indexado ref)" "$(razao_pareada indexado ref cpu)" "$(razao_minimos indexado ref)"
    printf 'razão sem índices / com índices:      %.2f tempo, %.2f CPU (meta: até 2)\n' \
        "$(razao_pareada sem_indices indexado)" "$(razao_pareada sem_indices indexado cpu)"
    printf 'razão índice NOCASE / com índices:    %.2f\n' "$(razao_pareada nocase indexado)"
    printf 'razão %s / %s linhas:         %.2f tempo, %.2f CPU (meta: até 10)\n' "$linhas_grandes" "$linhas" \
        "$(razao_pareada grande indexado)" "$(razao_pareada grande indexado cpu)"
    printf 'razão com outro programa / sem ele:   %.2f com índices, %.2f sem índices (meta: até 1,5)\n' \
        "$(razao_pareada escritor indexado)" "$(razao_pareada escritor_sem_indices sem_indices)"
    for caso in escritor escritor_sem_indices escritor_carregada escritor_carregada_sem_indices; do
        awk -v nome="$caso" '{ e += $2; f += $4; if ($6 > m) m = $6 } END {
            printf "outro programa (%s): %d gravações, %d falhas, a mais lenta %d ms (meta: até 1000, nenhuma falha)\n", nome, e, f, m }' \
            "$tmp/$caso.escritor"
    done
    for caso in commits_quieta commits_carregada; do
        awk -v nome="$caso" '{ c[NR] = $1; s[NR] = $2 } END {
            printf "%s: commits por execução de %s linhas:", nome, linhas; for (i = 1; i <= NR; i++) printf " %d", c[i];
            printf "; fdatasync:"; for (i = 1; i <= NR; i++) printf " %d", s[i]; print "" }' linhas="$linhas" "$tmp/$caso"
    done
    printf 'razão com os núcleos ocupados / quieta: %.2f\n' "$(razao_pareada carregada indexado)"
    echo "resultado com índices: $(cat "$tmp/indexado.resultado")"
    echo "resultado sem índices: $(cat "$tmp/sem_indices.resultado")"
    echo "resultado índice NOCASE: $(cat "$tmp/nocase.resultado")"
    mostra_carga "$carga_sqlite" " (as rodadas \"ocupados\" somam 2)"
    resumo SQLite "sqlite3 .import" indexado ref "$(mediana commits_quieta)" "$carga_sqlite"
fi

if [ "${QVX_BENCH_SO_SQLITE:-0}" = 1 ]; then mostra_resumo; exit 0; fi

if [ "${QVX_BENCH_SO_MARIADB:-0}" != 1 ]; then
# The same on a database server: a throwaway cluster with its durability on, each run on a fresh
# copy of the database (CREATE DATABASE ... TEMPLATE), checkpointed so that no run pays for
# another's writes.
echo
echo "PostgreSQL: preparando o servidor e $funcionarios funcionários ..."
servidor=$(QVX_PG_FSYNC=on scripts/pg-servidor.sh inicia "$tmp/pg")
servidor_pid=$(head -1 "$tmp/pg/dados/postmaster.pid")
export PGOPTIONS="-c client_min_messages=warning"
banco_pg() { echo "${servidor/\/postgres\?//$1?}"; }
psql -q "$servidor" -c "CREATE DATABASE base"
"$gera" servidor "$(banco_pg base)" "$funcionarios"
psql -q "$(banco_pg base)" -c "VACUUM ANALYZE"
# The same employees with both key columns under a case-insensitive collation (nondeterministic,
# ICU): the batch's keys are then grouped by the server under that collation.
psql -q "$servidor" -c "CREATE DATABASE sem_caixa TEMPLATE base"
psql -q "$(banco_pg sem_caixa)" \
    -c "CREATE COLLATION sem_caixa (provider = icu, locale = 'und-u-ks-level2', deterministic = false)" \
    -c "ALTER TABLE Cad_Funcionarios ALTER COLUMN Codigo TYPE text COLLATE sem_caixa,
        ALTER COLUMN PIS_Func TYPE text COLLATE sem_caixa" -c "VACUUM ANALYZE"
# copia_pg [TEMPLATE]: a fresh copy of the template (base by default) named rodada.
copia_pg() {
    psql -q "$servidor" -c "DROP DATABASE IF EXISTS rodada" \
        -c "CREATE DATABASE rodada TEMPLATE ${1:-base}" -c "CHECKPOINT"
}
roda_pg() {
    copia_pg "${3:-base}"
    importa "$(banco_pg rodada)" "$2"
    registra "$1"
}
referencia_pg() {
    copia_pg
    mede "$tmp/tempo" psql -q "$(banco_pg rodada)" \
        -c "\\copy Cad_Funcionarios ($colunas) FROM '$tmp/novos.csv' WITH (FORMAT csv)"
    registra_carregador ref_pg
}
carga_pg=$(carga_media)
for i in $(seq "$vezes_pg"); do
    echo "Rodada $i de $vezes_pg ..."
    referencia_pg
    roda_pg servidor_100k "$tmp/arquivo.txt"
    roda_pg servidor_sem_caixa "$tmp/arquivo.txt" sem_caixa
    roda_pg servidor_grande "$tmp/grande.txt"
done

echo
echo "PostgreSQL $(psql -Atq "$servidor" -c "SHOW server_version"), socket Unix, fsync ligado:" \
    "$vezes_pg rodadas, cada execução numa cópia nova do banco"
cabecalho
linha "COPY ($novos linhas novas)" ref_pg "$novos"
linha "importador-lote, $linhas linhas" servidor_100k "$linhas"
linha "importador-lote, $linhas linhas, sem caixa" servidor_sem_caixa "$linhas"
linha "importador-lote, $linhas_grandes linhas" servidor_grande "$linhas_grandes"
echo
printf 'razão importador / COPY:              %.2f mínimo/mínimo, %.2f mediana pareada (meta: até 2; alvo 1,5)\n' \
    "$(razao_minimos servidor_100k ref_pg)" "$(razao_pareada servidor_100k ref_pg)"
printf 'razão colação sem caixa / comum:   %.2f mediana pareada (meta: até 1,5)\n' \
    "$(razao_pareada servidor_sem_caixa servidor_100k)"
printf 'razão %s / %s linhas:         %.2f mínimo/mínimo (meta: até 11)\n' "$linhas_grandes" "$linhas" \
    "$(razao_minimos servidor_grande servidor_100k)"
echo "memória: $(pico servidor_100k) MB com $linhas linhas, $(pico servidor_grande) MB com $linhas_grandes (meta: até 100)"
echo "resultado: $(cat "$tmp/servidor_100k.resultado")"
echo "resultado sem caixa: $(cat "$tmp/servidor_sem_caixa.resultado")"
mostra_carga "$carga_pg"
copia_pg
resumo PostgreSQL COPY servidor_100k ref_pg \
    "$(lotes_servidor 'BEGIN; SET LOCAL' "$lote" --banco "$(banco_pg rodada)" --arquivo "$tmp/arquivo.txt" \
        --empresa 0001 --parametro 0001 --escala 0001)" "$carga_pg"
fi

# MariaDB through the ODBC engine: a throwaway server (scripts/mariadb-servidor.sh, its log flushed
# at every commit), the same 1,000,000 employees, the 100,000 lines against LOAD DATA LOCAL INFILE
# of the same new rows into the same table with the same indexes; after each run its rows are
# deleted again, outside the time.
echo
echo "MariaDB (ODBC): preparando o servidor e $funcionarios funcionários ..."
trap 'scripts/pg-servidor.sh remove "$tmp/pg" >/dev/null 2>&1; scripts/mariadb-servidor.sh remove "$tmp/mariadb" >/dev/null 2>&1; rm -rf "$tmp"' EXIT
mariadb_odbc=$(QVX_MARIADB_FLUSH=1 scripts/mariadb-servidor.sh inicia "$tmp/mariadb")
servidor_pid=$(cat "$tmp/mariadb/pid")
mariadb_cli() { mariadb --no-defaults --local-infile=1 --socket="$tmp/mariadb/sock" -uqvx "$@"; }
mariadb_cli -e "CREATE DATABASE base"
"$gera" servidor "$mariadb_odbc;DATABASE=base" "$funcionarios"
limpa_mariadb() { mariadb_cli base -e "DELETE FROM Cad_Funcionarios WHERE Id > $funcionarios"; }
carga_mariadb=$(carga_media)
for i in $(seq "$vezes_pg"); do
    echo "Rodada $i de $vezes_pg ..."
    mede "$tmp/tempo" mariadb --no-defaults --local-infile=1 --socket="$tmp/mariadb/sock" -uqvx \
        base -e "LOAD DATA LOCAL INFILE '$tmp/novos.csv' INTO TABLE
        Cad_Funcionarios CHARACTER SET utf8mb4 FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY '\"'
        ($colunas)"
    registra_carregador ref_mariadb
    limpa_mariadb
    importa "$mariadb_odbc;DATABASE=base" "$tmp/arquivo.txt"
    registra mariadb_100k
    limpa_mariadb
done
echo
echo "MariaDB $(mariadb_cli -N -e "SELECT VERSION()"), ODBC, socket Unix, log gravado a cada commit:" \
    "$vezes_pg rodadas"
cabecalho
linha "LOAD DATA LOCAL INFILE ($novos linhas novas)" ref_mariadb "$novos"
linha "importador-lote, $linhas linhas" mariadb_100k "$linhas"
echo
printf 'razão importador / LOAD DATA:         %.2f mínimo/mínimo, %.2f mediana pareada (meta: até 2; alvo 1,5)\n' \
    "$(razao_minimos mariadb_100k ref_mariadb)" "$(razao_pareada mariadb_100k ref_mariadb)"
echo "resultado: $(cat "$tmp/mariadb_100k.resultado")"
mostra_carga "$carga_mariadb"
resumo MariaDB "LOAD DATA LOCAL INFILE" mariadb_100k ref_mariadb \
    "$(lotes_servidor 'LOCK TABLES `' "$lote" --banco "$mariadb_odbc;DATABASE=base" --arquivo "$tmp/arquivo.txt" \
        --empresa 0001 --parametro 0001 --escala 0001)" "$carga_mariadb"
limpa_mariadb
mostra_resumo
