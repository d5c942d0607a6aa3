#!/usr/bin/env bash
# Run inside a virtual screen (xvfb-run) by scripts/pacote.sh: starts the window program of PASTA
# (which holds a demo installation) under the window manager given, if any, and checks that
#   - without QVX.ini the program shows its first notice ("Atenção") and ends with status 1 when
#     it is answered;
#   - with it, the window opens with its frame centred on the screen.
#   scripts/janela-na-tela.sh PASTA [openbox]
set -euo pipefail
pasta=$1
gerenciador=${2:-}
falha() { echo "janela${gerenciador:+ ($gerenciador)}: $*" >&2; exit 1; }

if [ -n "$gerenciador" ]; then
    "$gerenciador" >/dev/null 2>&1 &
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.1
    done
fi

# espera NAME: the id of the first visible window whose title contains NAME.
espera() {
    for _ in $(seq 150); do
        local w
        w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1) || true
        [ -n "$w" ] && { echo "$w"; return 0; }
        sleep 0.1
    done
    return 1
}

# The first notice.
mv "$pasta/QVX.ini" "$pasta/QVX.ini.guardado"
"$pasta/importador" >/dev/null 2>&1 &
programa=$!
aviso=$(espera "Atenção") || { kill "$programa"; falha "o aviso não apareceu"; }
xdotool windowfocus --sync "$aviso" 2>/dev/null || true
xdotool key Return
saida=0
wait "$programa" || saida=$?
mv "$pasta/QVX.ini.guardado" "$pasta/QVX.ini"
[ "$saida" = 1 ] || falha "saída $saida depois do aviso (esperada 1)"

# The window, centred with its frame.
"$pasta/importador" >/dev/null 2>&1 &
programa=$!
janela=$(espera "Importação de Cadastro") || { kill "$programa"; falha "a janela não apareceu"; }
sleep 1  # the window manager frames it, and the program centres the frame
info=$(xwininfo -id "$janela")
x=$(awk -F: '/Absolute upper-left X/ { print $2 + 0 }' <<<"$info")
y=$(awk -F: '/Absolute upper-left Y/ { print $2 + 0 }' <<<"$info")
largura=$(awk -F: '/^ *Width/ { print $2 + 0 }' <<<"$info")
altura=$(awk -F: '/^ *Height/ { print $2 + 0 }' <<<"$info")
# Frame extents: left, right, top, bottom (none without a window manager).
read -r esq dir topo base < <(xprop -id "$janela" _NET_FRAME_EXTENTS 2>/dev/null |
    sed -n 's/.*= *//p' | tr -d ',') || true
esq=${esq:-0} dir=${dir:-0} topo=${topo:-0} base=${base:-0}
read -r tela_l tela_a < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
kill "$programa"
quadro_x=$((x - esq)) quadro_y=$((y - topo))
quadro_l=$((largura + esq + dir)) quadro_a=$((altura + topo + base))
esperado_x=$(((tela_l - quadro_l) / 2)) esperado_y=$(((tela_a - quadro_a) / 2))
echo "janela${gerenciador:+ ($gerenciador)}: moldura em ${quadro_x},${quadro_y} ${quadro_l}x${quadro_a}," \
    "centrada seria ${esperado_x},${esperado_y}"
dx=$((quadro_x - esperado_x)) dy=$((quadro_y - esperado_y))
[ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ] || falha "a moldura não está centrada"
