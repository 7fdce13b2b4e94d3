#!/bin/sh
# Run as an ExecStartPre of the watch unit (its user, its sandbox): what it
# may write and what it is denied, one line each, into its state folder.
o=/var/lib/dosilink/probe.txt
: >"$o"
for p in /etc/dosilink-probe /usr/dosilink-probe /home/alice/dosilink-probe /var/lib/dosilink/probe-write; do
  if (echo x >"$p") 2>/dev/null; then echo "wrote $p" >>"$o"; else echo "refused $p" >>"$o"; fi
done
rm -f /var/lib/dosilink/probe-write
if echo x >/tmp/dosilink-probe 2>/dev/null; then echo "wrote its own /tmp/dosilink-probe" >>"$o"; fi
[ -z "$(ls -A /home 2>/dev/null)" ] && echo "home-sees-nothing" >>"$o"
grep '^CapEff' /proc/self/status >>"$o"
echo "no-new-privs $(sed -n 's/^NoNewPrivs:[[:space:]]*//p' /proc/self/status)" >>"$o"
echo "user $(id -un)" >>"$o"
exit 0
