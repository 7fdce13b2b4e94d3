"""The local diary through the window: the real open-file dialog, the record
count and path, Write, Clear with its confirmation, the record period, the
records on threshold crossings, refusals, Open, and the close of the window."""
import os
import subprocess

from bench import scenario
from _actions_support import clear_and_type, enter, sent

FOOTER = b"</table></body></html>"
NORMAL = b"<tr align = center>"
RED = b'<tr style="color: #FF0000">'
CAPTION = "SIMULATOR , number 4321 , produced 15/03/21 , firmware 2.05"
CAPTION_RU = "СИМУЛЯТОР , номер 4321 , изготовлен 15/03/21 , версия ПО 2.05"
IDENTITY = dict(serial=4321, firmware="2.05", produced="21,3,15")


def diary_bytes(b, name):
    with open(os.path.join(b.work, name), "rb") as f:
        return f.read()


def rows(data):
    """Record-row openers in file order: 'n' normal, 'r' red."""
    out, i = [], 0
    while True:
        n, r = data.find(NORMAL, i), data.find(RED, i)
        if n < 0 and r < 0:
            return "".join(out)
        if r < 0 or (0 <= n < r):
            out.append("n")
            i = n + 1
        else:
            out.append("r")
            i = r + 1


def expect_fresh_diary(b, data, caption, language):
    column = "<td>Date</td>" if language else "<td>Дата</td>"
    b.expect(data.startswith(b"<!DOCTYPE html>"), "header block at the start")
    b.expect(column.encode("cp1251") in data, "column row in the instrument's language")
    b.expect_eq(data.count(b"<p>"), 1, "description rows")
    b.expect(("<p>%s</p>" % caption).encode("cp1251") in data, "the description row holds the caption")
    b.expect_eq(rows(data), "", "record rows")
    b.expect(data.endswith(FOOTER), "the file ends with the footer")


def choose(b, name, create=True, refused=False):
    """Chooses C:\\work\\name through the open-file dialog (confirming creation).
    With refused, returns once the open-file dialog has gone: the program's
    refusal box may follow at once, so the dialog is never idle in between."""
    b.click(40004)
    b.wait_box(5, "Open")
    b.open_file("C:\\work\\" + name)
    if create:
        prompt = b.wait(lambda: [x for x in b.boxes() if not x["owner_is_main"]], 5, "the creation prompt")
        b.expect("create" in prompt[0]["text"], "creation prompt: %r" % prompt[0]["text"])
        b.answer(6)
    if refused:
        b.wait(lambda: not [x for x in b.boxes() if x["caption"] == "Open"], 5, "the open-file dialog to go")
    else:
        b.wait_idle()


def choose_ok(b, name):
    """choose, then waits until the program shows the diary as open."""
    choose(b, name)
    b.wait_text(40005, "C:\\work\\" + name)


def expect_records(b, count):
    b.wait_text(40006, str(count))


@scenario(language=1, **IDENTITY)
def diary_new_file(b):
    b.wait_main()
    b.click(1036)
    b.expect(not any(b.enabled(i) for i in (1021, 1022, 40007)), "Clear, Write, Open disabled at start")
    choose(b, "local")                 # typed without extension
    b.wait_text(40005, "C:\\work\\local.html")
    b.expect_eq(b.text(40006), "0", "Records")
    b.expect(all(b.enabled(i) for i in (1021, 1022, 40007)), "Clear, Write, Open enabled")
    expect_fresh_diary(b, diary_bytes(b, "local.html"), CAPTION, 1)

    b.click(1022)                      # Write
    expect_records(b, 1)
    data = diary_bytes(b, "local.html")
    b.expect_eq(rows(data), "n", "rows after Write")
    b.expect(b"<td>1</td>" in data and data.endswith(FOOTER), "row 1 before the footer")

    b.click(1021)                      # Clear, answered No
    b.wait_box(5)
    b.expect_eq([(x["caption"], x["text"]) for x in b.boxes()], [("Confirm", "Clear diary ?")], "confirmation")
    b.answer(7)
    b.wait_idle()
    b.expect_eq(diary_bytes(b, "local.html"), data, "the diary after No")
    b.expect_eq(b.text(40006), "1", "Records after No")

    b.click(1021)                      # Clear, answered Yes
    b.wait_box(5)
    b.answer(6)
    b.wait_idle()
    expect_records(b, 0)
    expect_fresh_diary(b, diary_bytes(b, "local.html"), CAPTION, 1)
    b.click(1022)
    expect_records(b, 1)
    b.expect(b"<td>1</td>" in diary_bytes(b, "local.html"), "numbering starts at 1 again")

    since = len(b.log())
    b.close()                          # the close box: the diary is closed first
    b.expect_eq(b.exit_code(), 0, "exit code")
    b.expect_eq(b.commands(since), ["Z", "l0", "a"], "exit commands")
    data = diary_bytes(b, "local.html")
    b.expect_eq(rows(data), "n", "rows after closing")
    b.expect(data.endswith(FOOTER), "a valid diary after closing")


@scenario(codepages=(1251, 1252), language=0, **IDENTITY)
def diary_russian(b):
    b.wait_main()
    b.click(1036)
    choose_ok(b, "journal.html")
    expect_fresh_diary(b, diary_bytes(b, "journal.html"), CAPTION_RU, 0)
    b.click(1022)
    expect_records(b, 1)
    b.click(1021)
    b.wait_box(5)
    b.expect_eq([(x["caption"], x["text"]) for x in b.boxes()],
                [("Подтверждение", "Очистить журнал ?")], "confirmation")
    b.answer(6)
    b.wait_idle()
    expect_records(b, 0)
    expect_fresh_diary(b, diary_bytes(b, "journal.html"), CAPTION_RU, 0)


@scenario(codepages=(1251, 1252), language=0, **IDENTITY)
def diary_cyrillic_name(b):
    # The diary's file calls take ANSI names: under code page 1251 a Cyrillic
    # name is fine; under 1252 it cannot be spelt, and the choice is refused
    # rather than opening some other name.
    b.wait_main()
    b.click(1036)
    if b.codepage == 1251:
        choose_ok(b, "журнал.html")
        expect_fresh_diary(b, diary_bytes(b, "журнал.html"), CAPTION_RU, 0)
    else:
        choose(b, "журнал.html", refused=True)
        box = b.wait(lambda: [x for x in b.boxes() if x["owner_is_main"] and x["caption"] != "Open"], 5,
                     "the refusal message")
        b.expect_eq(box[0]["text"], "Не удаётся открыть файл", "refusal text")
        b.answer(1)
        b.wait_idle()
        b.expect_eq(os.listdir(b.work), [], "files made")
        b.expect_eq(b.text(40005), "", "path box")


@scenario(language=1, **IDENTITY)
def diary_period(b):
    b.wait_main()
    b.click(1036)
    choose_ok(b, "period.html")
    b.expect(not b.enabled(40001), "period edit disabled while the box is clear")
    b.click(40002)                     # ticked: one record at once (period 60)
    b.wait(lambda: b.enabled(40001), 5, "the period edit to be enabled")
    expect_records(b, 1)
    clear_and_type(b, 40001, "2")
    enter(b, 40001)                    # leaving the edit reloads the wait: next record in 2 s
    expect_records(b, 2)
    expect_records(b, 3)
    b.expect_eq(rows(diary_bytes(b, "period.html")), "nnn", "rows")
    b.click(40002)                     # cleared: the running wait ends, then nothing more
    b.wait(lambda: not b.enabled(40001), 5, "the period edit to be disabled")
    b.wait_polls(6)                    # about four seconds
    final = b.text(40006)
    b.expect(final in ("3", "4"), "records after clearing the box: %s" % final)
    b.wait_polls(5)
    b.expect_eq(b.text(40006), final, "records keep still")


@scenario(language=1, **IDENTITY)
def diary_period_two(b):
    b.wait_main()
    b.click(1036)
    b.settext(40001, "2")              # typed before ticking the box
    choose_ok(b, "two.html")
    b.click(40002)
    expect_records(b, 1)               # at once
    expect_records(b, 2)               # then one about every two seconds
    expect_records(b, 3)
    b.expect_eq(rows(diary_bytes(b, "two.html")), "nnn", "rows")
    data = diary_bytes(b, "two.html")
    b.expect(all(("<td>%d</td>" % n).encode() in data for n in (1, 2, 3)), "rows numbered 1 to 3")


@scenario(language=1, **IDENTITY)
def diary_period_zero(b):
    b.wait_main()
    b.click(1036)
    b.settext(40001, "abc")            # not a number: no periodic records
    choose_ok(b, "zero.html")
    b.click(40002)
    b.wait(lambda: b.enabled(40001), 5, "the period edit to be enabled")
    b.wait_polls(4)
    b.expect_eq(b.text(40006), "0", "records with period abc")
    clear_and_type(b, 40001, "0")
    enter(b, 40001)
    b.wait_polls(4)
    b.expect_eq(b.text(40006), "0", "records with period 0")
    b.expect_eq(rows(diary_bytes(b, "zero.html")), "", "rows")


@scenario(language=1, mode=1, **IDENTITY)
def diary_crossings(b):
    b.wait_main()
    b.click(1036)
    b.set("d", "0.01")                 # well under the Gamma threshold
    choose_ok(b, "cross.html")
    b.wait_polls(2)
    b.expect_eq(b.text(40006), "0", "no record while the reading stays under")
    b.set("d", "5000")                 # over any Gamma threshold
    expect_records(b, 1)
    b.set("d", "0.01")                 # and back below it
    expect_records(b, 2)
    b.expect_eq(rows(diary_bytes(b, "cross.html")), "rn", "a red row, then a normal one")


@scenario(language=1, mode=1, **IDENTITY)
def diary_crossing_before_choice(b):
    b.wait_main()
    b.click(1036)
    b.set("d", "0.01")
    b.wait_polls(2)
    b.set("d", "5000")                 # crosses while no diary is open: the event waits
    b.wait_polls(3)
    choose_ok(b, "late.html")
    expect_records(b, 1)
    b.wait_polls(3)
    b.expect_eq(rows(diary_bytes(b, "late.html")), "r", "one record for the crossing")


@scenario(language=1, **IDENTITY)
def diary_refusal(b):
    b.wait_main()
    b.click(1036)
    path = os.path.join(b.work, "notes.html")
    with open(path, "wb") as f:
        f.write(b"<html><body>my own notes</body></html>\n")
    choose(b, "notes.html", create=False, refused=True)
    # the refusal box comes after the open-file dialog has gone
    box = b.wait(lambda: [x for x in b.boxes() if x["owner_is_main"] and x["caption"] != "Open"], 5,
                 "the refusal message")
    b.expect_eq(box[0]["text"], "Not a diary file", "refusal text")
    b.answer(1)
    b.wait_idle()
    with open(path, "rb") as f:
        b.expect_eq(f.read(), b"<html><body>my own notes</body></html>\n", "the file after the refusal")
    b.expect_eq((b.text(40005), b.text(40006)), ("", ""), "path and Records")
    b.expect(not any(b.enabled(i) for i in (1021, 1022, 40007)), "Clear, Write, Open stay disabled")


@scenario(codepages=(1251, 1252), language=0)
def diary_open_none(b):
    b.wait_main()
    b.click(1036)
    b.command(40007)                   # Open (disabled until a diary is chosen) with none chosen
    b.wait_box(5)
    boxes = b.boxes()
    b.expect_eq([x["text"] for x in boxes], ["Не выбран файл журнала"], "message")
    b.expect_eq(boxes[0]["caption"], "Error", "the system's default caption")
    b.answer(1)
    b.wait_idle()


def register_html_viewer(b, copy_to):
    """Makes the prefix open .html files by copying them to copy_to (a
    Windows path), so the hand-off to the shell can be seen without a browser
    (the prefix's own association would start the host's browser)."""
    reg = os.path.join(b.work, "viewer.reg")   # no drive reaches the run folder
    command = 'C:\\\\windows\\\\system32\\\\cmd.exe /c copy \\"%1\\" ' + copy_to.replace("\\", "\\\\")
    with open(reg, "w", encoding="utf-16") as f:
        f.write("Windows Registry Editor Version 5.00\r\n\r\n"
                "[HKEY_CLASSES_ROOT\\.html]\r\n@=\"dosilinkview\"\r\n\r\n"
                "[HKEY_CLASSES_ROOT\\dosilinkview\\shell\\open\\command]\r\n@=\"%s\"\r\n" % command)
    subprocess.run(["wine", "regedit", "/S", "C:\\work\\viewer.reg"], env=b.env, cwd=b.work, check=True,
                   timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


@scenario(language=1, **IDENTITY)
def diary_open_viewer(b):
    b.wait_main()
    register_html_viewer(b, "C:\\work\\viewed.txt")
    b.click(1036)
    choose_ok(b, "shown.html")
    b.click(1022)
    expect_records(b, 1)
    b.click(40007)
    viewed = os.path.join(b.work, "viewed.txt")
    b.wait(lambda: os.path.exists(viewed) and os.path.getsize(viewed) > 0, 20, "the viewer to get the diary")
    with open(viewed, "rb") as f:
        b.expect_eq(f.read(), diary_bytes(b, "shown.html"), "what the viewer was given")
    b.expect(b.running(), "the program goes on")


def popup(b, pred, what, timeout=10):
    return b.wait(lambda: [x for x in b.boxes() if pred(x)], timeout, what)[0]


@scenario(language=1, **IDENTITY)
def diary_choice_after_the_end(b):
    # The instrument is lost while the open-file dialog is open: the
    # lost-device message comes over it, and a file chosen after that is
    # neither made nor written.
    b.wait_main()
    b.click(1036)
    b.wait_polls(2)
    b.click(40004)
    b.wait_box(5, "Open")
    b.unplug()
    lost = popup(b, lambda x: x["text"] == "No connected device", "the lost-device message")
    b.click(lost["hwnd"] + ":1")
    b.wait(lambda: not [x for x in b.boxes() if x["text"] == "No connected device"], 5, "the message to go")
    b.open_file("C:\\work\\late.html")
    prompt = popup(b, lambda x: not x["owner_is_main"] and "create" in x["text"], "the creation prompt")
    b.click(prompt["hwnd"] + ":6")
    b.expect_eq(b.exit_code(), 0, "exit code")
    b.expect_eq(os.listdir(b.work), [], "files made after the end")
    b.expect_eq(b.commands(), [], "commands other than status requests")


@scenario(language=1, **IDENTITY)
def diary_refusal_without_the_previous(b):
    # A choice that cannot be opened makes the program let go of the open
    # diary and try again; the previous diary has been moved away meanwhile,
    # so it cannot be taken back: the window then shows no diary at all.
    b.wait_main()
    b.click(1036)
    choose_ok(b, "first.html")
    b.click(1022)
    expect_records(b, 1)
    first = os.path.join(b.work, "first.html")
    kept = diary_bytes(b, "first.html")
    # A name the dialog offers to make, but whose making fails.
    os.symlink("/nonexistent-dosilink-folder/x.html", os.path.join(b.work, "broken.html"))
    b.click(40004)
    b.wait_box(5, "Open")
    os.rename(first, first + ".moved")
    b.open_file("C:\\work\\broken.html")
    refusal = lambda x: x["owner_is_main"] and x["caption"] != "Open" and x["text"]
    box = popup(b, lambda x: (not x["owner_is_main"] and "create" in x["text"]) or refusal(x),
                "the creation prompt or the refusal")
    if not box["owner_is_main"]:
        b.click(box["hwnd"] + ":6")
        box = popup(b, refusal, "the refusal message")
    b.expect_eq(box["text"], "Cannot open the file", "refusal text")
    state = lambda: (b.text(40005), b.text(40006), [b.enabled(i) for i in (1021, 1022, 40007)])
    b.expect_eq(state(), ("", "", [False, False, False]), "path, Records, Clear/Write/Open under the refusal")
    b.answer(1)
    b.wait_idle()
    b.expect_eq(state(), ("", "", [False, False, False]), "path, Records, Clear/Write/Open after it")
    b.expect(not os.path.lexists(first), "nothing made at the old diary's name")
    with open(first + ".moved", "rb") as f:
        b.expect_eq(f.read(), kept, "the moved diary")
    b.command(1022)                    # Write, disabled: still nothing to write to
    b.wait_idle()
    b.expect(not os.path.lexists(first), "nothing written")
    b.expect(b.running(), "the program goes on")
