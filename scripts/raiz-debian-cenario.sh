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
# As shipped: a Release build (-O3 in every object), hardened.
endurecimento=$(bash /root/endurecimento.sh "$programas"/importador "$programas"/importador-lote \
    "$programas"/banco-demo) || falha "programas instalados: $endurecimento"
[ "$(grep -c 'otimizado (-O3) e endurecido' <<<"$endurecimento")" = 3 ] ||
    falha "programas instalados: $endurecimento"
passo "${endurecimento//$'\n'/; }"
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

passo "uma versão mais nova, que muda o QVX.ini padrão, instalada sem terminal como o guia do administrador diz"
# The administrator's guide's line for an upgrade nobody answers: dpkg would otherwise stop at the changed conffile.
setsid apt-get install -y -q -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold \
    /root/novo.deb </dev/null >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; falha "a atualização sem terminal"; }
[ "$(dpkg-query -W -f='${Status} ${Version}' importador-quorvix)" = "install ok installed $(dpkg-deb -f /root/novo.deb Version)" ] ||
    falha "a atualização parou: $(dpkg-query -W -f='${Status} ${Version}' importador-quorvix)"
grep -q 'editado pelo administrador' "$configuracao" || falha "a atualização trocou o QVX.ini"
grep -q 'padrão novo' "$configuracao.dpkg-dist" || falha "o QVX.ini novo não ficou ao lado"

passo "o bloco do guia do administrador para o PostgreSQL, como está escrito, por um administrador com sudo"
# The server is installed beforehand, with the network, and not started; the block's own install
# line then finds it there. It is started in a network namespace of its own.
printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
chmod 755 /usr/sbin/policy-rc.d
apt_instala postgresql sudo iproute2
rm /usr/sbin/policy-rc.d
useradd --create-home --groups sudo admin
echo 'admin ALL=(ALL) NOPASSWD: ALL' >/etc/sudoers.d/admin
install -m 644 /root/bloco-postgresql.sh /tmp/bloco-postgresql.sh
# Then the operator the block made a login for, with her own password in her ~/.pgpass as the administrator's guide
# tells each operator: she lists, imports, and cannot delete an employee or drop the table.
cat >/tmp/operadora-pg.sh <<'OPERADORA'
set -u
echo 'localhost:5432:quorvix:ana:senha-da-ana' >>~/.pgpass
chmod 600 ~/.pgpass
importador-lote --empresas | grep -q '^0001  -  ' || { echo "ana não listou as empresas"; exit 1; }
saida=$(importador-lote --arquivo ~/funcionarios.txt --empresa 0001 --parametro 0001 --escala 0001)
grep -q '^Corretos: 1$' <<<"$saida" || { echo "ana não importou: $saida"; exit 1; }
for sql in "DELETE FROM cad_funcionarios" "UPDATE cad_empresas SET dv = dv" "DROP TABLE cad_funcionarios"; do
    if psql -X -q postgresql://localhost/quorvix -c "$sql" 2>/tmp/psql.err; then
        echo "ana pôde: $sql"; exit 1
    fi
    grep -q 'permission denied\|must be owner' /tmp/psql.err || { cat /tmp/psql.err; exit 1; }
done
echo "ana importou e não pôde apagar, alterar empresas nem remover a tabela"
OPERADORA
chmod 644 /tmp/operadora-pg.sh
unshare --net bash -c 'ip link set lo up && pg_ctlcluster 15 main start &&
    runuser -u admin -- bash -e /tmp/bloco-postgresql.sh &&
    runuser -u ana -- bash /tmp/operadora-pg.sh' >/tmp/bloco.log 2>&1 ||
    { cat /tmp/bloco.log; falha "o bloco do PostgreSQL do guia do administrador, ou a operadora"; }
pg_ctlcluster 15 main stop
grep -q '^0001  -  ' /tmp/bloco.log || { cat /tmp/bloco.log; falha "o bloco não listou as empresas"; }
passo "$(tail -n 1 /tmp/bloco.log)"

passo "purge: sem aviso, nada fica fora da pasta de dados, que guarda o seu grupo"
gid=$(getent group quorvix | cut -d: -f3)
apt-get purge -y -q importador-quorvix >/tmp/purge.log 2>&1 || { cat /tmp/purge.log; falha "purge"; }
! grep -qiE 'warning|aviso|not empty' /tmp/purge.log || { cat /tmp/purge.log; falha "o purge avisou"; }
restos=$(find / -xdev \( -path /proc -o -path /sys -o -path "$dados" \) -prune -o \
    \( -iname '*quorvix*' -o -name 'QVX.ini*' \) -print)
[ -z "$restos" ] || falha "o purge deixou: $restos"
[ -f "$dados/QVX.mdb" ] || falha "o purge apagou o banco"
[ -d /opt ] && [ -d /etc/opt ] || falha "o purge removeu /opt ou /etc/opt"
# The kept data still belongs to the group quorvix, under the same number: a group made now by
# another package gets another number, and no access to the employees.
[ "$(getent group quorvix | cut -d: -f3)" = "$gid" ] || falha "o grupo quorvix não ficou"
groupadd --system outro-sistema
[ "$(getent group outro-sistema | cut -d: -f3)" != "$gid" ] || falha "outro grupo herdou o número"
[ "$(stat -c '%G' "$dados" "$dados/QVX.mdb" | sort -u)" = quorvix ] ||
    falha "os dados guardados: $(stat -c '%n %G' "$dados" "$dados/QVX.mdb")"

passo "reinstalado: o mesmo grupo, e os operadores voltam a importar"
apt_instala /root/atual.deb
[ "$(getent group quorvix | cut -d: -f3)" = "$gid" ] || falha "a reinstalação fez outro grupo"
printf '%s\r\n' "$dados" >"$configuracao"
runuser -u bruno -- bash -c "$(declare -f linha); linha 201 30000000001 'Depois da reinstalação' >/home/bruno/depois.txt"
saida=$(runuser -u bruno -- importador-lote --arquivo /home/bruno/depois.txt --empresa 0001 \
    --parametro 0001 --escala 0001) || falha "bruno não importou depois da reinstalação: $saida"
grep -q '^Corretos: 1$' <<<"$saida" || falha "bruno, depois da reinstalação: $saida"
passo "concluído"
