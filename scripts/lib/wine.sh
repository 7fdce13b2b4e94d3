# Wine test bench: shared bash functions for running Windows programs in
# throw-away Wine prefixes with drive letters laid out per run.
# Source it:  . "$root/scripts/lib/wine.sh"
#
# A template prefix is made once per build tree (about 5 s, 700 MB); every
# run gets a fresh prefix cloned from it in about a second: drive_c is a
# hard-link copy (the big system DLLs are shared, never written), the
# registry files are real copies because the wineserver rewrites them in
# place. Drive folders created inside a prefix are new files, so the
# template is never touched by a run.
#
# Functions (each returns non-zero on failure and prints why on stderr):
#
#   wine_env [PREFIX]
#       Exports the environment every call below uses: WINEDEBUG=-all
#       (kept if already set), no Mono/Gecko prompts, no menu builder, and
#       the bench's own fonts: FONTCONFIG_FILE is PREFIX's (or a template's)
#       fontconfig/fonts.conf, which lists only the font folders of the
#       packages scripts/setup installs (scripts/lib/bench-fonts.conf), and
#       FONTCONFIG_PATH, FONTCONFIG_SYSROOT and FREETYPE_PROPERTIES are
#       unset, so no other font on the machine, nor a font setting of the
#       caller's, reaches a program. Without PREFIX, WINEPREFIX's is used.
#
#   wine_make_template DIR
#       Makes the template prefix DIR unless it is ready already. Safe when
#       several processes call it at once (flock on DIR.lock; the prefix is
#       built aside and renamed into place). Settings: X11 "Managed"="N"
#       (no 2 s stall when a top-level window hides without a window
#       manager), no audio driver, "Times New Roman" -> "Liberation Serif";
#       DIR/fontconfig holds the bench's fonts.conf and its cache (filled
#       here, so runs only read it), and the prefix is made under it, so its
#       registry names no other font; the z: link to / is removed, and the
#       user folders that Wine links to $HOME become plain folders, so
#       programs never reach the host's files.
#
#   wine_new_prefix TEMPLATE [PARENT]
#       Clones TEMPLATE into a new folder under PARENT (default: TEMPLATE's
#       sibling folder wine-runs, on the same file system so that hard links
#       work even where /tmp is a tmpfs) and prints its path. Also makes
#       PREFIX/drive_c/work (the default working folder), drive_c/drives
#       and drive_c/bin. The clone's fontconfig/fonts.conf is the
#       template's: it shares the template's font cache.
#
#   wine_map_drive PREFIX L TYPE [UNIXDIR]
#       Maps drive letter L (a, b or d..z, any case, with or without ':')
#       to UNIXDIR, or by default to PREFIX/drive_c/drives/l (made if missing), which a
#       Windows program sees as C:\drives\l -- so it can lay out files there
#       and even delete the folder to play a removed drive. TYPE is one of
#       removable (alias floppy), fixed (alias hd), cdrom, network.
#       Takes effect at the next wine_apply_drives.
#
#   wine_apply_drives PREFIX
#       Writes the mapped drives' types into the registry (one regedit run)
#       and stops the prefix's wineserver, so that the next program starts a
#       server (and mount manager) that knows them. Call it after the last
#       wine_map_drive and before any program runs.
#
#   wine_start_server PREFIX
#       Starts a persistent wineserver for PREFIX (launches then take about
#       0.2 s instead of 0.8 s). Stopped by wine_stop_server/wine_teardown.
#
#   wine_exec PREFIX PROGRAM.exe [ARGS...]
#       Runs a Windows program (a unix path) in PREFIX, with the working
#       folder PREFIX/drive_c/work unless WINE_CWD names another folder
#       inside drive_c. Returns the program's exit code. The program is
#       copied into PREFIX/drive_c/bin first (C:\bin\NAME.exe), so it lives
#       on C: too.
#       Runs in the foreground; put it in the background (&) to run several
#       programs side by side in one prefix.
#
#   wine_stop_server PREFIX
#       Kills PREFIX's wineserver and every process of it, and waits.
#
#   wine_teardown PREFIX
#       wine_stop_server, then removes the prefix (never crossing into a
#       file system mounted inside it: unmount FUSE folders first) and the
#       wineserver's socket folder.
#
# Drive types come from HKLM\Software\Wine\Drives: "floppy" makes
# GetDriveTypeA answer DRIVE_REMOVABLE, no entry DRIVE_FIXED, "cdrom"
# DRIVE_CDROM, "network" DRIVE_REMOTE.

wine_env() {
    export WINEDEBUG=${WINEDEBUG:--all}
    export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
    local prefix=${1:-${WINEPREFIX:-}}
    unset FONTCONFIG_PATH FONTCONFIG_SYSROOT FREETYPE_PROPERTIES
    if [ -n "$prefix" ] && [ -f "$prefix/fontconfig/fonts.conf" ]; then
        export FONTCONFIG_FILE=$prefix/fontconfig/fonts.conf
    fi
}

_wine_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# _wine_fonts_conf DIR CACHE: writes DIR/fontconfig/fonts.conf, the bench's
# fonts with their cache in CACHE.
_wine_fonts_conf() {
    mkdir -p "$1/fontconfig/cache" || return 1
    sed "s|@CACHE@|$2|" "$_wine_lib/bench-fonts.conf" >"$1/fontconfig/fonts.conf"
}

wine_make_template() {
    local dir=${1:-}
    [ -n "$dir" ] || { echo "wine_make_template: no folder given" >&2; return 1; }
    # a template from before the bench had fonts of its own is made again
    [ -f "$dir/.bench-ready" ] && [ -f "$dir/fontconfig/fonts.conf" ] && return 0
    mkdir -p "$(dirname "$dir")" || return 1
    (
        flock 9 || exit 1
        [ -f "$dir/.bench-ready" ] && [ -f "$dir/fontconfig/fonts.conf" ] && exit 0
        rm -rf "$dir" "$dir.new"
        local new=$dir.new
        # The cache is filled here, under the folder's name while it is built
        # (the cache files are named after the font folders, not the cache's).
        _wine_fonts_conf "$new" "$new/fontconfig/cache" || exit 1
        wine_env "$new"
        fc-cache >/dev/null 2>&1
        fc-list : family | grep -q . || { echo "no font found through $new/fontconfig/fonts.conf" >&2; exit 1; }
        WINEPREFIX=$new wineboot -i >/dev/null 2>&1 || { echo "wineboot failed in $new" >&2; exit 1; }
        cat >"$new/bench-settings.reg" <<'EOF'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"

[HKEY_CURRENT_USER\Software\Wine\Drivers]
"Audio"=""

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Times New Roman"="Liberation Serif"
EOF
        mv "$new/bench-settings.reg" "$new/drive_c/bench-settings.reg"
        (cd "$new/drive_c" && WINEPREFIX=$new wine regedit /S 'C:\bench-settings.reg') >/dev/null 2>&1 \
            || { echo "regedit failed in $new" >&2; exit 1; }
        rm -f "$new/drive_c/bench-settings.reg"
        WINEPREFIX=$new wineserver -k >/dev/null 2>&1
        WINEPREFIX=$new wineserver -w >/dev/null 2>&1
        rm -f "$new/dosdevices/z:"
        local f
        for f in "$new"/drive_c/users/*/*; do
            if [ -L "$f" ]; then rm -f "$f" && mkdir "$f"; fi
        done
        _wine_remove_socket_dir "$new"
        rm -f "$new/wineserver"
        grep -q 'Liberation Serif' "$new/user.reg" || { echo "settings did not reach $new/user.reg" >&2; exit 1; }
        _wine_fonts_conf "$new" "$dir/fontconfig/cache" || exit 1
        mv "$new" "$dir" && touch "$dir/.bench-ready"
    ) 9>"$dir.lock"
}

wine_new_prefix() {
    local template=${1:-} parent=${2:-$(dirname "${1:-.}")/wine-runs}
    [ -f "$template/.bench-ready" ] || { echo "wine_new_prefix: $template is no ready template" >&2; return 1; }
    local p
    mkdir -p "$parent" && p=$(mktemp -d "$parent/prefix.XXXXXX") || return 1
    local e name
    for e in "$template"/* "$template"/.[!.]*; do
        [ -e "$e" ] || [ -L "$e" ] || continue
        name=${e##*/}
        case $name in
            drive_c) cp -al "$e" "$p/" || return 1 ;;
            wineserver|.bench-ready) ;;       # per prefix: socket folder name, template marker
            *) cp -a "$e" "$p/" || return 1 ;; # registry files, dosdevices, timestamp
        esac
    done
    mkdir -p "$p/drive_c/work" "$p/drive_c/drives" "$p/drive_c/bin"
    echo "$p"
}

wine_map_drive() {
    local prefix=${1:-} letter=${2:-} type=${3:-} dir=${4:-}
    letter=${letter%:}
    letter=${letter,,}
    case $letter in [abd-z]) ;; *) echo "wine_map_drive: bad letter '${2:-}' (a, b, d..z)" >&2; return 1 ;; esac
    local value
    case $type in
        removable|floppy) value=floppy ;;
        fixed|hd) value= ;;
        cdrom) value=cdrom ;;
        network) value=network ;;
        *) echo "wine_map_drive: bad type '$type'" >&2; return 1 ;;
    esac
    if [ -z "$dir" ]; then
        dir=$prefix/drive_c/drives/$letter
        mkdir -p "$dir" || return 1
    fi
    [ -d "$dir" ] || { echo "wine_map_drive: $dir is no folder" >&2; return 1; }
    ln -sfn "$dir" "$prefix/dosdevices/$letter:" || return 1
    # One pending line per letter; the last mapping of a letter wins.
    local pending=$prefix/.bench-drives
    touch "$pending"
    grep -v "^\"$letter:\"" "$pending" >"$pending.tmp"
    if [ -n "$value" ]; then
        echo "\"$letter:\"=\"$value\"" >>"$pending.tmp"
    else
        echo "\"$letter:\"=-" >>"$pending.tmp"
    fi
    mv "$pending.tmp" "$pending"
}

wine_apply_drives() {
    local prefix=${1:-}
    [ -f "$prefix/.bench-drives" ] || return 0
    wine_env "$prefix"
    { printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Drives]\n'
      cat "$prefix/.bench-drives"; } >"$prefix/drive_c/bench-drives.reg"
    (cd "$prefix/drive_c" && WINEPREFIX=$prefix wine regedit /S 'C:\bench-drives.reg') >/dev/null 2>&1
    local rc=$?
    rm -f "$prefix/drive_c/bench-drives.reg"
    [ $rc -eq 0 ] || { echo "wine_apply_drives: regedit failed" >&2; return 1; }
    # The mount manager reads drive types when it starts: restart everything.
    wine_stop_server "$prefix"
}

wine_start_server() {
    wine_env "${1:?}"
    WINEPREFIX=${1:?} wineserver -p
}

wine_exec() {
    local prefix=${1:-} program=${2:-}
    shift 2
    [ -f "$program" ] || { echo "wine_exec: no program $program" >&2; return 127; }
    wine_env "$prefix"
    local copy
    copy=$prefix/drive_c/bin/${program##*/}
    # Never rewrite a copy that may be running: replace it by rename.
    if ! cmp -s "$program" "$copy"; then
        cp -f "$program" "$copy.$BASHPID" && mv -f "$copy.$BASHPID" "$copy" || return 127
    fi
    local cwd=${WINE_CWD:-$prefix/drive_c/work}
    (cd "$cwd" && WINEPREFIX=$prefix wine "$copy" "$@")
}

wine_stop_server() {
    local prefix=${1:-}
    wine_env "$prefix"
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1
    WINEPREFIX=$prefix wineserver -w >/dev/null 2>&1
    return 0
}

wine_teardown() {
    local prefix=${1:-}
    [ -n "$prefix" ] && [ -d "$prefix/dosdevices" ] || { echo "wine_teardown: $prefix is no prefix" >&2; return 1; }
    wine_stop_server "$prefix"
    _wine_remove_socket_dir "$prefix"
    rm -rf --one-file-system "$prefix"
}

# Debian's wine keeps the name of the server's socket folder (a mkdtemp
# folder in /tmp) in PREFIX/wineserver; remove that folder with the prefix.
_wine_remove_socket_dir() {
    local name
    name=$(cat "$1/wineserver" 2>/dev/null) || return 0
    case $name in wine-??????) rm -rf "${TMPDIR:-/tmp}/$name" ;; esac
}
