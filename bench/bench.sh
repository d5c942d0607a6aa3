#!/usr/bin/env bash
# The import benchmark. Builds, in a temporary folder, a database of 1,000,000 employees and import
# files of 100,000 and 1,000,000 lines (70% new, 10% an existing code, 10% an existing PIS, 10%
# invalid), then times importador-lote against the sqlite3 shell's .import of the same new rows into
# a copy of the same table with the same indexes, and again without the indexes.
#   bench/bench.sh [EMPLOYEES] [LINES]
set -euo pipefail
cd "$(dirname "$0")/.."
funcionarios=${1:-1000000}
linhas=${2:-100000}
linhas_grandes=$((linhas * 10))

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQVX_UI=OFF >/dev/null
cmake --build build-bench --target importador-lote gera-bench >/dev/null
lote=$PWD/build-bench/src/app/importador-lote
gera=$PWD/build-bench/bench/gera-bench

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
echo "Preparando dados em $tmp ..."
mkdir -p "$tmp/base"
"$gera" banco "$tmp/base" "$funcionarios"
"$gera" arquivo "$tmp/arquivo.txt" "$linhas" "$tmp/novos.csv" "$funcionarios"
"$gera" arquivo "$tmp/grande.txt" "$linhas_grandes" "" "$funcionarios"

# Seconds and peak memory (MB) of one command, from /usr/bin/time -v.
mede() {
    local saida=$1; shift
    /usr/bin/time -v "$@" >"$tmp/out" 2>"$saida" || { cat "$tmp/out" "$saida"; exit 1; }
}
segundos() { awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$1"; }
memoria() { awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' "$1"; }

# Each measurement is the best of three runs, each on a fresh copy of the same database: this
# machine's timings vary from run to run by more than the differences being measured.
vezes=${QVX_BENCH_VEZES:-3}

# importa DESCRIPTION FILE [sql run on the copy before timing]: prints "seconds memoryMB result".
importa() {
    local melhor="" mem="" resultado=""
    for _ in $(seq "$vezes"); do
        rm -rf "$tmp/run" && mkdir -p "$tmp/run" && cp "$tmp/base/QVX.mdb" "$tmp/run/"
        [ -n "${3:-}" ] && sqlite3 "$tmp/run/QVX.mdb" "$3"
        mede "$tmp/tempo" "$lote" --banco "$tmp/run/QVX.mdb" --arquivo "$2" \
            --empresa 0001 --parametro 0001 --escala 0001
        grep -q "Corretos" "$tmp/out" || { cat "$tmp/out"; exit 1; }
        local t; t=$(segundos "$tmp/tempo")
        if [ -z "$melhor" ] || [ "$(echo "$t < $melhor" | bc -l)" = 1 ]; then melhor=$t; fi
        local m; m=$(memoria "$tmp/tempo")
        if [ -z "$mem" ] || [ "$(echo "$m > $mem" | bc -l)" = 1 ]; then mem=$m; fi
        resultado=$(tr '\n' ' ' <"$tmp/out")
    done
    echo "$melhor $mem $resultado"
}

colunas="Codigo, Nome, PIS_Func, Setor, Cargo, Admissao, Telefone, RG, CPF, Endereco, Cidade, Bairro, CEP, Salario, CTPS_Num, CTPS_Serie, CodEmpresa, Parametro, Escala, Auto_Intervalo, Intervalo_Flex, Folga_Feriados, Saldo, TotCreditos, TotDebitos, RecebeVisitas, AtivaAntiPassBack, FuncionarioAtivo, BloqAfast, NivelAcesso, StatusEnvioREP"

echo "Referência: sqlite3 .import dos mesmos $((linhas * 7 / 10)) novos ..."
cp "$tmp/base/QVX.mdb" "$tmp/referencia.mdb"
sqlite3 "$tmp/referencia.mdb" "CREATE TABLE Cad_Ref AS SELECT $colunas FROM Cad_Funcionarios;
    CREATE INDEX IX_Ref_Codigo ON Cad_Ref (Codigo); CREATE INDEX IX_Ref_PIS ON Cad_Ref (PIS_Func);"
ref=""
for _ in $(seq "$vezes"); do
    cp "$tmp/referencia.mdb" "$tmp/ref.mdb"
    mede "$tmp/tempo" sqlite3 "$tmp/ref.mdb" ".import --csv $tmp/novos.csv Cad_Ref"
    t=$(segundos "$tmp/tempo")
    if [ -z "$ref" ] || [ "$(echo "$t < $ref" | bc -l)" = 1 ]; then ref=$t; fi
done

echo "importador-lote, $linhas linhas, com índices ..."
read -r t1 m1 r1 <<<"$(importa indexado "$tmp/arquivo.txt")"
echo "importador-lote, $linhas linhas, sem índices ..."
read -r t2 m2 r2 <<<"$(importa "sem índices" "$tmp/arquivo.txt" \
    "DROP INDEX IX_Funcionarios_Codigo; DROP INDEX IX_Funcionarios_PIS;")"
echo "importador-lote, $linhas_grandes linhas, com índices ..."
read -r t3 m3 r3 <<<"$(importa grande "$tmp/grande.txt")"

echo
printf '%-44s %9s %12s %10s\n' "execução" "segundos" "linhas/s" "memória MB"
printf '%-44s %9.2f %12.0f %10s\n' "sqlite3 .import ($((linhas * 7 / 10)) linhas novas)" "$ref" "$(echo "$linhas * 7 / 10 / $ref" | bc -l)" "-"
printf '%-44s %9.2f %12.0f %10s\n' "importador-lote, $linhas linhas, com índices" "$t1" "$(echo "$linhas / $t1" | bc -l)" "$m1"
printf '%-44s %9.2f %12.0f %10s\n' "importador-lote, $linhas linhas, sem índices" "$t2" "$(echo "$linhas / $t2" | bc -l)" "$m2"
printf '%-44s %9.2f %12.0f %10s\n' "importador-lote, $linhas_grandes linhas, com índices" "$t3" "$(echo "$linhas_grandes / $t3" | bc -l)" "$m3"
echo
printf 'razão importador / sqlite3 .import:        %.2f (meta: até 1,5)\n' "$(echo "$t1 / $ref" | bc -l)"
printf 'razão sem índices / com índices:           %.2f (meta: até 2)\n' "$(echo "$t2 / $t1" | bc -l)"
printf 'razão %s / %s linhas:              %.2f (meta: até 11)\n' "$linhas_grandes" "$linhas" "$(echo "$t3 / $t1" | bc -l)"
echo "resultado com índices: $r1"
