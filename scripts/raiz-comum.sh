# Sourced by the scripts that make a throwaway Debian root.

# This machine's Debian sources, in whichever form it keeps them, for mmdebstrap's standard input.
fontes_debian() {
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        cat /etc/apt/sources.list.d/debian.sources
    else
        grep -h '^deb ' /etc/apt/sources.list
    fi
}

# bloco_do_guia NAME: the lines of the shell block of the administrator's guide
# (docs/administracao.md) after the marker "<!-- bloco: NAME",
# as they stand.
bloco_do_guia() {
    sed -n "/^<!-- bloco: $1/,/^\`\`\`\$/p" docs/administracao.md | sed '1,2d;$d'
}
