#!/usr/bin/env bash
# The one verdict of every diary subcommand on every damaged fixture, as a
# table: the exit code; for a refusal (1) one line on stderr whose reason is
# one of check's own lines on that file, a pointer to repair where repair
# mends it, and nothing written (no output, an existing OUT as it was, no
# temporary file, an empty stdout for csv); for parts left out (3) each
# named with its byte offset, at most 10 and then "and N more", and their
# count on the report's page. Natively or as dosilink-cli.exe under Wine.
#
#   diary_verdict.sh native CLI FIXTURES WORK
#   diary_verdict.sh wine CLI.exe FIXTURES WORK TEMPLATE_PREFIX
. "$(dirname "$0")/diary_bench.sh" "$@"

run() {  # run ARGS...: stdout, stderr (CR LF made LF) and $rc
    local args=() a
    for a in "$@"; do args+=("$(name "$a")"); done
    if [ "${piped:-}" = 1 ]; then
        # Standard output a pipe: what goes out cannot be cut back later.
        launch "${args[@]}" 2>"$work/stderr.raw" | cat >"$work/stdout.raw"
        rc=${PIPESTATUS[0]}
    else
        # Standard output a regular file, from its end (>>): only what this run wrote may go.
        printf 'before\n' >"$work/stdout.raw"
        launch "${args[@]}" >>"$work/stdout.raw" 2>"$work/stderr.raw"
        rc=$?
        if [ "$(head -n 1 "$work/stdout.raw")" = before ]; then
            tail -n +2 "$work/stdout.raw" >"$work/stdout.rest" && mv "$work/stdout.rest" "$work/stdout.raw"
        else
            fail "$*: the line standard output held before the run is gone"
        fi
    fi
    tr -d '\r' <"$work/stdout.raw" >"$work/stdout"
    tr -d '\r' <"$work/stderr.raw" >"$work/stderr"
}

# Fixtures made here from the sound diary: 15 more rows of a mode no diary
# has (more than the 10 named one by one), and one such row in Russian.
python3 - "$fixtures/sound_en.html" "$work/in/many_bad.html" "$fixtures/sound_ru.html" "$work/in/one_bad_ru.html" <<'EOF'
import sys
en = open(sys.argv[1], "rb").read()
start = en.index(b"<tr align = center>")
row = en[start:en.index(b"</tr>", start) + 5].replace(b"<td>Gamma</td>", b"<td>Omega</td>")
open(sys.argv[2], "wb").write(en[:-22] + row * 15 + en[-22:])
ru = open(sys.argv[3], "rb").read()
i = ru.index("<td>Гамма</td>".encode("cp1251"))
open(sys.argv[4], "wb").write(ru[:i] + b"<td>Omega</td>" + ru[i + len("<td>Гамма</td>".encode("cp1251")):])
EOF

# The table: fixture, then the exit code of csv, plot, report, check and
# repair. R after a 1: repair is named as the mend.
cases=(
    "@f/sound_en.html       0 0 0 0 0"
    "@f/sound_ru.html       0 0 0 0 0"
    "@f/numbering.html      0 0 0 3 0"
    "@f/backwards.html      0 0 0 3 0"
    "@f/malformed.html      3 3 3 3 0"
    "@i/many_bad.html       3 3 3 3 0"
    "@i/one_bad_ru.html     3 3 3 3 0"
    "@f/no_footer.html      1R 1R 1R 1 0"
    "@f/cut_footer.html     1R 1R 1R 1 0"
    "@f/after_footer.html   1R 1R 1R 1 0"
    "@f/cut_row.html        1R 1R 1R 1 0"
    "@f/empty.html          1 1 1 1 1"
    "@f/not_a_diary.txt     1 1 1 1 1"
    "@f/footer_only.html    1 1 1 1 1"
)
commands=(csv plot report check repair)

# check's own lines on the file ("byte N: what"), which a refusal must repeat.
check_lines() {
    run diary check "$1"
    grep '^byte ' "$work/stdout" >"$work/check.lines"
}

# The stderr of a refusal: one line, "...: PATH: [not a diary: ]byte N: reason;
# nothing written[ (... repair ...)]", the reason one of check's.
expect_refusal() {  # expect_refusal WHAT MENDABLE
    local lines reason
    lines=$(wc -l <"$work/stderr")
    [ "$lines" -eq 1 ] || { fail "$1: $lines lines on stderr, expected one: $(head -c 400 "$work/stderr")"; return; }
    reason=$(sed -n 's/.*: \(byte [0-9]*: .*\); nothing written.*/\1/p' "$work/stderr")
    [ -n "$reason" ] && grep -qxF -- "$reason" "$work/check.lines" ||
        fail "$1: the reason is not one of check's lines: $(cat "$work/stderr") / check: $(tr '\n' '|' <"$work/check.lines")"
    if [ "$2" = R ]; then
        grep -q "(dosilink-cli diary repair " "$work/stderr" || fail "$1: no pointer to repair: $(cat "$work/stderr")"
    else
        grep -q "(dosilink-cli diary repair " "$work/stderr" && fail "$1: points to repair, which cannot mend it: $(cat "$work/stderr")"
    fi
}

# Parts left out: every one named (at most 10), then "and N more", then
# the count; the same offsets and reasons as check's lines.
expect_left_out() {  # expect_left_out WHAT COUNT
    local named want_named more
    named=$(grep -c ': byte [0-9]*: .* (left out)$' "$work/stderr")
    want_named=$(( $2 < 10 ? $2 : 10 ))
    [ "$named" -eq "$want_named" ] || fail "$1: $named parts named, expected $want_named: $(head -c 600 "$work/stderr")"
    sed -n 's/.*: \(byte [0-9]*: .*\) (left out)$/\1/p' "$work/stderr" | while IFS= read -r l; do
        grep -qxF -- "$l" "$work/check.lines" || echo "$l"
    done >"$work/unlisted"
    [ -s "$work/unlisted" ] && fail "$1: named parts check does not list: $(cat "$work/unlisted")"
    if [ "$2" -gt 10 ]; then
        more=$(( $2 - 10 ))
        grep -q ": and $more more$" "$work/stderr" || fail "$1: no \"and $more more\": $(cat "$work/stderr")"
    else
        grep -q "more$" "$work/stderr" && fail "$1: \"more\" with only $2: $(cat "$work/stderr")"
    fi
    local count="$2 parts that could not be read were left out"
    [ "$2" -eq 1 ] && count="1 part that could not be read was left out"
    grep -qF "$count" "$work/stderr" || fail "$1: no \"$count\": $(cat "$work/stderr")"
}

for row in "${cases[@]}"; do
    read -r diary want_csv want_plot want_report want_check want_repair <<<"$row"
    n=${diary##*/}
    check_lines "$diary"
    for cmd in "${commands[@]}"; do
        case $cmd in csv) want=$want_csv ;; plot) want=$want_plot ;; report) want=$want_report ;;
                     check) want=$want_check ;; repair) want=$want_repair ;; esac
        mend=${want:1} want=${want:0:1}
        out=@w/$cmd-$n.out
        [ $cmd = plot ] && out=$out.svg  # plot writes only .svg names
        # csv twice: onto standard output, and into a file over an existing one.
        for target in stdout pipe file; do
            [ $cmd != csv ] && [ $target != file ] && continue
            what="$cmd $n${target/file/}"; what=${what% stdout}
            piped=0; [ $target = pipe ] && piped=1 && target=stdout
            rm -rf "$work/out" && mkdir -p "$work/out"
            args=(diary $cmd "$diary")
            if [ $cmd != check ] && [ $target = file ]; then
                printf 'old\n' >"$work/out/${out#@w/}"
                args+=(-o "$out")
            fi
            run "${args[@]}"
            [ "$rc" -eq "$want" ] || { fail "$what: exit code $rc, expected $want ($(head -c 300 "$work/stderr"))"; continue; }
            [ $cmd = check ] && continue
            if [ "$want" -eq 1 ]; then
                expect_refusal "$what" "$mend"
                if [ $target = stdout ]; then
                    [ -s "$work/stdout.raw" ] && fail "$what: wrote $(wc -c <"$work/stdout.raw") bytes to stdout"
                else
                    [ "$(cat "$work/out/${out#@w/}")" = old ] || fail "$what: the existing OUT changed"
                    [ "$(ls -A "$work/out")" = "${out#@w/}" ] || fail "$what: left $(ls -A "$work/out" | tr '\n' ' ')"
                fi
            elif [ "$want" -eq 3 ]; then
                left=$(grep -cv '^byte .*\(numbering\|date goes back\|record number\)' "$work/check.lines")
                expect_left_out "$what" "$left"
                if [ $cmd = report ]; then
                    grep -q "<p id=\"left-out\">[^<]*$left" "$work/out/${out#@w/}" ||
                        fail "$what: the page does not say $left parts were left out"
                fi
                if [ $cmd = plot ]; then
                    grep -Eq ">$left (rows? could not be read|строк[аи]? не прочитан)" "$work/out/${out#@w/}" ||
                        fail "$what: the chart does not say $left rows were left out"
                fi
            else
                [ $cmd = repair ] || [ ! -s "$work/stderr" ] || fail "$what: stderr not empty: $(head -c 300 "$work/stderr")"
                if [ $cmd = report ]; then
                    grep -q 'id="left-out"' "$work/out/${out#@w/}" && fail "$what: the page tells of parts left out"
                fi
            fi
        done
    done
done
# A table that ends before the footer is told before csv writes a line to
# standard output, also where that first "</table>" straddles the seam of
# the first 1 MiB block the file is searched in. Long descriptions make
# every CSV line long, so more than a block of CSV comes before it.
python3 - "$fixtures/sound_en.html" "$work/in/seam.html" <<'EOF'
import sys
en = open(sys.argv[1], "rb").read().replace(b"<p>", b"<p>" + b"x" * 2000)
start = en.index(b"<tr align = center>")
head, rows, footer = en[:start], en[start:-22], en[-22:]
body = head + rows * ((1048573 - len(head)) // len(rows))
body += b"\n" * (1048573 - len(body))
open(sys.argv[2], "wb").write(body + footer + rows + footer)
EOF
for piped in 1 0; do
    run diary csv @i/seam.html
    [ "$rc" -eq 1 ] || fail "csv seam.html (piped $piped): exit code $rc, expected 1"
    [ -s "$work/stdout.raw" ] && fail "csv seam.html (piped $piped): wrote $(wc -c <"$work/stdout.raw") bytes to stdout"
    grep -q ': byte 1048595: text after the footer' "$work/stderr" ||
        fail "csv seam.html (piped $piped): $(head -c 300 "$work/stderr")"
done

# The Russian report says it in Russian.
run diary report @i/one_bad_ru.html -o @w/ru.html
grep -q '<p id="left-out">Частей дневника[^<]*: 1<' "$work/out/ru.html" || fail "report one_bad_ru: no Russian left-out line"

# Onto the diary itself, under its own name or another (a hard link): bad
# usage in every subcommand that writes, and the diary as it was.
cp "$fixtures/sound_en.html" "$work/in/self.html"
[ "$mode" = native ] && ln "$work/in/self.html" "$work/in/self_link.html"
for cmd in csv plot report repair; do
    for o in @i/self.html $([ "$mode" = native ] && echo @i/self_link.html); do
        run diary $cmd @i/self.html -o "$o"
        [ "$rc" -eq 2 ] || fail "$cmd onto its input ($o): exit code $rc, expected 2"
        [ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "$cmd onto its input ($o): not one line: $(cat "$work/stderr")"
    done
done
cmp -s "$work/in/self.html" "$fixtures/sound_en.html" || fail "outputs onto the input: the diary changed"

if [ $failures -ne 0 ]; then
    echo "$failures failures"
    exit 1
fi
echo "every subcommand gave the one verdict on every fixture ($mode)"
