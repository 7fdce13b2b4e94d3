#!/bin/sh
# run_tool.sh TOOL ARGS...: runs a checker of the monitoring files, or says
# it is not installed and skips (exit 77).
command -v "$1" >/dev/null || { echo "skipped: no $1 (scripts/setup installs it)"; exit 77; }
exec "$@"
