# Sourced by run.sh and test.sh: installs the Debian packages the build and the tests need.
# What building the programs and running the window needs (run.sh).
PACOTES_QVX=(
    cmake ninja-build g++ qt6-base-dev librsvg2-bin libsqlite3-dev libpq-dev unixodbc-dev pkg-config
    qt6-translations-l10n fonts-liberation fonts-dejavu-core
)
# What the tests and the benchmark add (test.sh, bench.sh): the sanitizer and fuzzing compiler and
# the style tools, GoogleTest, a throwaway PostgreSQL server of their own (with a standby and a
# connection pooler in front of it), a throwaway MariaDB server and the ODBC drivers of the three
# databases the ODBC engine is tested on, the sqlite3 shell, a
# virtual screen, a small window manager and Python's X library (a panel, the window manager's ping)
# for the window's checks, and what makes and checks the
# Debian package.
PACOTES_TESTE_QVX=(
    clang libclang-rt-14-dev clang-format clang-tidy libgtest-dev sqlite3 xvfb xauth time bc
    dpkg-dev file postgresql openbox xdotool x11-utils desktop-file-utils lintian appstream
    mmdebstrap pgbouncer mariadb-server odbc-mariadb odbc-postgresql libsqliteodbc python3-xlib
)

# What the Windows build and its tests add (scripts/windows.sh, test.sh's Windows stage): the
# mingw-w64 cross compiler, what builds the cached Qt, GoogleTest and SQLite from Debian's own
# sources, wine on a virtual screen, and the installer's and icon's tools.
PACOTES_WINDOWS_QVX=(
    g++-mingw-w64-x86-64-posix mingw-w64-tools dpkg-dev perl make tcl googletest wine wine64
    nsis imagemagick xvfb xauth xdotool x11-utils sqlite3 odbc-mariadb mariadb-server
)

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
    apt_esperando $sudo apt-get update -qq
    apt_esperando env DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq \
        --no-install-recommends "${faltam[@]}"
}

# apt_esperando COMMAND...: runs an apt-get command, waiting while another program holds apt's or
# dpkg's lock (on a desktop, the automatic updates right after boot): it says what it waits for,
# tries again every 10 s, and gives up after QVX_ESPERA_APT seconds (default 900). Any other
# failure ends at once, with apt's own words.
apt_esperando() {
    local limite=${QVX_ESPERA_APT:-900} inicio=$SECONDS saida avisou=0
    saida=$(mktemp)
    # The dpkg lock has a wait of apt's own; the package lists' lock (apt-get update) has none.
    while ! LC_ALL=C "$@" -o DPkg::Lock::Timeout=10 2>"$saida"; do
        if ! grep -qE 'Could not get lock|Unable to acquire the dpkg frontend lock|is another process using it' "$saida"; then
            cat "$saida" >&2
            rm -f "$saida"
            return 1
        fi
        if [ $((SECONDS - inicio)) -ge "$limite" ]; then
            cat "$saida" >&2
            echo "Outro programa continua usando o apt depois de ${limite} s; tente de novo quando ele terminar (QVX_ESPERA_APT=segundos muda a espera)." >&2
            rm -f "$saida"
            return 1
        fi
        if [ "$avisou" = 0 ]; then
            echo "Aguardando o apt, que outro programa está usando (as atualizações automáticas, talvez); até ${limite} s..." >&2
            avisou=1
        fi
        sleep 10
    done
    cat "$saida" >&2
    rm -f "$saida"
}
