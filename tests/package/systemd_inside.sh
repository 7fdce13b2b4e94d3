#!/bin/bash
# The package test's steps, run by a oneshot unit inside a booted systemd
# (systemd_test.sh sets it up). Each step prints "step: ok|FAILED: what";
# the last line is "result: PASS" or "result: FAIL". Powers the machine off
# at the end, which ends the test's namespace.
set -u
t=/root/test
out=$t/out
unit=dosilink-watch.service
state=/var/lib/dosilink
diary=$state/diary.html
csv=$state/watch.csv
drive=/media/dosilink/instrument
failed=0
exec >>"$out/steps.log" 2>&1

ok() { echo "$1: ok${2:+ ($2)}"; }
bad() { echo "$1: FAILED: $2"; failed=1; }
wait_for() {  # wait_for SECONDS command...: true once the command is
  local n=$(($1 * 5)); shift
  while [ "$n" -gt 0 ]; do "$@" && return 0; sleep 0.2; n=$((n - 1)); done
  return 1
}
prop() { systemctl show -p "$1" --value "$unit"; }
journal() { journalctl -q -o cat -u "$unit" --no-pager; }
in_journal() { journal | grep -q -- "$1"; }
csv_lines() { [ -f "$csv" ] && wc -l <"$csv" || echo 0; }
more_csv_than() { [ "$(csv_lines)" -gt "$1" ]; }
set_args() { printf 'ARGS="%s"\n' "$1" >/etc/default/dosilink-watch; }
metrics() { curl -s --max-time 2 http://127.0.0.1:9731/metrics; }
connected() { metrics | grep -q '^dosilink_connected[{ ].* 1$'; }
plug() {
  systemctl reset-failed instrument.service 2>/dev/null
  systemd-run -q --unit=instrument --collect /opt/dosilink-test/dosilink-instrument "$drive" \
    --allow-other --seed 7 --log "$out/commands-$1.log"
  wait_for 10 test -f "$drive/DATA.TXT"
}
unplug() { systemctl stop instrument.service; wait_for 10 sh -c "! test -e '$drive/DATA.TXT'"; }
finish() {
  journalctl -q --no-pager -o short-monotonic >"$out/journal.txt" 2>&1
  if [ "$failed" = 0 ]; then echo "result: PASS"; else echo "result: FAIL"; fi
  systemctl poweroff --no-block
  exit 0
}
ver() { dpkg-query -W -f='${Version}' dosilink-cli 2>/dev/null; }

mkdir -p /home/alice "$drive"
echo "hello" >/home/alice/notes

# 1. An older version, installed and running with the defaults.
if apt-get install -y -q ./old.deb >"$out/apt-old.log" 2>&1; then ok "install older $(ver)"; else bad install "apt-get: $(tail -3 "$out/apt-old.log")"; finish; fi
if [ "$(systemctl is-enabled $unit)" = enabled ] && wait_for 10 systemctl -q is-active $unit; then
  ok "enabled and started at install" "$(prop ActiveState), user $(stat -c %U /proc/"$(prop MainPID)")"
else bad "started at install" "$(systemctl is-enabled $unit) $(prop ActiveState)"; fi
id dosilink >/dev/null 2>&1 && ok "service user" "$(id dosilink)" || bad "service user" "no dosilink user"
man_page=/usr/share/man/man1/dosilink-cli.1.gz
man_text=$(zcat "$man_page" 2>/dev/null)
if echo "$man_text" | grep -q '^\.SH SUBCOMMANDS' && echo "$man_text" | grep -q 'diary.html'; then ok "man page from the help" "$(echo "$man_text" | grep -c '^\.SS') help texts"
else bad "man page" "$man_page"; fi
same=yes
for f in prometheus.yml dosilink-rules.yml alertmanager.yml; do
  cmp -s "/usr/share/dosilink/monitoring/$f" "$t/monitoring/$f" || { bad "monitoring files" "$f differs or is missing"; same=no; }
done
[ "$same" = yes ] && ok "monitoring files" "as in the tree: $(ls /usr/share/dosilink/monitoring | tr '\n' ' ')"

# 2. The instrument plugged in, ARGS set: records and /metrics.
plug 1 && ok "instrument mounted" "$drive, allow_other" || bad plug "no DATA.TXT on $drive"
set_args "--wait --every 1 --drive $drive --diary $diary --period 1 --csv $csv --listen 127.0.0.1:9731"
systemctl restart $unit
if wait_for 30 more_csv_than 3 && wait_for 10 connected; then
  ok "start: records and /metrics" "$(($(csv_lines) - 1)) CSV records, $(metrics | grep -c '^dosilink_') metric lines, $(metrics | grep '^dosilink_connected')"
else bad "start" "CSV $(csv_lines) lines; metrics: $(metrics | grep dosilink_connected)"; fi
rows_old=$(csv_lines)
first_old=$(sed -n 2p "$csv")
pid_old=$(prop MainPID)

# 3. Installed over the running older version: restarted, diary kept.
if apt-get install -y -q ./new.deb >"$out/apt-new.log" 2>&1; then ok "install over it $(ver)"; else bad upgrade "apt-get: $(tail -3 "$out/apt-new.log")"; fi
pid_new=$(prop MainPID)
if [ "$pid_new" != "$pid_old" ] && [ "$pid_new" != 0 ] && systemctl -q is-active $unit; then
  ok "restarted by the upgrade" "pid $pid_old -> $pid_new"
else bad "restarted by the upgrade" "pid $pid_old -> $pid_new, $(prop ActiveState)"; fi
grep -q -- "--drive $drive" /etc/default/dosilink-watch && ok "changed ARGS kept" || bad "changed ARGS kept" "$(cat /etc/default/dosilink-watch)"
if wait_for 20 more_csv_than "$rows_old" && [ "$(sed -n 2p "$csv")" = "$first_old" ]; then
  ok "diary and CSV kept and appended to" "$rows_old -> $(csv_lines) CSV lines"
else bad "diary kept" "$rows_old -> $(csv_lines) lines"; fi

# 4. The exposure of the installed unit.
score=$(systemd-analyze security $unit 2>/dev/null | sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
systemd-analyze security $unit >"$out/security.txt" 2>&1
if [ -n "$score" ] && awk -v s="$score" 'BEGIN { exit !(s <= 1.5) }'; then
  ok "exposure" "systemd-analyze security: $score"
else bad "exposure" "systemd-analyze security: ${score:-none} (over 1.5)"; fi

# 5. Unplugged and plugged again.
unplug
if wait_for 20 in_journal "instrument lost at"; then ok "unplug: lost in the journal" "$(journal | grep -m1 'instrument lost at')"
else bad "unplug" "no 'instrument lost' in the journal"; fi
plug 2
if wait_for 20 in_journal "instrument back at"; then ok "plug: back in the journal" "$(journal | grep -m1 'instrument back at')"
else bad "plug" "no 'instrument back' in the journal"; fi

# 6. kill -9: restarted after its pause.
pid=$(prop MainPID)
kill -9 "$pid"
if wait_for 30 sh -c "[ \"\$(systemctl show -p MainPID --value $unit)\" != 0 ] && [ \"\$(systemctl show -p MainPID --value $unit)\" != $pid ]"; then
  ok "kill -9: restarted" "pid $pid -> $(prop MainPID), NRestarts $(prop NRestarts), pause $(prop RestartUSec), at most $(prop StartLimitBurst) starts in $(prop StartLimitIntervalUSec)"
else bad "kill -9" "not restarted: $(prop ActiveState) $(prop SubState)"; fi
wait_for 20 connected || bad "kill -9" "no connection after the restart"
# Killed again and again: restarted at its pace until the start limit.
systemctl reset-failed $unit
systemctl restart $unit
kills=0
while [ "$kills" -lt 8 ] && [ "$(prop ActiveState)" != failed ]; do
  pid=$(prop MainPID)
  [ "$pid" != 0 ] && kill -9 "$pid" && kills=$((kills + 1))
  wait_for 15 sh -c "p=\$(systemctl show -p MainPID --value $unit); [ \"\$p\" != 0 ] && [ \"\$p\" != $pid ] || [ \"\$(systemctl show -p ActiveState --value $unit)\" = failed ]"
done
if [ "$(prop ActiveState)" = failed ] && journal | grep -q 'Start request repeated too quickly'; then
  ok "killed over and over: limited" "$kills kills, restarted $(prop NRestarts) times, then failed: start request repeated too quickly"
else bad "start limit" "$kills kills: $(prop ActiveState) $(prop Result)"; fi
systemctl reset-failed $unit

# 7. The sandbox, seen from inside the unit as its user.
mkdir -p /run/systemd/system/$unit.d
printf '[Service]\nExecStartPre=%s\n' /opt/dosilink-test/probe.sh >/run/systemd/system/$unit.d/probe.conf
systemctl daemon-reload
systemctl reset-failed $unit
systemctl restart $unit
rm -f /run/systemd/system/$unit.d/probe.conf
systemctl daemon-reload
probe=$state/probe.txt
cat "$probe" 2>/dev/null | sed 's/^/  probe: /'
if grep -q '^refused /etc/' "$probe" && grep -q '^refused /home/alice/' "$probe" && grep -q '^refused /usr/' "$probe" \
   && grep -q '^wrote /var/lib/dosilink/' "$probe" && grep -q '^home-sees-nothing' "$probe" \
   && grep -q '^CapEff:[[:space:]]*0*$' "$probe" && grep -q '^user dosilink' "$probe" && grep -q '^no-new-privs 1' "$probe" \
   && [ ! -e /tmp/dosilink-probe ] && [ ! -e /etc/dosilink-probe ] && [ "$(cat /home/alice/notes)" = hello ]; then
  ok "sandbox" "/etc, /usr, /home refused; its own /tmp, not the host's; no capabilities"
else bad "sandbox" "see the probe lines above; host /tmp file: $(ls /tmp/dosilink-probe 2>&1)"; fi
rm -f "$probe"
wait_for 20 connected || bad "sandbox" "no connection after the restart"
sleep 2

# 8. Stopped: the exit commands sent, the diary closed.
systemctl stop $unit
log2=$out/commands-2.log
tail3=$(tail -n 3 "$log2" 2>/dev/null | tr -d '\r' | tr '\n' ' ')
if [ "$tail3" = "Z l0 a " ]; then ok "stop: the exit commands" "$tail3"; else bad "stop: exit commands" "the last commands: $tail3"; fi
if dosilink-cli diary check "$diary" >"$out/check.txt" 2>&1; then ok "stop: diary check accepts the diary" "$(head -1 "$out/check.txt")"
else bad "stop: diary check" "$(head -3 "$out/check.txt")"; fi
[ "$(prop Result)" = success ] && ok "stop: a clean end" "Result=$(prop Result), status $(prop ExecMainStatus)" || bad "stop" "Result=$(prop Result) status $(prop ExecMainStatus)"
unplug

# 9. The drive's own mount: FAT images on loop devices stand in for the USB
# volumes the udev rule starts dosilink-drive@ for. No udev runs here (it
# would act on the host's devices), so no device unit appears: the test's
# copy of the unit is the package's without its binding to the device, and
# stopping it stands in for the pull.
if ! grep -qw vfat /proc/filesystems; then
  ok "drive mount" "NOT SHOWN: this kernel has no vfat"
else
  sed '/^BindsTo=\|^After=dev-/d' /lib/systemd/system/dosilink-drive@.service >/etc/systemd/system/dosilink-drive@.service
  systemctl daemon-reload
  dev=$(losetup -f --show "$t/instrument.img")
  name=${dev##*/}
  other=$(losetup -f --show "$t/other.img")
  oname=${other##*/}
  tmp=$(mktemp -d)
  mount "$dev" "$tmp" && head -c 512 /dev/zero >"$tmp/DATA.TXT" && : >"$tmp/ZATA.TXT" && umount "$tmp"
  mount "$other" "$tmp" && echo photo >"$tmp/PHOTO.JPG" && umount "$tmp"
  systemctl start "dosilink-drive@$name.service" "dosilink-drive@$oname.service"
  where=/media/dosilink/$name
  if mountpoint -q "$where"; then
    opts=$(findmnt -n -o OPTIONS "$where")
    owner=$(stat -c %U "$where/ZATA.TXT")
    if echo "$opts" | grep -qw sync && echo "$opts" | grep -qw noexec && [ "$owner" = dosilink ] \
       && setpriv --reuid dosilink --regid dosilink --clear-groups sh -c "head -c 512 /dev/zero >'$where/ZATA.TXT' && cat '$where/DATA.TXT' >/dev/null"; then
      ok "drive mounted for the service" "$where: $opts; owner $owner, the service user writes ZATA.TXT"
    else bad "drive options" "$opts, owner $owner"; fi
    [ -z "$(setpriv --reuid nobody --regid nogroup --clear-groups ls "$where" 2>/dev/null)" ] && ok "drive closed to others" || bad "drive closed to others" "nobody lists it"
  else bad "drive mount" "$where not mounted: $(journalctl -q -o cat -u dosilink-drive@$name.service | tail -3)"; fi
  if ! findmnt -n -S "$other" >/dev/null && journalctl -q -o cat -u "dosilink-drive@$oname.service" | grep -q "left alone"; then
    ok "other volume left alone" "$(journalctl -q -o cat -u dosilink-drive@$oname.service | grep -m1 'left alone')"
  else bad "other volume" "$(findmnt -n -S "$other")"; fi
  systemctl stop "dosilink-drive@$name.service" "dosilink-drive@$oname.service"
  if ! mountpoint -q "$where" && ! findmnt -n -S "$dev" >/dev/null; then ok "drive pulled: unmounted"; else bad "drive pulled" "still mounted"; fi
  rm -f /etc/systemd/system/dosilink-drive@.service
  systemctl daemon-reload
  losetup -d "$dev" "$other"
fi

# 10. Bad ARGS: an unknown option, a folder that is not there.
for case in "--wait --bogus" "--wait --diary $state/missing/diary.html"; do
  set_args "$case"
  systemctl reset-failed $unit
  systemctl start $unit
  wait_for 10 sh -c "[ \"\$(systemctl show -p ActiveState --value $unit)\" = failed ]"
  sleep 6  # longer than RestartSec: a restart would show
  msg=$(journal | tail -n 20 | grep -E '^(watch|dosilink-cli): ' | tail -1)
  n=$(journal | tail -n 40 | grep -c -F -- "$msg")
  if [ "$(prop ActiveState)" = failed ] && [ "$(prop NRestarts)" = 0 ] && [ -n "$msg" ]; then
    ok "bad ARGS '$case'" "failed at once, status $(prop ExecMainStatus), no restart; journal: $msg"
  else bad "bad ARGS '$case'" "$(prop ActiveState), NRestarts $(prop NRestarts), message '$msg' ($n)"; fi
done
set_args "--wait --every 1 --drive $drive --diary $diary --period 1 --csv $csv --listen 127.0.0.1:9731"
systemctl reset-failed $unit

# 11. Removed: stopped and disabled; the diary, the options and the user stay.
systemctl start $unit
apt-get remove -y -q dosilink-cli >"$out/apt-remove.log" 2>&1 || bad remove "apt-get remove failed"
if ! systemctl -q is-active $unit && [ ! -e /etc/systemd/system/multi-user.target.wants/$unit ] \
   && [ ! -e /lib/systemd/system/$unit ] && [ -f "$diary" ] && [ -f /etc/default/dosilink-watch ] && id dosilink >/dev/null 2>&1; then
  ok "remove: stopped and disabled" "left: $(ls $state | tr '\n' ' '), /etc/default/dosilink-watch, the dosilink user"
else bad "remove" "$(prop ActiveState), $(ls /etc/systemd/system/multi-user.target.wants/)"; fi

# 12. Purged: the options gone, the diary kept and said so.
apt-get purge -y -q dosilink-cli >"$out/apt-purge.log" 2>&1 || bad purge "apt-get purge failed"
if [ ! -e /etc/default/dosilink-watch ] && [ -f "$diary" ] && grep -q "kept /var/lib/dosilink" "$out/apt-purge.log"; then
  ok "purge: options gone, the diary kept and told" "$(grep -m1 'kept /var/lib/dosilink' "$out/apt-purge.log")"
else bad "purge" "$(ls /etc/default/ | grep dosi) $(ls $state)"; fi
finish
