"""dosilink-cli on diaries dosilink.exe itself recorded through the window
against the virtual instrument, in English and in Russian: csv gives one line
per row with the cells the file holds (read here on their own from the HTML),
check calls the diary sound, and plot and report make their files. The
Windows build runs under Wine in the program's own prefix; the native build,
when there is one, must print the same CSV."""
import csv
import html
import io
import os
import re
import shutil
import subprocess

from bench import scenario

CAPTION = "SIMULATOR , number 4321 , produced 15/03/21 , firmware 2.05"
CAPTION_RU = "СИМУЛЯТОР , номер 4321 , изготовлен 15/03/21 , версия ПО 2.05"
IDENTITY = dict(serial=4321, firmware="2.05", produced="21,3,15")
MODES = {"Scan": "Scan", "Поиск": "Scan", "Gamma": "Gamma", "Гамма": "Gamma", "Dose": "Dose",
         "Доза": "Dose", "Alpha": "Alpha", "Альфа": "Alpha", "Beta": "Beta", "Бета": "Beta"}
ROW = re.compile(rb'<tr (align = center|style="color: #FF0000")>(.*?)</tr>')
CELL = re.compile(rb"<td>(.*?)</td>")


def html_rows(data):
    """The record rows of a diary as the CSV should give them, read with
    nothing but regular expressions."""
    out = []
    for opener, inner in ROW.findall(data):
        cells = [html.unescape(c.decode("cp1251")) for c in CELL.findall(inner)]
        day, month, year = cells[1].split(".")
        row = dict(number=cells[0], time="%s-%s-%sT%s" % (year, month, day, cells[2]),
                   over_threshold="1" if opener.startswith(b"style") else "0",
                   mode="", value="", unit="", dose_minutes="", stat_error=cells[-1].strip())
        if len(cells) == 7:
            row["mode"] = MODES[cells[3]]
            value = cells[4].strip()
            if row["mode"] == "Dose":
                value, minutes = value.rstrip(")").split("(")
                row["dose_minutes"] = minutes.split(" ")[0]
            row["value"] = value
            row["unit"] = cells[5]
        out.append(row)
    return out


def cli(b, *args):
    """dosilink-cli.exe in the program's prefix: (exit code, stdout, stderr)."""
    exe = os.path.join(os.path.dirname(b.args.exe), "dosilink-cli.exe")
    shutil.copy(exe, os.path.join(b.bin, "dosilink-cli.exe"))
    r = subprocess.run(["wine", "C:\\bin\\dosilink-cli.exe"] + list(args), env=b.env, cwd=b.work,
                       capture_output=True, timeout=120)
    b.note("dosilink-cli.exe %s -> %d %s" % (" ".join(args), r.returncode, r.stderr.decode("utf-8", "replace")[:300]))
    return r.returncode, r.stdout, r.stderr


def native_cli():
    here = os.path.dirname(os.path.abspath(__file__))
    for build in (os.environ.get("DOSILINK_NATIVE_BUILD"), os.path.join(here, "..", "..", "build", "native")):
        if build and os.path.exists(os.path.join(build, "dosilink-cli")):
            return os.path.join(build, "dosilink-cli")
    return None


def record_everything(b, name):
    """Gamma under and over its threshold (a red row), then one row in each
    other mode; the window is closed so the diary is complete."""
    b.wait_main()
    b.click(1036)
    b.set("d", "0.01")
    b.click(40004)
    b.wait_box(5, "Open")
    b.open_file("C:\\work\\" + name)
    prompt = b.wait(lambda: [x for x in b.boxes() if not x["owner_is_main"]], 5, "the creation prompt")
    b.expect("create" in prompt[0]["text"], "creation prompt")
    b.answer(6)
    b.wait_text(40005, "C:\\work\\" + name)
    b.click(1022)
    b.wait_text(40006, "1")
    b.set("d", "5000")                 # over the threshold: a red row
    b.wait_text(40006, "2")
    b.set("d", "0.01")
    b.wait_text(40006, "3")
    for mode in (2, 0, 3, 4):
        b.set("S", mode)
        b.wait_polls(3)
        before = int(b.text(40006))
        b.click(1022)
        b.wait(lambda: int(b.text(40006)) > before, 5, "a record in mode %d" % mode)
    b.close()
    b.expect_eq(b.exit_code(), 0, "exit code")
    with open(os.path.join(b.work, name), "rb") as f:
        return f.read()


def convert_and_check(b, name, caption):
    data = record_everything(b, name)
    want = html_rows(data)
    b.expect(len(want) >= 7, "rows recorded: %d" % len(want))
    b.expect_eq({r["mode"] for r in want}, {"Scan", "Gamma", "Dose", "Alpha", "Beta"}, "modes recorded")
    b.expect("1" in [r["over_threshold"] for r in want], "a red row recorded")

    rc, out, err = cli(b, "diary", "csv", "C:\\work\\" + name)
    b.expect_eq(rc, 0, "csv exit code")
    b.expect_eq(err, b"", "csv stderr")
    lines = list(csv.DictReader(io.StringIO(out.decode("utf-8"), newline="")))
    b.expect_eq(len(lines), len(want), "CSV lines")
    for got, row in zip(lines, want):
        for key, value in row.items():
            b.expect_eq(got[key], value, "row %s %s" % (row["number"], key))
        b.expect_eq(got["instrument"], caption, "row %s instrument" % row["number"])
        if row["mode"] == "Gamma":
            factor = {"µSv/h": 1, "мкЗв/ч": 1, "mSv/h": 1e3, "мЗв/ч": 1e3, "Sv/h": 1e6, "Зв/ч": 1e6}[row["unit"]]
            b.expect(abs(float(got["normalized_value"]) - float(row["value"]) * factor) < 1e-6 * factor,
                     "row %s normalized %s" % (row["number"], got["normalized_value"]))
            b.expect_eq(got["normalized_unit"], "µSv/h", "Gamma's fixed unit")
    gamma = [l for l in lines if l["mode"] == "Gamma"]
    b.expect_eq([l["over_threshold"] for l in gamma[:3]], ["0", "1", "0"], "Gamma rows under, over, under")
    b.expect_eq(float(gamma[1]["normalized_value"]), 5000.0, "5000 µSv/h written as 5.00 mSv/h")

    native = native_cli()
    if native:
        r = subprocess.run([native, "diary", "csv", os.path.join(b.work, name)], capture_output=True)
        b.expect_eq(r.returncode, 0, "native csv exit code")
        b.expect_eq(r.stdout, out, "native and Windows CSV")

    rc, out, err = cli(b, "diary", "check", "C:\\work\\" + name)
    b.expect_eq(rc, 0, "check exit code")
    b.expect_eq(out.decode("utf-8").strip(), "sound: %d records; the program accepts the file" % len(want), "check")

    rc, out, err = cli(b, "diary", "plot", "C:\\work\\" + name, "-o", "C:\\work\\chart.svg")
    b.expect_eq(rc, 0, "plot exit code")
    with open(os.path.join(b.work, "chart.svg"), "rb") as f:
        b.expect(b"<svg" in f.read(), "plot wrote an SVG")
    rc, out, err = cli(b, "diary", "report", "C:\\work\\" + name, "-o", "C:\\work\\report.html")
    b.expect_eq(rc, 0, "report exit code")
    with open(os.path.join(b.work, "report.html"), "rb") as f:
        b.expect(b"<svg" in f.read(), "report holds the chart")


@scenario(language=1, mode=1, timeout=180, **IDENTITY)
def cli_diary_english(b):
    convert_and_check(b, "english.html", CAPTION)


@scenario(language=0, mode=1, timeout=180, **IDENTITY)
def cli_diary_russian(b):
    convert_and_check(b, "russian.html", CAPTION_RU)
