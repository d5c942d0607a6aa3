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
# Two runs that overlap: into the 1,000,000 employees without the key indexes, two files of LINES
# * 2/5 new employees (40,000) whose second half is the other's first half, line for line, each
# alone on a fresh copy and both started together on one (target: together at most 3 times the
# two alone one after the other), QVX_BENCH_VEZES rounds; the outcome is checked (both end with 0,
# the table holds each new employee once: no code and no PIS twice).
# A server's table without its indexes: PostgreSQL and MariaDB with EMPLOYEES / 2 employees
# (500,000), LINES / 5 lines (20,000) imported with the key indexes and with Codigo and PIS_Func
# unindexed (target: at most 5 times the indexed run), QVX_BENCH_VEZES_PG rounds; the outcome
# checked likewise.
# Each run of these two parts has a time limit (QVX_BENCH_LIMITE seconds, default 600): one that
# reaches it is stopped and counted as a target missed, and its part's rounds end there.
#   bench/bench.sh [EMPLOYEES] [LINES]        QVX_BENCH_VEZES=N rounds (default 5)
#   QVX_BENCH_SO_PG=1 bench/bench.sh          only PostgreSQL's part (the table without its
#                                             indexes too)
#   QVX_BENCH_SO_SQLITE=1 bench/bench.sh      only SQLite's part (the two runs that overlap too)
#   QVX_BENCH_SO_MARIADB=1 bench/bench.sh     only MariaDB's part (through the ODBC engine; the
#                                             table without its indexes too)
#   QVX_BENCH_SO_SOBREPOSTOS=1 bench/bench.sh          only SQLite's two runs that overlap
#   QVX_BENCH_SO_SEM_INDICE_SERVIDOR=1 bench/bench.sh  only the servers' tables without indexes
# (the last two together run both.)
# It ends with one table of every engine that ran against its own loader: the ratios (minimum to
# minimum, and the paired medians of wall and CPU time), the batches of a run, and the load average;
# then a table of its own of the two parts above: their ratios, target, whether it was met, the
# batches of a server's unindexed run, the check of the outcome.
set -euo pipefail
cd "$(dirname "$0")/.."
funcionarios=${1:-1000000}
linhas=${2:-100000}
linhas_grandes=$((linhas * 10))
novos=$((linhas * 7 / 10))
vezes=${QVX_BENCH_VEZES:-5}
vezes_pg=${QVX_BENCH_VEZES_PG:-3}
sobre_linhas=$((linhas * 2 / 5))
sobre_novos=$((sobre_linhas + sobre_linhas / 2))
meia=$((funcionarios / 2))
meia_linhas=$((linhas / 5))
meia_novos=$((meia_linhas * 7 / 10))
limite=${QVX_BENCH_LIMITE:-600}

# Which parts run: every one by default; QVX_BENCH_SO_* picks.
ligado() { [ "${!1:-0}" = 1 ]; }
parte_sqlite=1 parte_sobrepostos=1 parte_pg=1 parte_pg_sem_indice=1 parte_mariadb=1
parte_mariadb_sem_indice=1
if ligado QVX_BENCH_SO_SOBREPOSTOS || ligado QVX_BENCH_SO_SEM_INDICE_SERVIDOR; then
    parte_sqlite=0 parte_pg=0 parte_mariadb=0
    ligado QVX_BENCH_SO_SOBREPOSTOS || parte_sobrepostos=0
    ligado QVX_BENCH_SO_SEM_INDICE_SERVIDOR || parte_pg_sem_indice=0 parte_mariadb_sem_indice=0
elif ligado QVX_BENCH_SO_SQLITE; then
    parte_pg=0 parte_pg_sem_indice=0 parte_mariadb=0 parte_mariadb_sem_indice=0
elif ligado QVX_BENCH_SO_PG; then
    parte_sqlite=0 parte_sobrepostos=0 parte_mariadb=0 parte_mariadb_sem_indice=0
elif ligado QVX_BENCH_SO_MARIADB; then
    parte_sqlite=0 parte_sobrepostos=0 parte_pg=0 parte_pg_sem_indice=0
fi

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
if [ "$parte_sqlite$parte_pg$parte_mariadb" != 000 ]; then
    "$gera" arquivo "$tmp/arquivo.txt" "$linhas" "$tmp/novos.csv" "$funcionarios"
    "$gera" arquivo "$tmp/grande.txt" "$linhas_grandes" "" "$funcionarios"
fi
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
    if [ -s "$tmp/resumo" ]; then
        echo
        echo "Resumo: cada motor contra o seu próprio carregador, $linhas linhas ($novos novas); razões do importador"
        echo "sobre o carregador: mínimo/mínimo, e medianas pareadas do tempo e da CPU (cliente e servidor)"
        printf '%-11s %-24s %7s %7s %8s %8s %8s %6s   %s\n' motor carregador "carr. s" "imp. s" \
            "mín/mín" "tempo" "CPU" lotes "carga média (1 min) antes / depois"
        cat "$tmp/resumo"
    fi
    if [ -s "$tmp/resumo_casos" ]; then
        echo
        echo "Casos à parte: a execução medida sobre a sua base (as sobrepostas sobre a soma das duas sozinhas,"
        echo "sem índice sobre indexada); mínimo/mínimo e mediana pareada das rodadas; limite de $limite s por execução"
        linha_caso caso "medida s" "base s" "mín/mín" mediana meta cumprida lotes conferência \
            "carga média (1 min) antes / depois"
        cat "$tmp/resumo_casos"
    fi
}
# Each batch a server's write transaction begins with its lock: the run's batches, from what the
# program sends (strace, only those calls). lotes_servidor PATTERN COMMAND...
lotes_servidor() {
    local padrao=$1; shift
    strace -f --seccomp-bpf -qq -e trace=sendto,write -s 200 -o "$tmp/strace" "$@" >/dev/null
    grep -c -- "$padrao" "$tmp/strace"
}
# A run of the two parts with a time limit: mede_limitado OUTPUT COMMAND... is mede under
# timeout, and leaves in $tmp/situacao "ok", "esgotado" (the limit reached: the run is stopped) or
# "saída N": a run that fails so is a target missed, reported at the end, not the benchmark's end.
situacao() { case $1 in 0) echo ok ;; 124 | 137) echo esgotado ;; *) echo "saída $1" ;; esac; }
mede_limitado() {
    local saida=$1; shift
    local antes rc=0; antes=$(cpu_servidor)
    /usr/bin/time -v timeout -k 30 "$limite" "$@" >"$tmp/out" 2>"$saida" || rc=$?
    echo "$(cpu_servidor) - $antes" | bc -l >"$tmp/cpu_servidor"
    situacao "$rc" >"$tmp/situacao"
}
opcoes=(--empresa 0001 --parametro 0001 --escala 0001)
importa_limitado() { mede_limitado "$tmp/tempo" "$lote" --banco "$1" --arquivo "$2" "${opcoes[@]}"; }
# registra_limitado NAME: as registra, of a run under mede_limitado; one that did not end well goes
# to NAME.falhas with its output.
registra_limitado() {
    echo "$(segundos "$tmp/tempo") $(memoria "$tmp/tempo") $(cpu "$tmp/tempo") $(cat "$tmp/cpu_servidor")" >>"$tmp/$1"
    tr '\n' ' ' <"$tmp/out" >"$tmp/$1.resultado"
    if [ "$(cat "$tmp/situacao")" != ok ]; then
        echo "$(cat "$tmp/situacao"): $(tail -c 300 "$tmp/out" | tr '\n' ' ')" >>"$tmp/$1.falhas"
    fi
}
# Whether every run of these NAMEs ended well (none in NAME.falhas).
terminaram() { local n; for n in "$@"; do [ ! -s "$tmp/$n.falhas" ] || return 1; done; }
mostra_falhas() {
    local n
    for n in "$@"; do
        [ ! -s "$tmp/$n.falhas" ] || sed "s/^/não terminou ($n): /" "$tmp/$n.falhas"
    done
}
# The table's rows, and how many of them repeat another's code or PIS, as "ROWS CODES PIS".
consulta_conferencia="SELECT COUNT(*), COUNT(*) - COUNT(DISTINCT Codigo), COUNT(*) - COUNT(DISTINCT PIS_Func) FROM Cad_Funcionarios"
# confere NAME "ROWS CODES PIS" EXPECTED_ROWS [OTHER_PROBLEM]: appends "ok", or what is wrong, to
# NAME.conferencia.
confere() {
    local linhas_tabela codigos pis erros=()
    read -r linhas_tabela codigos pis <<<"$2"
    [ "$linhas_tabela" = "$3" ] || erros+=("$linhas_tabela linhas, esperadas $3")
    [ "$codigos" = 0 ] || erros+=("$codigos códigos repetidos")
    [ "$pis" = 0 ] || erros+=("$pis PIS repetidos")
    [ -z "${4:-}" ] || erros+=("$4")
    local texto; texto=$(IFS=';'; echo "${erros[*]:-ok}")
    echo "${texto//;/; }" >>"$tmp/$1.conferencia"
}
# "N/M ok": of the checks of these NAMEs, how many passed.
conferidas() {
    cat "${@/#/$tmp/}" 2>/dev/null | awk '{ n++; if ($0 == "ok") k++ } END { printf "%d/%d ok\n", k, n }' || true
}
mostra_conferencia() {
    local n
    for n in "$@"; do
        echo "conferência ($n): $(conferidas "$n.conferencia")$(grep -vx ok "$tmp/$n.conferencia" | sort | uniq -c |
            awk '{ c = $1; $1 = ""; printf "; %d vez(es):%s", c, $0 }')"
    done
}
# The paired median of one kind of run over another (wall time), or over the sum of two others.
razao_soma_pareada() {
    paste -d' ' "$tmp/$1" "$tmp/$2" "$tmp/$3" | awk '{ print $1 / ($5 + $9) }' | sort -g |
        awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
# cumprida RATIO TARGET NAMES...: whether the target is met: "sim", "não", or "não (tempo esgotado)"
# when a run did not end (its ratio is then at least the one shown).
cumprida() {
    local razao=$1 meta=$2; shift 2
    if ! terminaram "$@"; then
        local n
        for n in "$@"; do
            if grep -q '^esgotado' "$tmp/$n.falhas" 2>/dev/null; then echo "não (tempo esgotado)"; return; fi
        done
        echo "não (falhou)"
    elif [ "$(echo "$razao <= $meta" | bc -l)" = 1 ]; then echo sim; else echo não; fi
}
# A column of the table of the two parts, padded by characters (printf pads by bytes, and these
# texts are not all ASCII): esq TEXT WIDTH left-aligned, dir TEXT WIDTH right-aligned.
esq() { printf '%s%*s ' "$1" $(($2 > ${#1} ? $2 - ${#1} : 0)) ''; }
dir() { printf '%*s%s ' $(($2 > ${#1} ? $2 - ${#1} : 0)) '' "$1"; }
# A row of that table, its header's too.
linha_caso() {
    esq "$1" 34; dir "$2" 8; dir "$3" 8; dir "$4" 8; dir "$5" 8; dir "$6" 5; esq "$7" 20; dir "$8" 5
    esq "$9" 11; echo " ${10}"
}
# resumo_caso CASE MEASURED_S BASE_S MIN/MIN MEDIAN TARGET MET BATCHES CHECK LOAD_BEFORE
resumo_caso() {
    linha_caso "$1" "$(printf %.2f "$2")" "$(printf %.2f "$3")" "$(printf %.2f "$4")" "$(printf %.2f "$5")" \
        "≤ $6" "$7" "$8" "$9" "${10%% *} / $(cut -d' ' -f1 /proc/loadavg)" >>"$tmp/resumo_casos"
}
linha() { printf '%-46s %8.2f %8.2f %10.0f %10s\n' "$1" "$(minimo "$2")" "$(mediana "$2")" "$(echo "$3 / $(mediana "$2")" | bc -l)" "$(pico "$2")"; }
cabecalho() { printf '%-46s %8s %8s %10s %10s\n' "execução" "mínimo s" "mediana" "linhas/s" "memória MB"; }

# Every SQLite run starts from a fresh copy that is on disk (synced): an unsynced copy makes the
# first commit flush the whole file, which costs the run that copied more than the run measured.
copia() { rm -f "$2" "$2-journal"; cp "$1" "$2"; sync; }

if [ "$parte_sqlite" = 1 ] || [ "$parte_sobrepostos" = 1 ]; then
    mkdir -p "$tmp/base"
    "$gera" banco "$tmp/base" "$funcionarios"
    cp "$tmp/base/QVX.mdb" "$tmp/sem_indices.mdb"
    sqlite3 "$tmp/sem_indices.mdb" "DROP INDEX IX_Funcionarios_Codigo; DROP INDEX IX_Funcionarios_PIS;"
fi

if [ "$parte_sqlite" = 1 ]; then
    cp "$tmp/base/QVX.mdb" "$tmp/referencia.mdb"
    sqlite3 "$tmp/referencia.mdb" "CREATE TABLE Cad_Ref AS SELECT $colunas FROM Cad_Funcionarios;
        CREATE INDEX IX_Ref_Codigo ON Cad_Ref (Codigo); CREATE INDEX IX_Ref_PIS ON Cad_Ref (PIS_Func);"
    cp "$tmp/base/QVX.mdb" "$tmp/nocase.mdb"
    sqlite3 "$tmp/nocase.mdb" "DROP INDEX IX_Funcionarios_Codigo;
        CREATE INDEX IX_Funcionarios_Codigo ON Cad_Funcionarios (Codigo COLLATE NOCASE);"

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

# Two runs that overlap, on the employees without the key indexes: file A's new employees from 0,
# B's from half of A on, the same lines; whichever stores a shared employee first, the other must
# refuse it, and the two together should take at most three times what both take one after the
# other: neither may stall the other.
if [ "$parte_sobrepostos" = 1 ]; then
    "$gera" novos "$tmp/sobre_a.txt" "$sobre_linhas" 0
    "$gera" novos "$tmp/sobre_b.txt" "$sobre_linhas" "$((sobre_linhas / 2))"
    conta_sqlite() { sqlite3 -separator ' ' "$1" "$consulta_conferencia"; }
    corretos() { { grep -o 'Corretos: [0-9]*' "$1" || true; } | tail -1 | cut -d' ' -f2; }

    # sozinha NAME FILE: one run alone on a fresh copy.
    sozinha() {
        mkdir -p "$tmp/run"
        copia "$tmp/sem_indices.mdb" "$tmp/run/QVX.mdb"
        importa_limitado "$tmp/run/QVX.mdb" "$2"
        registra_limitado "$1"
        confere "$1" "$(conta_sqlite "$tmp/run/QVX.mdb")" "$((funcionarios + sobre_linhas))"
    }

    # juntas ROUND: both files on one fresh copy, started together (in turn A or B a moment
    # first); the wall time from the start to the last one's end, the larger of their peaks, the
    # sum of their CPU.
    juntas() {
        mkdir -p "$tmp/run"
        copia "$tmp/sem_indices.mdb" "$tmp/run/QVX.mdb"
        local ordem="a b" inicio fim f
        [ $(($1 % 2)) = 1 ] || ordem="b a"
        declare -A pid rc
        inicio=$(date +%s.%N)
        for f in $ordem; do
            /usr/bin/time -v timeout -k 30 "$limite" "$lote" --banco "$tmp/run/QVX.mdb" \
                --arquivo "$tmp/sobre_$f.txt" "${opcoes[@]}" >"$tmp/out_$f" 2>"$tmp/tempo_$f" &
            pid[$f]=$!
        done
        for f in $ordem; do rc[$f]=0; wait "${pid[$f]}" || rc[$f]=$?; done
        fim=$(date +%s.%N)
        echo "$(echo "$fim - $inicio" | bc -l) $(printf '%s\n' "$(memoria "$tmp/tempo_a")" "$(memoria "$tmp/tempo_b")" |
            sort -g | tail -1) $(echo "$(cpu "$tmp/tempo_a") + $(cpu "$tmp/tempo_b")" | bc -l) 0" >>"$tmp/juntas"
        for f in a b; do
            tr '\n' ' ' <"$tmp/out_$f" >"$tmp/juntas_$f.resultado"
            [ "$(situacao "${rc[$f]}")" = ok ] ||
                echo "$(situacao "${rc[$f]}") ($f): $(tail -c 300 "$tmp/out_$f" | tr '\n' ' ')" >>"$tmp/juntas.falhas"
        done
        # Each shared employee counted as stored by one of them only.
        local ca cb; ca=$(corretos "$tmp/out_a"); cb=$(corretos "$tmp/out_b")
        local soma=$((${ca:-0} + ${cb:-0})) outro=""
        [ "$soma" = "$sobre_novos" ] || outro="Corretos somam $soma, esperados $sobre_novos"
        confere juntas "$(conta_sqlite "$tmp/run/QVX.mdb")" "$((funcionarios + sobre_novos))" "$outro"
    }

    carga_sobrepostos=$(carga_media)
    for i in $(seq "$vezes"); do
        echo "Sobrepostas: rodada $i de $vezes ..."
        sozinha sozinha_a "$tmp/sobre_a.txt"
        sozinha sozinha_b "$tmp/sobre_b.txt"
        juntas "$i"
        # A run that reached the limit would only reach it again.
        terminaram sozinha_a sozinha_b juntas || { echo "(rodadas interrompidas: uma execução não terminou)"; break; }
    done

    echo
    echo "SQLite, duas execuções sobrepostas sem índices em $funcionarios funcionários: $sobre_linhas linhas novas" \
        "cada, metade de B as de A ($sobre_novos distintas); $(wc -l <"$tmp/juntas") rodada(s), cada uma em cópias novas"
    cabecalho
    linha "A sozinha, $sobre_linhas linhas" sozinha_a "$sobre_linhas"
    linha "B sozinha, $sobre_linhas linhas" sozinha_b "$sobre_linhas"
    linha "A e B juntas, do início ao fim da última" juntas "$((sobre_linhas * 2))"
    echo
    razao_sobre=$(razao_soma_pareada juntas sozinha_a sozinha_b)
    minimos_sobre=$(echo "$(minimo juntas) / ($(minimo sozinha_a) + $(minimo sozinha_b))" | bc -l)
    cumpre_sobre=$(cumprida "$razao_sobre" 3 sozinha_a sozinha_b juntas)
    printf 'razão juntas / (A sozinha + B sozinha): %.2f mediana pareada, %.2f mínimo/(soma dos mínimos) (meta: até 3): %s\n' \
        "$razao_sobre" "$minimos_sobre" "$cumpre_sobre"
    mostra_falhas sozinha_a sozinha_b juntas
    mostra_conferencia sozinha_a sozinha_b juntas
    echo "resultado juntas: A $(cat "$tmp/juntas_a.resultado")/ B $(cat "$tmp/juntas_b.resultado")"
    mostra_carga "$carga_sobrepostos"
    resumo_caso "SQLite, A e B juntas / sozinhas" "$(minimo juntas)" \
        "$(echo "$(minimo sozinha_a) + $(minimo sozinha_b)" | bc -l)" "$minimos_sobre" "$razao_sobre" 3 \
        "$cumpre_sobre" - "$(conferidas sozinha_a.conferencia sozinha_b.conferencia juntas.conferencia)" \
        "$carga_sobrepostos"
fi

# A server's table with and without its key indexes: $meia employees, $meia_linhas lines.
# sem_indice_servidor ENGINE PREFIX BATCH_PATTERN, with the server's own PREFIX_prepara VARIANT (a
# database of the variant, indexado or sem_indice, ready for a run, its address in $endereco),
# PREFIX_conta VARIANT (the check's counts) and PREFIX_limpa VARIANT (after a run, outside the time).
sem_indice_servidor() {
    local motor=$1 p=$2 padrao=$3 i v carga razao minimos cumpre lotes=-
    carga=$(carga_media)
    for i in $(seq "$vezes_pg"); do
        echo "$motor sem índice: rodada $i de $vezes_pg ..."
        for v in indexado sem_indice; do
            "${p}_prepara" "$v"
            importa_limitado "$endereco" "$tmp/meia.txt"
            registra_limitado "${p}_$v"
            confere "${p}_$v" "$("${p}_conta" "$v")" "$((meia + meia_novos))"
            "${p}_limpa" "$v"
        done
        terminaram "${p}_indexado" "${p}_sem_indice" ||
            { echo "(rodadas interrompidas: uma execução não terminou)"; break; }
    done
    if terminaram "${p}_sem_indice"; then
        "${p}_prepara" sem_indice
        lotes=$(lotes_servidor "$padrao" timeout -k 30 "$limite" "$lote" --banco "$endereco" \
            --arquivo "$tmp/meia.txt" "${opcoes[@]}" || true)
        "${p}_limpa" sem_indice
    fi
    echo
    echo "$motor: $meia funcionários, $meia_linhas linhas ($meia_novos novas), com os índices de Codigo e" \
        "PIS_Func e sem nenhum deles; $(wc -l <"$tmp/${p}_sem_indice") rodada(s)"
    cabecalho
    linha "importador-lote, com os índices" "${p}_indexado" "$meia_linhas"
    linha "importador-lote, sem índice" "${p}_sem_indice" "$meia_linhas"
    echo
    razao=$(razao_pareada "${p}_sem_indice" "${p}_indexado")
    minimos=$(razao_minimos "${p}_sem_indice" "${p}_indexado")
    cumpre=$(cumprida "$razao" 5 "${p}_indexado" "${p}_sem_indice")
    printf 'razão sem índice / com índices:       %.2f mediana pareada, %.2f mínimo/mínimo (meta: até 5): %s\n' \
        "$razao" "$minimos" "$cumpre"
    echo "lotes da execução sem índice: $lotes"
    mostra_falhas "${p}_indexado" "${p}_sem_indice"
    mostra_conferencia "${p}_indexado" "${p}_sem_indice"
    echo "resultado sem índice: $(cat "$tmp/${p}_sem_indice.resultado")"
    mostra_carga "$carga"
    resumo_caso "$motor, sem índice / indexado" "$(minimo "${p}_sem_indice")" "$(minimo "${p}_indexado")" \
        "$minimos" "$razao" 5 "$cumpre" "$lotes" \
        "$(conferidas "${p}_indexado.conferencia" "${p}_sem_indice.conferencia")" "$carga"
}
if [ "$parte_pg_sem_indice$parte_mariadb_sem_indice" != 00 ]; then
    "$gera" arquivo "$tmp/meia.txt" "$meia_linhas" "" "$meia"
fi

if [ "$parte_pg" = 1 ] || [ "$parte_pg_sem_indice" = 1 ]; then
# The same on a database server: a throwaway cluster with its durability on, each run on a fresh
# copy of the database (CREATE DATABASE ... TEMPLATE), checkpointed so that no run pays for
# another's writes.
echo
echo "PostgreSQL: preparando o servidor ..."
servidor=$(QVX_PG_FSYNC=on scripts/pg-servidor.sh inicia "$tmp/pg")
servidor_pid=$(head -1 "$tmp/pg/dados/postmaster.pid")
export PGOPTIONS="-c client_min_messages=warning"
banco_pg() { echo "${servidor/\/postgres\?//$1?}"; }
# copia_pg [TEMPLATE]: a fresh copy of the template (base by default) named rodada; a run stopped at
# its time limit may have left its session on the last one.
copia_pg() {
    psql -q "$servidor" -c "DROP DATABASE IF EXISTS rodada WITH (FORCE)" \
        -c "CREATE DATABASE rodada TEMPLATE ${1:-base}" -c "CHECKPOINT"
}
if [ "$parte_pg" = 1 ]; then
echo "PostgreSQL: $funcionarios funcionários ..."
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

# The key indexes dropped from a copy of the same employees: the server then finds a key only by
# reading the table.
if [ "$parte_pg_sem_indice" = 1 ]; then
echo
echo "PostgreSQL: $meia funcionários, com e sem os índices ..."
psql -q "$servidor" -c "CREATE DATABASE meia_indexado"
"$gera" servidor "$(banco_pg meia_indexado)" "$meia"
psql -q "$(banco_pg meia_indexado)" -c "VACUUM ANALYZE"
psql -q "$servidor" -c "CREATE DATABASE meia_sem_indice TEMPLATE meia_indexado"
psql -q "$(banco_pg meia_sem_indice)" -c "DROP INDEX IX_Funcionarios_Codigo, IX_Funcionarios_PIS" \
    -c "VACUUM ANALYZE"
pg_prepara() { copia_pg "meia_$1"; endereco=$(banco_pg rodada); }
pg_conta() { psql -Atq -F' ' "$(banco_pg rodada)" -c "$consulta_conferencia"; }
pg_limpa() { :; }
sem_indice_servidor PostgreSQL pg 'BEGIN; SET LOCAL'
fi
fi

# MariaDB through the ODBC engine: a throwaway server (scripts/mariadb-servidor.sh, its log flushed
# at every commit), the same 1,000,000 employees, the 100,000 lines against LOAD DATA LOCAL INFILE
# of the same new rows into the same table with the same indexes; after each run its rows are
# deleted again, outside the time.
if [ "$parte_mariadb" = 1 ] || [ "$parte_mariadb_sem_indice" = 1 ]; then
echo
echo "MariaDB (ODBC): preparando o servidor ..."
trap 'scripts/pg-servidor.sh remove "$tmp/pg" >/dev/null 2>&1; scripts/mariadb-servidor.sh remove "$tmp/mariadb" >/dev/null 2>&1; rm -rf "$tmp"' EXIT
mariadb_odbc=$(QVX_MARIADB_FLUSH=1 scripts/mariadb-servidor.sh inicia "$tmp/mariadb")
servidor_pid=$(cat "$tmp/mariadb/pid")
mariadb_cli() { mariadb --no-defaults --local-infile=1 --socket="$tmp/mariadb/sock" -uqvx "$@"; }
if [ "$parte_mariadb" = 1 ]; then
echo "MariaDB: $funcionarios funcionários ..."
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
fi

# The same employees twice, one table with the key indexes and one without them; each run's rows
# deleted again after it, outside the time.
if [ "$parte_mariadb_sem_indice" = 1 ]; then
echo
echo "MariaDB: $meia funcionários, com e sem os índices ..."
for v in indexado sem_indice; do
    mariadb_cli -e "CREATE DATABASE meia_$v"
    "$gera" servidor "$mariadb_odbc;DATABASE=meia_$v" "$meia"
done
mariadb_cli meia_sem_indice -e "ALTER TABLE Cad_Funcionarios DROP INDEX IX_Funcionarios_Codigo,
    DROP INDEX IX_Funcionarios_PIS; ANALYZE TABLE Cad_Funcionarios" >/dev/null
mariadb_prepara() { endereco="$mariadb_odbc;DATABASE=meia_$1"; }
mariadb_conta() { mariadb_cli -N "meia_$1" -e "$consulta_conferencia" | tr '\t' ' '; }
mariadb_limpa() {
    # A run stopped at its time limit may have left its statement running, holding the lock.
    if [ "$(cat "$tmp/situacao")" != ok ]; then
        local id
        for id in $(mariadb_cli -N -e "SELECT ID FROM information_schema.PROCESSLIST
            WHERE ID <> CONNECTION_ID() AND DB = 'meia_$1'"); do
            mariadb_cli -e "KILL $id" || true
        done
    fi
    mariadb_cli "meia_$1" -e "DELETE FROM Cad_Funcionarios WHERE Id > $meia"
}
sem_indice_servidor MariaDB mariadb 'LOCK TABLES `'
fi
fi
mostra_resumo
