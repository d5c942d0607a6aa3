#!/usr/bin/env bash
# Makes the Debian package from a build folder (default: build) and checks it without installing
# it: its files and control fields, then, unpacked with dpkg -x into a temporary folder, that the
# programs run (the version, a demo installation made beside them and listed through a link, as
# /usr/bin's links reach them), that the desktop entry is valid, and that the window shows its
# first notice and, under a window manager and without one, opens centred.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
versao=$(sed -n 's/^project([^ ]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

falha() { echo "pacote: $*" >&2; exit 1; }

# What is shipped is built one way: Release, optimised and hardened as Debian builds its own
# programs. A build folder of another type (a Debug or sanitizer build, or one configured with
# flags that undo these) makes no package.
tipo=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null) ||
    falha "$build não é uma pasta de compilação do CMake"
[ "$tipo" = Release ] ||
    falha "a pasta $build foi configurada como '${tipo:-sem tipo}'; o pacote sai só de uma compilação Release: cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release"
# libc's checked calls leave no trace in a program that makes no call they check (the window and
# the batch program call none directly), so the compile commands say it: every shipped source with
# _FORTIFY_SOURCE=2 as the last word on it. The rest is read from the programs themselves, below.
/usr/bin/python3 - "$build/compile_commands.json" <<'PY' || falha "compilação sem _FORTIFY_SOURCE=2"
import json, re, shlex, sys
faltas = []
for c in json.load(open(sys.argv[1])):
    if not re.search(r"/(src|tools)/", c["file"]):
        continue
    args = c.get("arguments") or shlex.split(c["command"])
    fortify = [a for a in args if a.startswith(("-D_FORTIFY_SOURCE", "-U_FORTIFY_SOURCE"))]
    if not fortify or not re.fullmatch(r"-D_FORTIFY_SOURCE=[23]", fortify[-1]):
        faltas.append(c["file"])
for f in faltas:
    print(f"pacote: {f}: sem -D_FORTIFY_SOURCE=2", file=sys.stderr)
sys.exit(1 if faltas else 0)
PY

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
rm -f "$build"/importador-quorvix_*.deb
(cd "$build" && cpack -G DEB >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; falha "cpack falhou"; }
deb=$(ls "$build"/importador-quorvix_"$versao"_*.deb) || falha "o pacote não foi gerado"
echo "pacote: $deb"

# Its files: the programs in one folder with an example settings file and a link to the settings
# file, which is a conffile in /etc/opt (never a database), links in /usr/bin, the desktop entry,
# the icon, the software centres' metainfo, the manual.
conteudo=$(dpkg-deb -c "$deb")
for f in opt/quorvix/importador/importador opt/quorvix/importador/importador-lote \
    opt/quorvix/importador/banco-demo opt/quorvix/importador/QVX.ini.exemplo \
    etc/opt/quorvix/QVX.ini usr/share/applications/importador-quorvix.desktop \
    usr/share/icons/hicolor/scalable/apps/importador-quorvix.svg \
    usr/share/metainfo/importador-quorvix.metainfo.xml \
    usr/share/man/man1/importador-lote.1.gz usr/share/man/man1/importador.1.gz; do
    grep -qE " \./$f\$" <<<"$conteudo" || falha "falta $f"
done
for p in importador importador-lote; do
    grep -qF "./usr/bin/$p -> /opt/quorvix/importador/$p" <<<"$conteudo" || falha "falta o link de $p"
done
grep -qF "./opt/quorvix/importador/QVX.ini -> /etc/opt/quorvix/QVX.ini" <<<"$conteudo" ||
    falha "falta o link do QVX.ini"
! grep -qiE '/QVX\.mdb$' <<<"$conteudo" || falha "o pacote traz um QVX.mdb"
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qx /etc/opt/quorvix/QVX.ini ||
    falha "o QVX.ini não é um conffile"
[ "$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./etc/opt/quorvix/QVX.ini | head -1 | tr -d '\r')" = \
    /var/opt/quorvix ] || falha "o QVX.ini não aponta para /var/opt/quorvix"

[ "$(dpkg-deb -f "$deb" Version)" = "$versao" ] || falha "versão $(dpkg-deb -f "$deb" Version)"
dependencias=$(dpkg-deb -f "$deb" Depends)
for d in libqt6core6 libqt6widgets6 libpq5 libodbc2 libsqlite3-0 qt6-translations-l10n fonts-liberation; do
    grep -qE "(^|, )$d( |,|$)" <<<"$dependencias" || falha "não depende de $d: $dependencias"
done
grep -q "odbc-mariadb" <<<"$(dpkg-deb -f "$deb" Suggests)" || falha "não sugere odbc-mariadb"

dpkg-deb -x "$deb" "$tmp/raiz"
pasta=$tmp/raiz/opt/quorvix/importador
# The programs as they are shipped: optimised, stack protector, symbols bound at start-up under a
# read-only relocation table.
scripts/endurecimento.sh "$pasta"/importador "$pasta"/importador-lote "$pasta"/banco-demo ||
    falha "programas sem otimização ou sem proteção"
# Unpacked, the settings link points at this machine's /etc: the demo below gets a settings file
# of its own.
rm "$pasta/QVX.ini"

[ "$("$pasta/importador-lote" --version)" = "importador-lote $versao" ] || falha "--version"
"$pasta/banco-demo" "$pasta" >/dev/null
# Through a link, as from /usr/bin: the program finds the QVX.ini of its real folder.
mkdir "$tmp/bin"
ln -s "$pasta/importador-lote" "$tmp/bin/importador-lote"
empresas=$(cd "$tmp" && bin/importador-lote --empresas) ||
    falha "--empresas pelo link não achou o QVX.ini da pasta do programa"
grep -qx "0001  -  Metalúrgica São João Ltda" <<<"$empresas" || falha "--empresas: $empresas"
gzip -t "$tmp/raiz/usr/share/man/man1/importador-lote.1.gz" "$tmp/raiz/usr/share/man/man1/importador.1.gz"
# A path, an address or an option copied from a manual page must work: no word is hyphenated.
for manual in "$tmp"/raiz/usr/share/man/man1/*.gz; do
    ! MANWIDTH=50 man -l "$manual" 2>/dev/null | grep -q '‐' || falha "$manual quebra palavras"
done
desktop-file-validate "$tmp/raiz/usr/share/applications/importador-quorvix.desktop"
appstreamcli validate --no-net --pedantic "$tmp/raiz/usr/share/metainfo/importador-quorvix.metainfo.xml"

# Debian's own checker: nothing but the tags the administrator's guide explains.
lintian --pedantic --tag-display-limit 0 "$deb" >"$tmp/lintian" 2>&1 || true
inesperadas=$(grep -E '^[EWIP]: ' "$tmp/lintian" | grep -vE "$(tr '\n' '|' <pacote/lintian-explicadas | sed 's/|$//')" || true)
[ -z "$inesperadas" ] || { cat "$tmp/lintian"; falha "lintian: $inesperadas"; }

# The window, on a virtual screen: without a window manager, then under openbox.
for gerenciador in "" openbox; do
    # -noreset: the server would otherwise reset when the notice's program leaves as its last
    # client, and the next program could meet it mid-reset.
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" scripts/janela-na-tela.sh "$pasta" $gerenciador
done
echo "pacote: conferido"
