#!/usr/bin/env bash
# Fails when a folder of src/ includes a header of a folder above it, or of
# another front end, or names a header by anything but its path from src/.
# The layers, bottom up:
#   platform, link, present, diary, chart, session, live, then cli/'s own
#   files (main, the command line's conventions), then the front ends ui/,
#   cli/diary/ and cli/watch/ side by side, then cli/service/ (the Windows
#   service, which runs watch)
# (neither front end includes another; ui/ includes nothing of cli/, and
# cli/'s own files neither of its two halves). The folders under the front
# ends (link to diary, chart, session and live) include no <windows.h>
# either: what needs it lives in platform/ or ui/.
#   tests/unit/layering_includes.sh SOURCE_ROOT
set -u
root=${1:?usage: $0 SOURCE_ROOT}
declare -A rank=([platform]=0 [link]=1 [present]=2 [diary]=3 [chart]=4 [session]=5 [live]=6 [cli]=7
                 [ui]=8 [cli/diary]=8 [cli/watch]=8 [cli/service]=9)
portable="link present diary chart session live"
status=0

for area in "${!rank[@]}"; do
    [ -d "$root/src/$area" ] || { echo "no folder $root/src/$area"; status=1; }
done

# The area of a path below src/: cli/diary and cli/watch are areas of their
# own, every other folder is one with all below it.
area_of() {
    case $1 in
    cli/diary/*) echo cli/diary ;;
    cli/watch/*) echo cli/watch ;;
    cli/service/*) echo cli/service ;;
    */*) echo "${1%%/*}" ;;
    *) echo "" ;;
    esac
}

# Every quoted include: FILE:LINE:PATH
includes=$(cd "$root/src" && grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' \
    --include='*.cpp' --include='*.h' . |
    sed -E 's|^\./||; s|^([^:]+:[0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*|\1:\2|')
while IFS=: read -r file line path; do
    [ -n "$file" ] || continue
    from=$(area_of "$file")
    to=$(area_of "$path")
    if [ -z "$to" ] || [ -z "${rank[$to]+x}" ]; then
        echo "src/$file:$line: \"$path\" is not a path from src/ (FOLDER/FILE)"
        status=1
        continue
    fi
    [ -n "${rank[$from]+x}" ] || continue
    [ "$from" = "$to" ] && continue
    if [ "$from" = ui ] && [ "${to%%/*}" = cli ]; then
        echo "src/$file:$line: ui/ includes the other front end, $to/"
        status=1
    elif [ "${rank[$to]}" -ge "${rank[$from]}" ]; then
        if [ "${rank[$to]}" -eq "${rank[$from]}" ]; then
            echo "src/$file:$line: $from/ includes the other front end, $to/"
        else
            echo "src/$file:$line: $from/ includes $to/, a layer above it"
        fi
        status=1
    fi
done <<< "$includes"

for area in $portable; do
    [ -d "$root/src/$area" ] || continue
    found=$(grep -rniE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(windows|win[a-z0-9]*|mmsystem|commdlg|shellapi)\.h>' \
        "$root/src/$area")
    if [ -n "$found" ]; then
        echo "src/$area includes a Windows header:"
        echo "$found"
        status=1
    fi
done

[ $status -eq 0 ] && echo "every folder includes only its own and lower layers by paths from src/; $portable include no <windows.h>"
exit $status
