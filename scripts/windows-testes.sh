#!/usr/bin/env bash
# The Windows build's tests, under wine on a virtual screen (Xvfb), in a wine prefix of their own
# that is removed at the end:
#   1. the core's and the window's GoogleTest suites, cross-built (with QVX_TESTE_MARIADB set, the
#      ODBC engine's cases run through wine's odbc32 to the test MariaDB);
#   2. the same import file through importador-lote.exe and through the Linux build (build/):
#      the same tallies, the same rows column by column, the same report;
#   3. through ODBC to the test MariaDB: the same rows again, a held lock told after its wait, no
#      password shown;
#   4. the installer as an administrator uses it, silently and on its pages: a first installation
#      (the installed window opens, its title read from the screen, a screenshot kept; the batch
#      program imports), a second folder refused, a reinstall naming another database told and
#      kept, then replaced on purpose, the interactive page showing QVX.ini and keeping only a
#      confirmed answer, the uninstaller saying the database stays; each run's exit status, files,
#      program-list entry, shortcut and log checked.
# Needs the Linux build in build/ (QVX_BUILD names another) and, for 1 and 3, QVX_TESTE_MARIADB
# (test.sh starts the server). The Windows build goes to build-windows/ (QVX_BUILD_WINDOWS names
# another); screenshots, timings and the installer's logs go to its artefatos/.
set -euo pipefail
cd "$(dirname "$0")/.."
raiz=$(pwd)
inicio=$SECONDS

cache=${QVX_CACHE_WINDOWS:-$HOME/.cache/qvx-windows}
if ls "$cache"/qt-*/.pronto >/dev/null 2>&1; then
    echo "Qt para Windows: do cache ($cache)"
else
    echo "Qt para Windows: não está no cache; compilando agora (uma vez por máquina)"
fi
t0=$SECONDS
instalador=$(scripts/windows.sh instalador | tail -1)
echo "compilação para Windows e instalador: $((SECONDS - t0)) s"

linux=$(realpath -m "${QVX_BUILD:-build}")
lin=$linux/src/app
win=$(realpath -m "${QVX_BUILD_WINDOWS:-build-windows}")
[ -x "$lin/importador-lote" ] || { echo "falta o build do Linux em $linux/" >&2; exit 1; }
artefatos=$win/artefatos
rm -rf "$artefatos"
mkdir -p "$artefatos"

tmp=$(mktemp -d /tmp/qvx-windows.XXXXXX)
# wine reads command lines and file names in the Unix locale's encoding: UTF-8, as the paths are.
export LC_ALL=C.UTF-8
# Windows has no native PostgreSQL engine: its cases are Linux's (the ODBC ones stay).
unset QVX_TESTE_PG QVX_TESTE_PG_RESERVA QVX_TESTE_PG_POOLER
export WINEPREFIX=$tmp/prefixo WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
# Xvfb on a display of its own, its number chosen by Xvfb itself.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/tela" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$tmp/tela" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$tmp/tela")
mariadb_proprio=""
limpa() {
    wineserver -k 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    [ -n "$mariadb_proprio" ] && mariadb --no-defaults -S "$mariadb_sock" -uroot \
        -e "DROP DATABASE IF EXISTS qvx_wine; DROP USER IF EXISTS qvx_senha@localhost" 2>/dev/null
    rm -rf "$tmp"
}
trap limpa EXIT
falha() { echo "FALHOU: $*" >&2; exit 1; }
# Nothing here waits without an end: every Windows program has a limit (a modal box that nobody
# answers would otherwise hold the stage for ever), and so does waiting for wine to settle.
wl() { timeout --kill-after=10 "$1" wine "${@:2}"; }
espera_wine() { timeout 300 wineserver -w || wineserver -k; }

t0=$SECONDS
timeout 300 wineboot -i >/dev/null 2>&1
# wine has none of Windows' core fonts: Arial, which the window uses, is its metric twin here.
# Smoothed text as Windows draws it (without it wine loses thin letters such as "I").
wl 60 reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /t REG_SZ /d 'Liberation Sans' \
    /f >/dev/null 2>&1
wl 60 reg add 'HKCU\Control Panel\Desktop' /v FontSmoothing /t REG_SZ /d 2 /f >/dev/null 2>&1
wl 60 reg add 'HKCU\Control Panel\Desktop' /v FontSmoothingType /t REG_DWORD /d 2 /f >/dev/null 2>&1
espera_wine
echo "prefixo do wine: $((SECONDS - t0)) s"

# A Linux path as the Windows programs see it.
z() { echo "Z:${1//\//\\}"; }

passaram=0
falharam=0
conta() { if "$@"; then passaram=$((passaram + 1)); else falharam=$((falharam + 1)); fi; }

echo "== 1. os testes do núcleo e da janela, compilados para Windows, no wine"
# What only Linux has is left out: /dev/full, a terminal made by script(1), and symbolic links
# (QFile::link makes a shortcut file on Windows).
filtro_lote='-*FailedWriteOfStandardOutputIsAnError*:*ProgressLineOnlyOnATerminal*:*TheDatabaseByAnotherName*:*ASymlink*'
suite() {
    local nome=$1; shift
    local t=$SECONDS
    if wl 900 "$win/tests/testes-$nome.exe" --gtest_brief=1 "$@" >"$artefatos/testes-$nome.txt" 2>&1; then
        echo "   testes-$nome: passou ($((SECONDS - t)) s)"
    else
        tail -40 "$artefatos/testes-$nome.txt"
        echo "   testes-$nome: FALHOU"
        return 1
    fi
}
conta suite comum
conta suite registro
conta suite banco
# The ODBC cases of SQLite's and PostgreSQL's Linux drivers and the server stopped by a script are
# Linux's own: under wine the Linux drivers would be handed Windows paths.
conta suite importacao '--gtest_filter=-*OdbcTest*:*ServidorParado*'
conta suite lote "--gtest_filter=$filtro_lote"
# The program uses Windows' own file dialog there, which Windows translates; Qt's is Linux's.
conta suite janela '--gtest_filter=-DialogoArquivo.SpeaksPortuguese'

echo "== 2. o mesmo arquivo pelo importador-lote.exe e pelo build do Linux"
# campo TEXT WIDTH: a field in Windows-1252, padded with spaces to its width in bytes.
campo() { LC_ALL=C printf '%-*s' "$2" "$(printf '%s' "$1" | iconv -f UTF-8 -t WINDOWS-1252)"; }
linha() { # CODE PIS NAME CITY: one line of the import file (362 bytes)
    campo "$1" 8; campo "$3" 60; campo "$2" 11; campo 0000000001 10; campo 0001 4
    campo 01022020 8; campo 11933334444 11; campo 123456789 10; campo "" 11
    campo "Rua São João, 1" 100; campo "$4" 50; campo "Centro" 50; campo 01001-000 9
    campo "1234,56" 8; campo 1234567 7; campo "001" 5; printf '\r\n'
}
{
    linha 101 10000000001 "João da Conceição" "São Paulo"
    linha 102 10000000002 "Ângela Müller" "Florianópolis"
    linha 103 10000000001 "PIS repetido" "Curitiba"
    linha abc 10000000004 "Matrícula inválida" "Recife"
    linha 105 10000000005 "Zoë Œuvre – “aspas”" "Belém"
} >"$tmp/arquivo.txt"
# The same file under a folder and a name with accents, and a report named with them too.
mkdir -p "$tmp/Importação"
cp "$tmp/arquivo.txt" "$tmp/Importação/funcionários.txt"
for lado in linux windows; do
    mkdir -p "$tmp/$lado"
    "$linux/tools/banco-demo" "$tmp/$lado" >/dev/null
done
args=(--empresa 0001 --parametro 0001 --escala 0001)
"$lin/importador-lote" --arquivo "$tmp/Importação/funcionários.txt" "${args[@]}" \
    --banco "$tmp/linux/QVX.mdb" --relatorio "$tmp/linux/relatório.csv" >"$tmp/linux/saida" 2>&1 || true
wl 300 "$win/src/app/importador-lote.exe" --arquivo "$(z "$tmp/Importação/funcionários.txt")" \
    "${args[@]}" --banco "$(z "$tmp/windows/QVX.mdb")" --relatorio "$(z "$tmp/windows/relatório.csv")" \
    >"$tmp/windows/saida" 2>&1 || true
tr -d '\r' <"$tmp/windows/saida" >"$tmp/windows/saida.lf"
linhas() { sqlite3 -header -csv "$1" "SELECT * FROM Cad_Funcionarios ORDER BY Codigo"; }
compara() {
    cmp -s "$tmp/linux/saida" "$tmp/windows/saida.lf" ||
        { diff "$tmp/linux/saida" "$tmp/windows/saida.lf"; echo "   as contagens diferem"; return 1; }
    grep -q '^Corretos: 3$' "$tmp/linux/saida" || { cat "$tmp/linux/saida"; return 1; }
    diff <(linhas "$tmp/linux/QVX.mdb") <(linhas "$tmp/windows/QVX.mdb") ||
        { echo "   as linhas gravadas diferem"; return 1; }
    cmp "$tmp/linux/relatório.csv" "$tmp/windows/relatório.csv" ||
        { echo "   os relatórios diferem"; return 1; }
    echo "   mesmas contagens, linhas e relatório ($(grep -c . "$tmp/linux/relatório.csv") linhas)"
}
conta compara

echo "== 3. pelo ODBC do wine até o MariaDB de teste"
odbc() {
    [ -n "${QVX_TESTE_MARIADB:-}" ] || { echo "   sem QVX_TESTE_MARIADB: pulado"; return 0; }
    mariadb_sock=$(sed -n 's/.*SOCKET=\([^;]*\);.*/\1/p' <<<"$QVX_TESTE_MARIADB")
    mariadb_proprio=1
    local driver senha=Segredo-$RANDOM
    driver=$(sed -n 's/.*DRIVER=\([^;]*\);.*/\1/p' <<<"$QVX_TESTE_MARIADB")
    mariadb --no-defaults -S "$mariadb_sock" -uroot -e "DROP DATABASE IF EXISTS qvx_wine;
        CREATE DATABASE qvx_wine; DROP USER IF EXISTS qvx_senha@localhost;
        CREATE USER qvx_senha@localhost IDENTIFIED BY '$senha';
        GRANT ALL ON qvx_wine.* TO qvx_senha@localhost"
    local conexao="DRIVER=$driver;SOCKET=$mariadb_sock;DATABASE=qvx_wine;UID=qvx_senha;PWD=$senha"
    "$linux/tools/banco-demo" "$conexao" >/dev/null
    # The connection, password and all, by the environment, as the administrator's guide tells scripts to give it:
    # nothing of it then shows in the process list.
    QVX_BANCO=$conexao wl 300 "$win/src/app/importador-lote.exe" --arquivo "$(z "$tmp/arquivo.txt")" "${args[@]}" \
        >"$tmp/odbc.saida" 2>&1 || true
    tr -d '\r' <"$tmp/odbc.saida" | diff "$tmp/linux/saida" - ||
        { echo "   as contagens pelo ODBC diferem"; return 1; }
    local colunas
    colunas=$(sqlite3 "$tmp/linux/QVX.mdb" "SELECT group_concat(name, ', ') FROM pragma_table_info('Cad_Funcionarios')")
    diff <(sqlite3 -csv "$tmp/linux/QVX.mdb" "SELECT $colunas FROM Cad_Funcionarios ORDER BY Codigo" | tr -d '"') \
        <(mariadb --no-defaults -S "$mariadb_sock" -uroot -N --batch qvx_wine \
            -e "SELECT $colunas FROM Cad_Funcionarios ORDER BY Codigo" | tr '\t' ',' | sed 's/NULL//g') ||
        { echo "   as linhas pelo ODBC diferem das do SQLite"; return 1; }
    # Another program holds the table: the run waits its 5 s and says so, naming no password.
    mariadb --no-defaults -S "$mariadb_sock" -uroot qvx_wine \
        -e "LOCK TABLES Cad_Funcionarios WRITE; SELECT SLEEP(40)" >/dev/null 2>&1 &
    local trava=$!
    sleep 1
    local t=$SECONDS
    linha 201 10000000201 "Outro" "Natal" >"$tmp/um.txt"
    QVX_BANCO=$conexao wl 300 "$win/src/app/importador-lote.exe" --arquivo "$(z "$tmp/um.txt")" "${args[@]}" \
        >"$tmp/trava.saida" 2>&1 || true
    local espera=$((SECONDS - t))
    kill "$trava" 2>/dev/null || true
    mariadb --no-defaults -S "$mariadb_sock" -uroot -e "KILL QUERY (SELECT id FROM information_schema.processlist WHERE info LIKE 'SELECT SLEEP%' LIMIT 1)" 2>/dev/null || true
    grep -q 'bloqueado por outro programa' "$tmp/trava.saida" ||
        { cat "$tmp/trava.saida"; echo "   a trava não foi dita"; return 1; }
    [ "$espera" -ge 5 ] || { echo "   desistiu em $espera s, antes dos 5 s"; return 1; }
    if grep -q "$senha" "$tmp/odbc.saida" "$tmp/trava.saida"; then
        echo "   a senha apareceu"
        return 1
    fi
    echo "   mesmas linhas que o SQLite; trava dita em $espera s; sem senha"
}
conta odbc

echo "== 4. o instalador, como o administrador o usa"
# What an IT person checks after each run: the exit status, the files on disk, the program list,
# the Start-menu shortcut, QVX.ini, and the run's log; then the pages an operator sees.
x86_64-w64-mingw32-gcc-posix -municode -O2 -Wall -Wextra -Werror -o "$win/telas.exe" \
    pacote/windows/teste/telas.c -luser32
telas() { wl 20 "$win/telas.exe" "$@" 2>/dev/null; }
# espera TEXT: until a window shows TEXT (a title or a control's text), at most a minute.
espera() {
    for _ in $(seq 120); do
        telas textos >"$tmp/telas.txt" || true
        grep -qF -- "$1" "$tmp/telas.txt" && return 0
        sleep 0.5
    done
    cat "$tmp/telas.txt"
    echo "   nenhuma janela mostrou: $1"
    return 1
}
# aperta TITLE BUTTON: presses the button once it is there and enabled, within a minute.
aperta() {
    for _ in $(seq 120); do
        telas clica "$1" "$2" && return 0
        sleep 0.5
    done
    telas textos
    echo "   não achou o botão $2 em $1"
    return 1
}
chave='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\ImportadorQuorvix'
# A value of the program-list entry. reg writes to a pipe in the console's code page, which is
# 437 in this prefix (the C locale's).
valor() {
    wl 60 reg query "$chave" /v "$1" 2>/dev/null | iconv -f CP437 -t UTF-8 | tr -d '\r' |
        sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}
atalho=$(winepath -u 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Quorvix\Importador de Cadastro.lnk')
temp_wine=$(winepath -u "$(wl 60 cmd /c 'echo %TEMP%' | tr -d '\r')")
# The log the installer (or the uninstaller) wrote in %TEMP%, as text; a copy is kept.
registro() {
    iconv -f UTF-16 -t UTF-8 "$temp_wine/importador-quorvix-$1.log" | tr -d '\r' |
        tee "$artefatos/$1-$2.log"
}
# roda STATUS NAME ARGS...: one installer run, which must end with that exit status.
roda() {
    local esperado=$1 nome=$2 status=0
    shift 2
    wl 300 "$instalador" "$@" || status=$?
    espera_wine
    registro instalacao "$nome" >"$tmp/log"
    [ "$status" -eq "$esperado" ] ||
        { cat "$tmp/log"; echo "   $nome: saída $status, não $esperado"; return 1; }
    grep -qx "Código de saída: $esperado" "$tmp/log" ||
        { cat "$tmp/log"; echo "   $nome: o log não diz a saída $esperado"; return 1; }
}
# The first line of QVX.ini, as the programs read it: Windows-1252.
linha_ini() { head -1 "$1/QVX.ini" | tr -d '\r' | iconv -f WINDOWS-1252 -t UTF-8; }
instala() {
    local programas='C:\Program Files\Quorvix\Importador' outra='C:\Quorvix-Outra'
    local dados=$tmp/dados-instalados novos="$tmp/Dados Março"
    local p o
    p=$(winepath -u "$programas")
    o=$(winepath -u "$outra")

    # A first installation, silently, with the demo database.
    roda 0 primeira /S "/BANCO=$(z "$dados")" /DEMO || return 1
    for f in importador.exe importador-lote.exe banco-demo.exe QVX.ini desinstalar.exe; do
        [ -f "$p/$f" ] || { echo "   falta $f"; return 1; }
    done
    [ -f "$dados/QVX.mdb" ] || { echo "   o banco de demonstração não foi criado"; return 1; }
    # The programs read the QVX.ini beside them: none goes into the data folder.
    [ ! -e "$dados/QVX.ini" ] || { echo "   um segundo QVX.ini na pasta dos dados"; return 1; }
    [ "$(linha_ini "$p")" = "$(z "$dados")" ] || { echo "   QVX.ini: $(cat "$p/QVX.ini")"; return 1; }
    [ "$(valor DisplayVersion)" = "$(sed -n 's/^project(importador-quorvix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" ] ||
        { echo "   a versão não está na lista de programas"; return 1; }
    [ "$(valor InstallLocation)" = "$programas" ] ||
        { echo "   a lista de programas aponta para $(valor InstallLocation)"; return 1; }
    strings "$atalho" | grep -qxF "$programas\\importador.exe" ||
        { echo "   o atalho do menu Iniciar não aponta para os programas"; return 1; }
    # The installed batch program imports into the installed database.
    wl 300 "$p/importador-lote.exe" --arquivo "$(z "$tmp/arquivo.txt")" "${args[@]}" \
        >"$tmp/instalado.saida" 2>&1 || true
    grep -q '^Corretos: 3' "$tmp/instalado.saida" || { cat "$tmp/instalado.saida"; return 1; }
    # The installed window opens with its title; a screenshot of it is kept.
    wine "$p/importador.exe" >/dev/null 2>&1 &
    local janela=""
    for _ in $(seq 60); do
        janela=$(xdotool search --name 'Importação de Cadastro de Funcionários Quorvix' 2>/dev/null | head -1) || true
        [ -n "$janela" ] && break
        sleep 0.5
    done
    [ -n "$janela" ] || { echo "   a janela não abriu"; return 1; }
    sleep 2
    import -window root "$artefatos/tela-wine.png"
    import -window "$janela" "$artefatos/janela-wine.png"
    xdotool getwindowname "$janela" >"$artefatos/titulo.txt"
    wineserver -k 2>/dev/null || true
    sleep 1

    # A second folder is refused: nothing is written there, and the installation keeps its
    # program-list entry, its shortcut and the record of the QVX.ini it wrote.
    roda 2 outra-pasta /S "/BANCO=$(z "$dados")" "/D=$outra" || return 1
    [ ! -e "$o" ] || { echo "   a segunda pasta foi criada: $(ls "$o")"; return 1; }
    grep -qF "já está instalado em $programas" "$tmp/log" ||
        { cat "$tmp/log"; echo "   o log não diz onde está a instalação"; return 1; }
    [ "$(valor InstallLocation)" = "$programas" ] && [ "$(valor QVXIniInstalado)" = "$(z "$dados")" ] ||
        { echo "   a lista de programas mudou: $(valor InstallLocation), $(valor QVXIniInstalado)"; return 1; }
    strings "$atalho" | grep -qxF "$programas\\importador.exe" ||
        { echo "   o atalho deixou de apontar para a instalação"; return 1; }

    # A silent reinstall that names another database keeps the administrator's QVX.ini, says so in
    # its exit status and its log, and makes no demo database where QVX.ini does not point.
    cp "$p/QVX.ini" "$tmp/QVX.ini.antes"
    roda 3 outro-banco /S "/BANCO=$(z "$novos")" /DEMO || return 1
    cmp -s "$p/QVX.ini" "$tmp/QVX.ini.antes" || { echo "   o QVX.ini mudou: $(cat "$p/QVX.ini")"; return 1; }
    grep -F "QVX.ini mantido: aponta para $(z "$dados"), não para $(z "$novos")" "$tmp/log" |
        grep -qF /SUBSTITUIRBANCO || { cat "$tmp/log"; echo "   o log não diz o QVX.ini mantido"; return 1; }
    [ ! -e "$novos" ] || { echo "   o instalador mexeu em $novos"; return 1; }
    [ "$(valor InstallLocation)" = "$programas" ] || { echo "   a reinstalação mudou de pasta"; return 1; }

    # Replaced on purpose: QVX.ini names the new folder, in Windows-1252, and the programs find
    # the demo database made there.
    roda 0 substitui /S "/BANCO=$(z "$novos")" /SUBSTITUIRBANCO /DEMO || return 1
    [ "$(linha_ini "$p")" = "$(z "$novos")" ] || { echo "   QVX.ini: $(cat "$p/QVX.ini")"; return 1; }
    [ "$(valor QVXIniInstalado)" = "$(z "$novos")" ] || { echo "   o registro do QVX.ini não mudou"; return 1; }
    wl 60 "$p/importador-lote.exe" --empresas >"$tmp/empresas" 2>&1 || true
    grep -q '^0001  -  Metalúrgica São João Ltda' "$tmp/empresas" ||
        { cat "$tmp/empresas"; echo "   o programa não achou o banco do QVX.ini substituído"; return 1; }
    [ -f "$dados/QVX.mdb" ] || { echo "   o banco anterior sumiu"; return 1; }
    echo "   instalou, abriu a janela ($(cat "$artefatos/titulo.txt")), importou; recusou outra" \
        "pasta (2); manteve o QVX.ini com outro /BANCO= (3) e o substituiu com /SUBSTITUIRBANCO"

    # Interactively, over the installation: the folder is not asked, the page shows what QVX.ini
    # says, and a new line is kept only when confirmed.
    local status=0 titulo='Instalação do Importador'
    (wl 300 "$instalador" >/dev/null 2>&1; echo $? >"$tmp/interativo.saida") &
    espera "Atualização da instalação em $programas" || return 1
    grep -qF "O QVX.ini desta pasta aponta para:||$(z "$novos")||" "$tmp/telas.txt" ||
        { cat "$tmp/telas.txt"; echo "   a página não mostra o QVX.ini atual"; return 1; }
    import -window root "$artefatos/instalador-banco.png"
    telas escreve "$titulo" "$(z "$dados")" && aperta "$titulo" Instalar || return 1
    espera "Substituí-lo por:||||    $(z "$dados")" || return 1
    # No: back to the page, which shows QVX.ini's line again.
    aperta "$titulo" '#7' || return 1
    espera "Edit: $(z "$novos")" || return 1
    telas escreve "$titulo" "$(z "$dados")" && aperta "$titulo" Instalar || return 1
    espera "Substituí-lo por:" && aperta "$titulo" '#6' || return 1
    aperta "$titulo" Fechar || return 1
    for _ in $(seq 60); do [ -s "$tmp/interativo.saida" ] && break; sleep 0.5; done
    espera_wine
    status=$(cat "$tmp/interativo.saida")
    [ "$status" = 0 ] || { echo "   o instalador interativo saiu com $status"; return 1; }
    [ "$(linha_ini "$p")" = "$(z "$dados")" ] ||
        { echo "   a resposta da página não chegou ao QVX.ini: $(cat "$p/QVX.ini")"; return 1; }
    registro instalacao interativa >"$tmp/log"
    grep -qxF "QVX.ini substituído: apontava para $(z "$novos"), agora aponta para $(z "$dados")" "$tmp/log" ||
        { cat "$tmp/log"; echo "   o log não diz o QVX.ini substituído na página"; return 1; }

    # The uninstaller says, before it removes anything, that the database stays; then removes the
    # programs, the shortcut, the program-list entry and the QVX.ini the installer wrote.
    (wl 300 "$p/desinstalar.exe" >/dev/null 2>&1) &
    espera "O banco de dados (o QVX.ini aponta para $(z "$dados")) não é removido: fica como está" ||
        return 1
    import -window root "$artefatos/desinstalador.png"
    aperta 'Desinstalação do' Desinstalar || return 1
    aperta 'Desinstalação do' Fechar || return 1
    espera_wine
    sleep 2
    registro desinstalacao interativa >"$tmp/log"
    [ ! -e "$p" ] || { echo "   ficou na pasta dos programas: $(ls "$p")"; return 1; }
    [ ! -e "$atalho" ] || { echo "   o atalho ficou"; return 1; }
    [ -z "$(valor InstallLocation)" ] || { echo "   a entrada da lista de programas ficou"; return 1; }
    [ -f "$dados/QVX.mdb" ] && [ -f "$novos/QVX.mdb" ] || { echo "   o desinstalador apagou um banco"; return 1; }
    grep -qF "O banco de dados (o QVX.ini aponta para $(z "$dados")) não foi removido." "$tmp/log" ||
        { cat "$tmp/log"; echo "   o log da desinstalação não diz que o banco ficou"; return 1; }

    # With no installation left, another folder may be chosen; there an edited QVX.ini stays when
    # uninstalling, and so does the database.
    roda 0 nova-pasta /S "/BANCO=$(z "$dados")" "/D=$outra" || return 1
    [ "$(valor InstallLocation)" = "$outra" ] && strings "$atalho" | grep -qxF "$outra\\importador.exe" ||
        { echo "   a lista de programas ou o atalho não aponta para $outra"; return 1; }
    printf '%s\r\n' "$(z "$dados")" "; editado pelo administrador" >"$o/QVX.ini"
    wl 300 "$o/desinstalar.exe" /S
    espera_wine
    sleep 2
    [ ! -f "$o/importador.exe" ] || { echo "   o desinstalador deixou os programas"; return 1; }
    [ -f "$o/QVX.ini" ] || { echo "   o desinstalador apagou o QVX.ini editado"; return 1; }
    [ -f "$dados/QVX.mdb" ] || { echo "   o desinstalador apagou o banco"; return 1; }
    [ -z "$(valor InstallLocation)" ] || { echo "   a entrada da lista de programas ficou"; return 1; }
    echo "   interativo: sem pedir a pasta, mostrou o QVX.ini e só o trocou com o Sim; desinstalou" \
        "dizendo que o banco fica, e manteve o QVX.ini editado"
}
t0=$SECONDS
conta instala
echo "   o instalador: $((SECONDS - t0)) s"
# Whatever a failed check left open (an installer waiting for an answer) ends here.
wineserver -k 2>/dev/null || true

echo "== 5. Ctrl+C para depois de um lote; a velocidade no wine"
# wine turns a SIGINT to a console program into Ctrl+C (CTRL_C_EVENT), as the console would.
interrompe() {
    local gera=$linux/bench/gera-bench
    [ -x "$gera" ] || { echo "   falta build/bench/gera-bench"; return 1; }
    "$gera" arquivo "$tmp/grande.txt" 100000 "" 1000 >/dev/null
    for lado in linux windows; do
        mkdir -p "$tmp/velocidade-$lado"
        "$gera" banco "$tmp/velocidade-$lado" 1000 >/dev/null
    done
    # The whole file on each side, for the ratio.
    local t
    t=$(date +%s%N)
    "$lin/importador-lote" --arquivo "$tmp/grande.txt" "${args[@]}" \
        --banco "$tmp/velocidade-linux/QVX.mdb" >"$tmp/velocidade.saida"
    local ml=$((($(date +%s%N) - t) / 1000000))
    t=$(date +%s%N)
    wl 300 "$win/src/app/importador-lote.exe" --arquivo "$(z "$tmp/grande.txt")" "${args[@]}" \
        --banco "$(z "$tmp/velocidade-windows/QVX.mdb")" >/dev/null
    local mw=$((($(date +%s%N) - t) / 1000000))
    echo "importação de 100.000 linhas: $mw ms no wine, $ml ms no Linux" | tee -a "$artefatos/tempos.txt"
    # Stopped after its first committed batch, whatever that batch's size.
    mkdir -p "$tmp/ctrlc"
    "$gera" banco "$tmp/ctrlc" 1000 >/dev/null
    wl 300 "$win/src/app/importador-lote.exe" --arquivo "$(z "$tmp/grande.txt")" "${args[@]}" \
        --banco "$(z "$tmp/ctrlc/QVX.mdb")" >"$tmp/ctrlc.saida" 2>&1 &
    local lote=$! pid="" n=0
    for _ in $(seq 600); do
        n=$(sqlite3 "$tmp/ctrlc/QVX.mdb" "SELECT count(*) FROM Cad_Funcionarios" 2>/dev/null || echo 0)
        [ "${n:-0}" -gt 1000 ] && break
        sleep 0.05
    done
    # The newest of that name: the program itself, not the time limit that started it.
    pid=$(pgrep -n -f 'importador-lote\.exe') || true
    [ -n "$pid" ] && kill -INT "$pid"
    local status=0
    wait "$lote" || status=$?
    local guardadas corretos
    guardadas=$(($(sqlite3 "$tmp/ctrlc/QVX.mdb" "SELECT count(*) FROM Cad_Funcionarios") - 1000))
    local todas
    todas=$(sed -n 's/^Corretos: //p' "$tmp/velocidade.saida")
    corretos=$(tr -d '\r' <"$tmp/ctrlc.saida" | sed -n 's/^Corretos: //p')
    grep -q 'Interrompida por Ctrl+C' "$tmp/ctrlc.saida" ||
        { cat "$tmp/ctrlc.saida"; echo "   Ctrl+C não parou a execução"; return 1; }
    [ "$status" -eq 3 ] || { echo "   saída $status, não 3"; return 1; }
    [ "$corretos" = "$guardadas" ] && [ "$guardadas" -lt "$todas" ] ||
        { echo "   Corretos: $corretos com $guardadas linhas gravadas"; return 1; }
    echo "   Ctrl+C parou depois de um lote: Corretos: $corretos, o que a tabela tem"
}
conta interrompe

echo "== tempos"
t=$(date +%s%N)
wl 300 "$win/src/app/importador-lote.exe" --version >/dev/null
tw=$((($(date +%s%N) - t) / 1000000))
t=$(date +%s%N)
"$lin/importador-lote" --version >/dev/null
tl=$((($(date +%s%N) - t) / 1000000))
echo "importador-lote --version: $tw ms no wine, $tl ms no Linux" | tee "$artefatos/tempos.txt"
ls -l "$instalador" | awk '{ printf "instalador: %.1f MB\n", $5 / 1048576 }' | tee -a "$artefatos/tempos.txt"

echo "windows: $passaram passed, $falharam failed"
echo "etapa do Windows: $((SECONDS - inicio)) s"
[ "$falharam" -eq 0 ]
