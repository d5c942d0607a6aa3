#!/usr/bin/env bash
# Run by scripts/raiz-debian.sh inside its throwaway Debian root, as root: the administrator's and
# the operators' steps, each checked. Every line it prints starts with "raiz:".
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
falha() { echo "raiz: FALHOU: $*"; exit 1; }
passo() { echo "raiz: $*"; }
apt_instala() { apt-get install -y -q --no-install-recommends "$@" >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; falha "apt-get install $*"; }; }

programas=/opt/quorvix/importador
configuracao=/etc/opt/quorvix/QVX.ini
dados=/var/opt/quorvix

passo "1.0.5 instalado, com o QVX.ini do administrador ao lado dos programas"
apt_instala /root/antigo.deb
printf '/srv/escolha-do-administrador\r\n' >"$programas/QVX.ini"

passo "atualizado para esta versão"
apt_instala /root/atual.deb
[ -L "$programas/QVX.ini" ] || falha "o QVX.ini dos programas não é um link"
[ "$(readlink "$programas/QVX.ini")" = "$configuracao" ] || falha "o link aponta para outro lugar"
grep -q '^/srv/escolha-do-administrador' "$configuracao" || falha "a configuração de 1.0.5 se perdeu"
getent group quorvix >/dev/null || falha "o grupo quorvix não existe"
[ "$(stat -c '%U:%G %a' "$dados")" = "root:quorvix 2775" ] ||
    falha "a pasta de dados: $(stat -c '%U:%G %a' "$dados")"

passo "o administrador aponta o QVX.ini para $dados, cria o banco como root e inclui os operadores"
printf '%s\r\n# editado pelo administrador\r\n' "$dados" >"$configuracao"
"$programas/banco-demo" "$dados" >/dev/null
[ "$(stat -c '%G %a' "$dados/QVX.mdb")" = "quorvix 664" ] ||
    falha "o banco: $(stat -c '%G %a' "$dados/QVX.mdb")"
for operador in ana bruno; do
    useradd --create-home "$operador"
    usermod --append --groups quorvix "$operador"
done
# A user outside the group may read the database but not import into it.
useradd --create-home carla

passo "cada operador lista as empresas, importa um arquivo e abre a janela"
linha() { # CODE PIS NAME: one line of the import file (362 bytes: code, name, PIS at their places)
    printf '%-8s%-60s%-11s%-283s\r\n' "$1" "$3" "$2" ""
}
n=0
for operador in ana bruno; do
    n=$((n + 1))
    empresas=$(runuser -u "$operador" -- importador-lote --empresas) ||
        falha "$operador não listou as empresas"
    grep -q '^0001  -  ' <<<"$empresas" || falha "$operador listou: $empresas"
    arquivo=/home/$operador/funcionarios.txt
    runuser -u "$operador" -- bash -c "$(declare -f linha); linha 10$n 2000000000$n 'Operador $n' >$arquivo"
    saida=$(runuser -u "$operador" -- importador-lote --arquivo "$arquivo" --empresa 0001 \
        --parametro 0001 --escala 0001) || falha "$operador não importou: $saida"
    grep -q '^Corretos: 1$' <<<"$saida" || falha "$operador: $saida"
    runuser -u "$operador" -- xvfb-run -a sh -c \
        'importador & p=$!; sleep 4; xwininfo -root -tree | grep -q "Cadastro de Funcion"; r=$?; kill $p; exit $r' ||
        falha "a janela não abriu para $operador"
done
[ -z "$(find "$dados" -name 'QVX.mdb-*')" ] || falha "sobrou um arquivo de controle do SQLite"
empresas=$(runuser -u carla -- importador-lote --empresas) ||
    falha "carla, fora do grupo, não pôde ler o banco"
grep -q '^0001  -  ' <<<"$empresas" || falha "carla listou: $empresas"
echo >/tmp/vazio.txt
chmod 644 /tmp/vazio.txt
saida=$(runuser -u carla -- importador-lote --arquivo /tmp/vazio.txt --empresa 0001 \
    --parametro 0001 --escala 0001 2>&1) && falha "carla, fora do grupo, importou"
grep -q 'adduser carla quorvix' <<<"$saida" || falha "o aviso de somente leitura: $saida"
passo "quem está fora do grupo lê, e ao importar ouve: ${saida//$'\n'/ }"

passo "uma versão mais nova mantém o QVX.ini editado"
apt_instala /root/novo.deb
grep -q 'editado pelo administrador' "$configuracao" || falha "a atualização trocou o QVX.ini"

passo "o bloco do README para o PostgreSQL, como está escrito, por um administrador com sudo"
# The server is installed beforehand, with the network, and not started; the block's own install
# line then finds it there. It is started in a network namespace of its own.
printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
chmod 755 /usr/sbin/policy-rc.d
apt_instala postgresql sudo iproute2
rm /usr/sbin/policy-rc.d
useradd --create-home --groups sudo admin
echo 'admin ALL=(ALL) NOPASSWD: ALL' >/etc/sudoers.d/admin
install -m 644 /root/bloco-postgresql.sh /tmp/bloco-postgresql.sh
unshare --net bash -c 'ip link set lo up && pg_ctlcluster 15 main start &&
    runuser -u admin -- bash -e /tmp/bloco-postgresql.sh' >/tmp/bloco.log 2>&1 ||
    { cat /tmp/bloco.log; falha "o bloco do PostgreSQL do README"; }
pg_ctlcluster 15 main stop
grep -q '^0001  -  ' /tmp/bloco.log || { cat /tmp/bloco.log; falha "o bloco não listou as empresas"; }

passo "purge: sem aviso, e nada fica fora da pasta de dados"
apt-get purge -y -q importador-quorvix >/tmp/purge.log 2>&1 || { cat /tmp/purge.log; falha "purge"; }
! grep -qiE 'warning|aviso|not empty' /tmp/purge.log || { cat /tmp/purge.log; falha "o purge avisou"; }
restos=$(find / -xdev \( -path /proc -o -path /sys -o -path "$dados" \) -prune -o \
    \( -iname '*quorvix*' -o -name 'QVX.ini*' \) -print)
[ -z "$restos" ] || falha "o purge deixou: $restos"
! getent group quorvix >/dev/null || falha "o grupo quorvix ficou"
[ -f "$dados/QVX.mdb" ] || falha "o purge apagou o banco"
passo "concluído"
