#!/usr/bin/env bash
# The window program started where there is no display: one Portuguese sentence on standard error
# and exit status 1, never Qt's English abort.
#   tests/ui/x11/sem-tela.sh PROGRAM
set -uo pipefail
erro=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$1" 2>&1 >/dev/null)
saida=$?
[ "$saida" = 1 ] || { echo "saída $saida (esperada 1): $erro" >&2; exit 1; }
[ "$erro" = "Não foi possível abrir a janela: não há uma tela gráfica disponível (verifique a variável DISPLAY ou WAYLAND_DISPLAY)." ] ||
    { echo "mensagem inesperada: $erro" >&2; exit 1; }
