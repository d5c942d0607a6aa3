#!/usr/bin/env bash
# Makes the pictures in docs/ of the window as an operator sees the program: the demo
# installation in a temporary folder, an import file of a million lines (a tenth of them already
# registered by code, a tenth by PIS, a tenth invalid), the window on na-tela.sh's laptop screen
# with its panel, driven by the keyboard (xdotool). Run by hand, never by ctest:
#   tests/ui/x11/capturas.sh BUILD_FOLDER [DESTINATION]
# writes DESTINATION/janela-importando.png (the progress box during the run) and
# DESTINATION/janela-recusadas.png (the list of refused lines, its choice of reason open);
# DESTINATION is docs/ by default.
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
destino=$(cd "${2:-$aqui/../../../docs}" && pwd)
# A fixed folder, so that the path the pictures show is a plain one.
tmp=/tmp/quorvix-demo
mkdir "$tmp" || { echo "$tmp já existe: remova-o antes" >&2; exit 1; }
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/inst"
cp "$build/src/app/importador" "$tmp/inst/"
"$build/tools/banco-demo" "$tmp/inst" >/dev/null
/usr/bin/python3 - "$tmp/funcionarios.txt" <<'EOF'
import random, sys
random.seed(7)
nomes = ["Maria Aparecida da Silva", "José Conceição Souza", "João Antônio Pereira",
         "Márcia Gonçalves", "Luís Fernando Araújo", "Ana Lúcia Brandão", "Cláudio Magalhães",
         "Fátima Simões", "Sebastião Guimarães", "Inês Conceição", "Vânia Lourenço"]
with open(sys.argv[1], "wb") as f:
    for i in range(1, 1000001):
        mat, pis, nome = "%08d" % (100000 + i), "%011d" % (20000000000 + i), random.choice(nomes)
        if i % 10 == 3:
            mat = "%08d" % (100000 + i - 1)
        elif i % 10 == 6:
            pis = "%011d" % (20000000000 + i - 2)
        elif i % 10 == 9:
            mat, nome, pis = [("%07dA" % i, nome, pis), (mat, "", pis), (mat, nome, "1234567890X")][i // 10 % 3]
        f.write((mat.ljust(8) + nome.ljust(60) + pis.ljust(11) + " " * 283).encode("cp1252") + b"\r\n")
EOF
cat >"$tmp/opera.sh" <<'EOF'
#!/usr/bin/env bash
set -euo pipefail
tmp=$1 destino=$2
"$tmp/inst/importador" 2>/dev/null &
programa=$!
espera() { for _ in $(seq 600); do xdotool search --name "$1" >/dev/null 2>&1 && return; sleep 0.1; done; exit 1; }
espera 'Importação de Cadastro'
sleep 1
xdotool type --delay 5 "$tmp/funcionarios.txt"
# The path, then the first company, parameter set and schedule, then the import button.
xdotool key Tab Tab Down Tab Down Tab Down Tab Tab Tab Tab space
sleep 2.5
import -window root "$destino/janela-importando.png"
espera 'Fim do Processo'
sleep 0.5
# "Ver linhas recusadas", beside OK.
xdotool key Tab space
espera 'Linhas recusadas'
sleep 1
xdotool key alt+m alt+Down
sleep 0.5
import -window root "$destino/janela-recusadas.png"
kill "$programa"
EOF
chmod +x "$tmp/opera.sh"
"$aqui/na-tela.sh" "$tmp/opera.sh" "$tmp" "$destino"
echo "$destino/janela-importando.png $destino/janela-recusadas.png"
