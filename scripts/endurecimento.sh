#!/usr/bin/env bash
# Whether each program given is built as it is shipped, read from the binary itself (it needs only
# readelf): optimised and with the stack protector (the compiler's switches, which a Release build
# records in every object), every symbol bound at start-up under a read-only relocation table, and
# libc's checked calls where the program makes a call that has a checked form. Prints a line per
# program; exits 1 when any lacks something.
#   scripts/endurecimento.sh PROGRAMA...
set -uo pipefail
status=0
for programa in "$@"; do
    falta=()
    readelf -dW "$programa" | grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*\bNOW\b' ||
        falta+=("BIND_NOW (-z now)")
    readelf -lW "$programa" | grep -q GNU_RELRO || falta+=("RELRO (-z relro)")
    simbolos=$(readelf --dyn-syms -W "$programa")
    grep -q ' __stack_chk_fail' <<<"$simbolos" || falta+=("o protetor de pilha")
    # One line per object's switches; a program built by another compiler records none.
    chaves=$(readelf -p .GCC.command.line "$programa" 2>/dev/null | grep -E '^ +\[' || true)
    if [ -z "$chaves" ]; then
        falta+=("as opções de compilação registradas (-frecord-gcc-switches)")
    else
        grep -vqE ' -O[23s]( |$)' <<<"$chaves" && falta+=("otimização (-O2) em todos os objetos")
        grep -vqE ' -fstack-protector-(strong|all)( |$)' <<<"$chaves" &&
            falta+=("-fstack-protector-strong em todos os objetos")
        grep -qE ' -fsanitize' <<<"$chaves" && falta+=("uma compilação sem sanitizers")
    fi
    # Under _FORTIFY_SOURCE=2 every printf-family call becomes its checked form; other calls
    # (memcpy to a buffer of unknown size) stay as they are. So a program that imports printf and
    # no checked call lacks it, and one with neither shows no trace of it either way (the build's
    # compile commands say it then: scripts/pacote.sh).
    if ! grep -qE ' __[a-z0-9_]+_chk(@| |$)' <<<"$simbolos" &&
        grep -qE ' (v?f?printf|v?dprintf|v?sprintf)(@| |$)' <<<"$simbolos"; then
        falta+=("as chamadas verificadas da libc (_FORTIFY_SOURCE)")
    fi
    if [ ${#falta[@]} -eq 0 ]; then
        # Release is -O3 (RelWithDebInfo -O2, MinSizeRel -Os).
        niveis=$(grep -oE ' -O[23s]( |$)' <<<"$chaves" | tr -d ' ' | sort -u | tr '\n' ' ')
        echo "$(basename "$programa"): otimizado (${niveis% }) e endurecido"
    else
        echo "$(basename "$programa"): falta $(IFS=';'; echo "${falta[*]}" | sed 's/;/, /g')"
        status=1
    fi
done
exit $status
