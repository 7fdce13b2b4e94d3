#!/usr/bin/env bash
# The layering check against a small tree of its own with one include
# planted at a time: each case that breaks a rule must fail it, each allowed
# one must pass, and so must the clean tree.
#   tests/unit/layering_planted.sh CHECK_SCRIPT WORK_DIR
set -u
check=${1:?usage: $0 CHECK_SCRIPT WORK_DIR}
work=${2:?usage: $0 CHECK_SCRIPT WORK_DIR}
status=0

# FILE|INCLUDE LINE|fail or pass
cases=(
  'src/cli/watch/x.cpp|#include "ui/refresh.h"|fail'
  'src/ui/x.cpp|#include "cli/cli.h"|fail'
  'src/session/x.cpp|#include "ui/panel.h"|fail'
  'src/session/x.cpp|#include "cli/watch/watch_state.h"|fail'
  'src/link/x.cpp|#include "session/connection.h"|fail'
  'src/present/x.h|  #  include "diary/diary.h"|fail'
  'src/present/x_win.cpp|#include <windows.h>|fail'
  'src/session/x.cpp|#include <Windows.h>|fail'
  'src/diary/x.cpp|#include <mmsystem.h>|fail'
  'src/link/x.cpp|#include <winbase.h>|fail'
  'src/cli/x.cpp|#include "session/connection.h"|pass'
  'src/ui/x_win.cpp|#include <windows.h>|pass'
  'src/platform/x_win.cpp|#include <windows.h>|pass'
  'src/cli/diary/x.cpp|#include "cli/diary/chart_input.h"|pass'
  'src/diary/x.cpp|#include "chart/chart_axis.h"|fail'
  'src/chart/x.cpp|#include "session/refresh.h"|fail'
  'src/chart/x.h|#include "cli/diary/record_filter.h"|fail'
  'src/session/x.cpp|#include "chart/civil_time.h"|pass'
  'src/chart/x.cpp|#include "diary/diary_reader.h"|pass'
  'src/session/x.cpp|#include "live/x.h"|fail'
  'src/live/x.cpp|#include "session/refresh.h"|pass'
  'src/live/x.cpp|#include "cli/watch/watch_state.h"|fail'
  'src/ui/x.cpp|#include "live/x.h"|pass'
  'src/cli/watch/x.cpp|#include "live/x.h"|pass'
  'src/cli/watch/x.cpp|#include "cli/diary/diary_input.h"|fail'
  'src/cli/diary/x.cpp|#include "cli/watch/watch_state.h"|fail'
  'src/cli/x.cpp|#include "cli/diary/diary_input.h"|fail'
  'src/cli/diary/x.cpp|#include "cli/cli.h"|pass'
  'src/cli/watch/x.cpp|#include "cli/cli_usage.h"|pass'
  'src/ui/x.cpp|#include "cli/watch/watch_state.h"|fail'
  'src/cli/diary/x.cpp|#include "ui/panel.h"|fail'
  'src/chart/x.cpp|#include "chart_axis.h"|fail'
  'src/cli/watch/x.cpp|#include "../platform/discover.h"|fail'
  'src/chart/x_win.cpp|#include <windows.h>|fail'
  'src/platform/x_win.cpp|#include "platform/block_io.h"|pass'
  'src/cli/service/x.cpp|#include "cli/watch/watch_options.h"|pass'
  'src/cli/watch/x.cpp|#include "cli/service/service.h"|fail'
  'src/cli/x.cpp|#include "cli/service/service.h"|fail'
)

fresh_tree() {
  rm -rf "$work" && mkdir -p "$work"
  for d in platform link present diary chart session live ui cli/diary cli/watch cli/service; do
    mkdir -p "$work/src/$d"
  done
  echo '#include "link/device_status.h"' >"$work/src/present/reading.cpp"
  echo '#include "present/reading.h"' >"$work/src/diary/diary.cpp"
  echo '#include "present/reading.h"' >"$work/src/chart/chart_axis.cpp"
  echo '#include "diary/diary.h"' >"$work/src/session/refresh.cpp"
  echo '#include "session/refresh.h"' >"$work/src/live/server.cpp"
  echo '#include "cli/cli.h"' >"$work/src/cli/diary/diary.cpp"
  echo '#include "session/refresh.h"' >"$work/src/ui/refresh.cpp"
  echo '#include "session/refresh.h"' >"$work/src/cli/watch/watch.cpp"
}

fresh_tree
if ! "$check" "$work" >/dev/null; then
  echo "the clean tree fails the check"
  status=1
fi
for c in "${cases[@]}"; do
  IFS='|' read -r file line want <<<"$c"
  fresh_tree
  echo "$line" >>"$work/$file"
  if "$check" "$work" >"$work.out" 2>&1; then got=pass; else got=fail; fi
  if [ "$got" != "$want" ]; then
    echo "$file with '$line': the check says $got, should $want"
    cat "$work.out"
    status=1
  fi
done
rm -rf "$work" "$work.out"
[ $status -eq 0 ] && echo "every planted include judged as it should be (${#cases[@]} cases)"
exit $status
