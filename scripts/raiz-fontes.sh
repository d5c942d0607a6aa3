# Sourced by the scripts that make a throwaway Debian root: this machine's Debian sources, in
# whichever form it keeps them, for mmdebstrap's standard input.
fontes_debian() {
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        cat /etc/apt/sources.list.d/debian.sources
    else
        grep -h '^deb ' /etc/apt/sources.list
    fi
}
