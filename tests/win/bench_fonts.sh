#!/usr/bin/env bash
# The Wine bench's fonts do not depend on the machine's:
#   bench_fonts.sh TEMPLATE FONT_FAMILIES.exe WORK
# Sets up three extra font families where a program could find them -- a
# folder named by the caller's FONTCONFIG_FILE (which also includes the
# system's configuration), ~/.fonts and ~/.local/share/fonts of the caller's
# HOME -- checks that fontconfig itself sees all three, then lists the
# families Wine offers inside a bench prefix (scripts/wine-run) under that
# environment. Passes when none of the three is offered and every family
# offered comes from the bench's font folders (or is one of Wine's own
# names), Wine's Tahoma and Marlett among them; also checks that those folders are exactly the font folders of the
# font packages scripts/setup installs. Needs an X display (with_display.sh).
set -u
template=$1 program=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
rm -rf "$work" && mkdir -p "$work" || exit 1
work=$(cd "$work" && pwd)

# Three families of our own: Liberation Sans renamed (python3-fonttools' ttx).
base=/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf
command -v ttx >/dev/null || { echo "no ttx (python3-fonttools)"; exit 1; }
ttx -q -t name -o "$work/name.ttx" "$base" || exit 1
probe() {  # probe FAMILY FILE
    mkdir -p "$(dirname "$2")"
    sed -e "s/Liberation Sans/$1/g" -e "s/LiberationSans/${1// /}/g" "$work/name.ttx" >"$work/probe.ttx"
    ttx -q -m "$base" -o "$2" "$work/probe.ttx" || exit 1
}
probe "Bench Probe Conf" "$work/extra/probe-conf.ttf"
probe "Bench Probe Home" "$work/home/.fonts/probe-home.ttf"
probe "Bench Probe Data" "$work/home/.local/share/fonts/probe-data.ttf"
cat >"$work/outer.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <dir>/etc/fonts/no-such-folder-but-the-users</dir>
  <dir>~/.fonts</dir>
  <dir prefix="xdg">fonts</dir>
  <dir>$work/extra</dir>
  <cachedir>$work/outer-cache</cachedir>
</fontconfig>
CONF
outer=(env HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" FONTCONFIG_FILE="$work/outer.conf")
probes=("Bench Probe Conf" "Bench Probe Home" "Bench Probe Data")
seen=$("${outer[@]}" fc-list : family)
for p in "${probes[@]}"; do
    grep -qx "$p" <<<"$seen" || { echo "set-up: fontconfig does not see '$p' either"; exit 1; }
done

# What Wine offers inside a bench prefix, under that environment.
"${outer[@]}" "$root/scripts/wine-run" --template "$template" "$program" >"$work/families.raw" 2>"$work/stderr"
rc=$?
tr -d '\r' <"$work/families.raw" >"$work/families"
[ $rc -eq 0 ] || { fail "font_families exited with $rc"; cat "$work/stderr"; }
[ -s "$work/families" ] || fail "no family listed"
for p in "${probes[@]}"; do
    grep -qx "$p" "$work/families" && fail "'$p' from the caller's fonts reached the prefix"
done
# Wine's own faces that it looks for by name: Tahoma stands behind "MS Shell
# Dlg", Marlett draws the caption buttons. Debian's Wine finds them only
# through fontconfig.
for p in Tahoma Marlett; do
    grep -qx "$p" "$work/families" || fail "Wine's own '$p' is not offered"
done

# The bench's folders: exactly those of the font packages scripts/setup lists.
conf=$template/fontconfig/fonts.conf
[ -f "$conf" ] || { fail "no $conf"; exit 1; }
dirs=$(sed -n 's|.*<dir>\(.*\)</dir>.*|\1|p' "$conf" | sort -u)
packages=$(sed -n '/^pkgs=(/,/^)/p' "$root/scripts/setup" | tr ' ' '\n' | grep '^fonts-')
wanted=$(dpkg -L $packages | grep -E '\.(ttf|otf|ttc|pfb|fon)$' | xargs -n1 dirname | sort -u)
[ "$dirs" = "$wanted" ] || fail "the bench's folders:"$'\n'"$dirs"$'\n'"the font packages' folders:"$'\n'"$wanted"

# Every family offered is one of those folders' (fontconfig's family names,
# and Wine's own for its bitmap fonts) or a name Wine makes itself: the
# prefix's replacements and Wine's standard aliases.
allowed=$(FONTCONFIG_FILE=$conf fc-list : family | tr ',' '\n'
          for d in $dirs; do fc-scan --format '%{family}\n' "$d" | tr ',' '\n'; done
          printf '%s\n' "Times New Roman" "MS Shell Dlg" "MS Shell Dlg 2" "System" "Fixedsys" \
              "Terminal" "Courier" "MS Sans Serif" "MS Serif" "Small Fonts")
while IFS= read -r f; do
    [ -n "$f" ] || continue
    grep -qxF "$f" <<<"$allowed" || fail "family '$f' is not from the bench's fonts"
done <"$work/families"

echo "families offered: $(paste -sd, "$work/families")"
[ $failures -eq 0 ] && echo "PASS" || echo "$failures failure(s)"
[ $failures -eq 0 ]
