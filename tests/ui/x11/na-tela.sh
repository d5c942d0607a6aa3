#!/usr/bin/env bash
# Runs a window test program on a real X server with a window manager, as an operator's desktop
# has them: Xvfb at a laptop's 1366x768 (or QVX_TELA, say 1280x720), openbox, and a 40-pixel panel
# at the bottom that reserves its strip, so the free area is 40 pixels shorter (1366x728). The
# program gets the xcb platform and, in QVX_X11_PING, the helper that pings a window as the window
# manager does (and in QVX_X11_FECHA the one that asks the window manager to close a window).
#   [QVX_TELA=WIDTHxHEIGHT] tests/ui/x11/na-tela.sh PROGRAM [ARGUMENT...]
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
pids=()
limpa() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$tmp"
}
trap limpa EXIT
tela=${QVX_TELA:-1366x768}
largura=${tela%x*}
livre=$((${tela#*x} - 40))
Xvfb -displayfd 3 -screen 0 "${tela}x24" -nolisten tcp 3>"$tmp/tela" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$tmp/tela" ] && break; sleep 0.1; done
[ -s "$tmp/tela" ] || { echo "Xvfb não iniciou" >&2; exit 1; }
export DISPLAY=:$(cat "$tmp/tela")
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.05
done
/usr/bin/python3 "$aqui/painel.py" 40 &
pids+=($!)
# The window manager has taken the panel's strip out of the work area.
for _ in $(seq 200); do
    xprop -root _NET_WORKAREA 2>/dev/null | grep -q "0, 0, $largura, $livre" && break
    sleep 0.05
done
xprop -root _NET_WORKAREA | grep -q "0, 0, $largura, $livre" ||
    { echo "o painel não reservou a sua faixa: $(xprop -root _NET_WORKAREA)" >&2; exit 1; }
# A sanitized build checks for leaks at exit: the system's D-Bus library's own are not ours.
export LSAN_OPTIONS="suppressions=$aqui/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
QT_QPA_PLATFORM=xcb QVX_X11_PING="${QVX_X11_PING:-$aqui/ping.py}" QVX_X11_FECHA="$aqui/fecha.py" "$@"
