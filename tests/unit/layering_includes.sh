#!/usr/bin/env bash
# Fails when a folder of src/ includes a header of a folder above it, or of
# the other front end. The layers, bottom up:
#   platform, link, present, diary, session, then ui/ and cli/ side by side
# (each front end on the session; neither includes the other). The folders
# under the two front ends (link to diary, and session) include no
# <windows.h> either: what needs it lives in platform/ or ui/.
#   tests/unit/layering_includes.sh SOURCE_ROOT
set -u
root=${1:?usage: $0 SOURCE_ROOT}
declare -A rank=([platform]=0 [link]=1 [present]=2 [diary]=3 [session]=4 [ui]=5 [cli]=5)
portable="link present diary session"
status=0

for area in "${!rank[@]}"; do
    [ -d "$root/src/$area" ] || { echo "no folder $root/src/$area"; status=1; }
done

# Every quoted include of a src/ folder: FILE:LINE:FOLDER
includes=$(cd "$root/src" && grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' \
    --include='*.cpp' --include='*.h' . |
    sed -E 's|^\./||; s|^([^:]+:[0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([a-z_]+)/.*|\1:\2|')
while IFS=: read -r file line to; do
    [ -n "$file" ] || continue
    from=${file%%/*}
    [ -n "${rank[$from]+x}" ] && [ -n "${rank[$to]+x}" ] || continue
    [ "$from" = "$to" ] && continue
    if [ "${rank[$to]}" -ge "${rank[$from]}" ]; then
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

[ $status -eq 0 ] && echo "every folder includes only its own and lower layers; $portable include no <windows.h>"
exit $status
