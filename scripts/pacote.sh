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

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
rm -f "$build"/importador-quorvix_*.deb
(cd "$build" && cpack -G DEB >"$tmp/cpack.log" 2>&1) || { cat "$tmp/cpack.log"; falha "cpack falhou"; }
deb=$(ls "$build"/importador-quorvix_"$versao"_*.deb) || falha "o pacote não foi gerado"
echo "pacote: $deb"

# Its files: the programs in one folder with an example settings file (never a QVX.ini that would
# overwrite the administrator's), links in /usr/bin, the desktop entry, the icon, the manual.
conteudo=$(dpkg-deb -c "$deb")
for f in opt/quorvix/importador/importador opt/quorvix/importador/importador-lote \
    opt/quorvix/importador/banco-demo opt/quorvix/importador/QVX.ini.exemplo \
    usr/share/applications/importador-quorvix.desktop \
    usr/share/icons/hicolor/scalable/apps/importador-quorvix.svg \
    usr/share/man/man1/importador-lote.1.gz usr/share/man/man1/importador.1.gz; do
    grep -qE " \./$f\$" <<<"$conteudo" || falha "falta $f"
done
for p in importador importador-lote; do
    grep -qF "./usr/bin/$p -> /opt/quorvix/importador/$p" <<<"$conteudo" || falha "falta o link de $p"
done
! grep -qiE '/QVX\.(ini|mdb)$' <<<"$conteudo" || falha "o pacote traz um QVX.ini ou QVX.mdb"

[ "$(dpkg-deb -f "$deb" Version)" = "$versao" ] || falha "versão $(dpkg-deb -f "$deb" Version)"
dependencias=$(dpkg-deb -f "$deb" Depends)
for d in libqt6core6 libqt6widgets6 libpq5 libsqlite3-0 qt6-translations-l10n fonts-liberation; do
    grep -qE "(^|, )$d( |,|$)" <<<"$dependencias" || falha "não depende de $d: $dependencias"
done

dpkg-deb -x "$deb" "$tmp/raiz"
pasta=$tmp/raiz/opt/quorvix/importador

[ "$("$pasta/importador-lote" --version)" = "importador-lote $versao" ] || falha "--version"
"$pasta/banco-demo" "$pasta" >/dev/null
# Through a link, as from /usr/bin: the program finds the QVX.ini of its real folder.
mkdir "$tmp/bin"
ln -s "$pasta/importador-lote" "$tmp/bin/importador-lote"
empresas=$(cd "$tmp" && bin/importador-lote --empresas) ||
    falha "--empresas pelo link não achou o QVX.ini da pasta do programa"
grep -qx "0001  -  Metalúrgica São João Ltda" <<<"$empresas" || falha "--empresas: $empresas"
gzip -t "$tmp/raiz/usr/share/man/man1/importador-lote.1.gz" "$tmp/raiz/usr/share/man/man1/importador.1.gz"
desktop-file-validate "$tmp/raiz/usr/share/applications/importador-quorvix.desktop"

# The window, on a virtual screen: without a window manager, then under openbox.
for gerenciador in "" openbox; do
    xvfb-run -a -s "-screen 0 1280x1024x24" scripts/janela-na-tela.sh "$pasta" $gerenciador
done
echo "pacote: conferido"
