#!/usr/bin/env bash
# Fails when a lower layer includes the window layer: no file in src/present,
# src/link or src/diary may include "ui/..." (the window hands them what they
# need instead).
#   tests/unit/layering_includes.sh SOURCE_ROOT
set -u
root=${1:?usage: $0 SOURCE_ROOT}
status=0
for area in present link diary; do
    [ -d "$root/src/$area" ] || { echo "no folder $root/src/$area"; status=1; continue; }
    found=$(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]ui/' "$root/src/$area")
    if [ -n "$found" ]; then
        echo "src/$area includes the window layer:"
        echo "$found"
        status=1
    fi
done
[ $status -eq 0 ] && echo "present, link and diary include nothing of ui/"
exit $status
