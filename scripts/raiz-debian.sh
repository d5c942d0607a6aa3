#!/usr/bin/env bash
# The package as a new administrator meets it, in a throwaway Debian root made here with
# mmdebstrap from this machine's own package sources (about a minute and 500 MB, removed at the
# end): a package of 1.0.5's layout is installed and given an administrator's QVX.ini beside the
# programs; the package is installed over it (the settings move to /etc/opt and keep their
# content); the administrator points them at /var/opt/quorvix, makes the demo database there as
# root and adds two operators to the group quorvix; each operator, with no change made as root,
# lists the companies, imports a file with the batch program, and the window opens on a virtual
# screen; a newer build keeps the edited settings; purge leaves no warning and nothing but the
# database folder; before that, README's PostgreSQL set-up runs as it stands, as an administrator
# with sudo, against a server installed there (in a network namespace of its own, so that it never
# meets a server of this machine).
#   scripts/raiz-debian.sh PACOTE.deb
set -euo pipefail
cd "$(dirname "$0")/.."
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
dpkg-deb -b --root-owner-group "$tmp/novo" "$tmp/novo.deb" >/dev/null
cp "$deb" "$tmp/atual.deb"
cp scripts/raiz-debian-cenario.sh "$tmp/cenario.sh"
# README's PostgreSQL set-up, as it stands: the lines of the shell block after its marker.
sed -n '/^<!-- bloco: postgresql/,/^```$/p' README.md | sed '1,2d;$d' >"$tmp/bloco-postgresql.sh"
[ -s "$tmp/bloco-postgresql.sh" ] || falha "README não tem o bloco do PostgreSQL"

# This machine's Debian sources, in whichever form it keeps them.
fontes() {
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        cat /etc/apt/sources.list.d/debian.sources
    else
        grep -h '^deb ' /etc/apt/sources.list
    fi
}

# The scenario runs inside the root, with its /proc and /dev, before mmdebstrap takes them away.
fontes | mmdebstrap --variant=minbase --include=xvfb,xauth,x11-utils \
    --customize-hook="copy-in $tmp/antigo.deb $tmp/atual.deb $tmp/novo.deb $tmp/cenario.sh $tmp/bloco-postgresql.sh /root" \
    --customize-hook='chroot "$1" bash /root/cenario.sh' \
    bookworm "$tmp/raiz" - >"$tmp/mmdebstrap.log" 2>&1 ||
    { cat "$tmp/mmdebstrap.log"; falha "o cenário falhou"; }
grep '^raiz:' "$tmp/mmdebstrap.log" || true
echo "raiz: conferida"
