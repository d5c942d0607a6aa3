#!/usr/bin/env bash
# The administrator's guide's package block (docs/administracao.md), as it stands, run as a new administrator would: in a throwaway Debian
# root made with mmdebstrap from this machine's package sources (nothing installed but the minimal
# system and sudo), by a user with sudo, on a copy of the tracked files of this tree. The block
# installs what it names, builds with the build type it leaves to the default, and makes and checks
# the package; the package is copied to DESTINO and its path printed.
#   scripts/pacote-do-guia.sh DESTINO
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/raiz-comum.sh
mkdir -p "$1"
destino=$(realpath "$1")

falha() { echo "pacote-do-guia: $*" >&2; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The block: the lines of the shell block after its marker.
bloco_do_guia pacote >"$tmp/bloco.sh"
[ -s "$tmp/bloco.sh" ] || falha "o guia do administrador não tem o bloco do pacote"
# The tree as a fresh clone has it: the tracked files, as they are now.
git ls-files -z | tar --null -T - -cf "$tmp/fonte.tar"
cat >"$tmp/roda.sh" <<'ROOT'
set -euo pipefail
useradd --create-home --groups sudo admin
echo 'admin ALL=(ALL) NOPASSWD: ALL' >/etc/sudoers.d/admin
mkdir /home/admin/fonte
tar -xf /root/fonte.tar -C /home/admin/fonte
install -m 644 /root/bloco.sh /home/admin/bloco.sh
chown -R admin:admin /home/admin
cd /home/admin/fonte
runuser -u admin -- env DEBIAN_FRONTEND=noninteractive bash -e /home/admin/bloco.sh
ROOT

fontes_debian | mmdebstrap --variant=minbase --include=sudo \
    --customize-hook="copy-in $tmp/fonte.tar $tmp/bloco.sh $tmp/roda.sh /root" \
    --customize-hook='chroot "$1" bash /root/roda.sh' \
    --customize-hook='cp "$1"/home/admin/fonte/build/importador-quorvix_*.deb '"$tmp/" \
    bookworm "$tmp/raiz" - >"$tmp/mmdebstrap.log" 2>&1 ||
    { tail -n 150 "$tmp/mmdebstrap.log"; falha "o bloco do pacote falhou"; }
grep -E '^(pacote|janela)' "$tmp/mmdebstrap.log" >&2 || true
deb=$(ls "$tmp"/importador-quorvix_*.deb)
cp "$deb" "$destino/"
echo "$destino/$(basename "$deb")"
