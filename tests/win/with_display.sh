#!/usr/bin/env bash
# Runs a command with an X display: the caller's, or a private Xvfb that
# ends with it (window tests under Wine need one). The server picks a free
# display number itself (-displayfd), so parallel tests do not collide.
set -u
if [ -n "${DISPLAY:-}" ]; then exec "$@"; fi
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
xvfb=$!
cleanup() { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$dir"; }
trap cleanup EXIT
trap 'exit 130' INT TERM
for _ in $(seq 200); do
    grep -q '[0-9]' "$dir/display" 2>/dev/null && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
done
n=$(tr -dc '0-9' <"$dir/display")
if [ -z "$n" ]; then echo "with_display: Xvfb did not start" >&2; cat "$dir/log" >&2; exit 125; fi
DISPLAY=:$n "$@"
