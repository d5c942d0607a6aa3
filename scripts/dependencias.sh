# Sourced by run.sh and test.sh: installs the Debian packages the build and the tests need.
PACOTES_QVX=(
    cmake ninja-build g++ clang libclang-rt-14-dev clang-format clang-tidy
    qt6-base-dev qt6-svg-dev libgtest-dev libsqlite3-dev sqlite3 libpq-dev pkg-config
    qt6-translations-l10n fonts-liberation fonts-dejavu-core xvfb xauth time bc
    dpkg-dev file
)
# The tests and the benchmark also start a throwaway PostgreSQL server of their own; the package's
# check opens the window under a small window manager and validates the desktop entry.
PACOTES_TESTE_QVX=(postgresql openbox xdotool x11-utils desktop-file-utils)

# instala_dependencias [EXTRA_PACKAGE...]
instala_dependencias() {
    local faltam=()
    for p in "${PACOTES_QVX[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || faltam+=("$p")
    done
    [ ${#faltam[@]} -eq 0 ] && return 0
    echo "Instalando: ${faltam[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${faltam[@]}"
}
