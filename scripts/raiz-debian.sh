#!/usr/bin/env bash
# The package as a new administrator meets it, in a throwaway Debian root made here with
# mmdebstrap from this machine's own package sources (about a minute and 500 MB, removed at the
# end): a package of 1.0.5's layout is installed and given an administrator's QVX.ini beside the
# programs; the package is installed over it (the settings move to /etc/opt and keep their
# content; the installed programs are a hardened Release build); the administrator points them at
# /var/opt/quorvix, makes the demo database there as root and adds two operators to the group
# quorvix; each operator, with no change made as root, lists the companies, imports a file with
# the batch program, and the window opens on a virtual screen; a newer build whose default
# settings changed is installed with no terminal, as the administrator's guide says, and keeps the edited ones;
# The administrator's guide's PostgreSQL set-up runs as it stands, as an administrator with sudo, against a server
# installed there (in a network namespace of its own, so that it never meets a server of this
# machine), and an operator with her own login imports and cannot delete; purge leaves no warning,
# nothing but the database folder, /opt and /etc/opt, and the group under its number; a reinstall
# uses that group again.
#   scripts/raiz-debian.sh PACOTE.deb
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/raiz-comum.sh
deb=$(realpath "$1")

falha() { echo "raiz: $*" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
versao=$(dpkg-deb -f "$deb" Version)

# The layout of 1.0.5: the same programs, without the settings file, its link and the scripts.
dpkg-deb -R "$deb" "$tmp/antigo"
rm -rf "$tmp/antigo/etc" "$tmp/antigo/opt/quorvix/importador/QVX.ini" \
    "$tmp/antigo/DEBIAN/"{conffiles,preinst,postinst,postrm}
sed -i -e 's/^Version: .*/Version: 1.0.5/' -e 's/^Depends: passwd, /Depends: /' \
    "$tmp/antigo/DEBIAN/control"
dpkg-deb -b --root-owner-group "$tmp/antigo" "$tmp/antigo.deb" >/dev/null
# A newer build of this one.
dpkg-deb -R "$deb" "$tmp/novo"
sed -i "s/^Version: .*/Version: $versao+1/" "$tmp/novo/DEBIAN/control"
# whose default settings file changed: dpkg asks about a changed conffile that was edited.
printf '; padrão novo\r\n' >>"$tmp/novo/etc/opt/quorvix/QVX.ini"
dpkg-deb -b -Zgzip --root-owner-group "$tmp/novo" "$tmp/novo.deb" >/dev/null
# dpkg-deb lists every parent folder; the package leaves the system's out, and so does this one.
cmake -DCPACK_PACKAGE_FILES="$tmp/novo.deb" -P pacote/sem-pastas-do-sistema.cmake
cp "$deb" "$tmp/atual.deb"
cp scripts/raiz-debian-cenario.sh "$tmp/cenario.sh"
cp scripts/endurecimento.sh "$tmp/endurecimento.sh"
# The administrator's guide's PostgreSQL set-up, as it stands.
bloco_do_guia postgresql >"$tmp/bloco-postgresql.sh"
[ -s "$tmp/bloco-postgresql.sh" ] || falha "o guia do administrador não tem o bloco do PostgreSQL"

# The scenario runs inside the root, with its /proc and /dev, before mmdebstrap takes them away.
fontes_debian | mmdebstrap --variant=minbase --include=xvfb,xauth,x11-utils,binutils \
    --customize-hook="copy-in $tmp/antigo.deb $tmp/atual.deb $tmp/novo.deb $tmp/cenario.sh $tmp/endurecimento.sh $tmp/bloco-postgresql.sh /root" \
    --customize-hook='chroot "$1" bash /root/cenario.sh' \
    bookworm "$tmp/raiz" - >"$tmp/mmdebstrap.log" 2>&1 ||
    { cat "$tmp/mmdebstrap.log"; falha "o cenário falhou"; }
grep '^raiz:' "$tmp/mmdebstrap.log" || true
echo "raiz: conferida"
