#!/bin/sh
# The e-mail receiver shown commented out in alertmanager.yml, uncommented
# as the operator would (the lines between the "-- e-mail" markers lose
# their first "# "), still passes amtool check-config.
#   check_email_example.sh ALERTMANAGER_YML
set -eu
command -v amtool >/dev/null || { echo "skipped: no amtool (Debian package prometheus-alertmanager)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed -e '/# -- e-mail:/,/# -- end of e-mail --/{
/# --/d
s/^\( *\)# /\1/
}' "$1" >"$work/alertmanager.yml"
# Both blocks were there and are now live.
grep -q '^global:' "$work/alertmanager.yml" || { echo "no global block uncommented"; exit 1; }
grep -q '^    email_configs:' "$work/alertmanager.yml" || { echo "no email_configs uncommented"; exit 1; }
amtool check-config "$work/alertmanager.yml"
