"""Operator actions on the instrument's controls: what each control sends, and
that the window changes only when the instrument reports the new state."""
from bench import scenario
from _actions_support import nothing_sent, select_quietly, sent

EXIT = 1031


@scenario(language=1, mode=1)
def mode_list(b):
    b.wait_main()
    b.set("S", 1)                      # the instrument goes on reporting Gamma
    b.wait_polls(1)
    since = len(b.log())
    b.select(1009, 3)                  # Alpha
    b.expect_eq(sent(b, since, 1), ["S3"], "commands")
    b.wait_polls(2)
    # Nothing on screen follows the choice until the instrument reports it.
    b.expect_eq((b.text(1014), b.text(1114)), ("uSv/h", " "), "unit labels while Gamma is reported")
    b.expect_eq(b.text(1999), "%0.2f" % float(b.inst_status()["C"]), "threshold edit while Gamma")
    b.expect(b.visible(1011) and b.visible(1033) and not b.visible(1015), "mode row buttons")
    b.unset("S")                       # now it reports Alpha
    b.wait_text(1114, "2")
    b.expect_eq(b.text(1014), "1/min•cm", "unit label in Alpha")
    b.expect_eq(b.cursel(1009), 3, "selected mode")
    b.expect_eq(b.text(1999), "%0.2f" % float(b.inst_status()["A"]), "threshold edit in Alpha")
    # Other notifications of the list send nothing.
    since = len(b.log())
    for code in (2, 3, 4, 7, 8):       # CBN_DBLCLK, focus and drop-down notifications: ignored
        b.command(1009, code)
    nothing_sent(b, since)


@scenario(language=1, mode=0)
def reset_resends(b):
    b.wait_main()
    since = len(b.log())
    b.click(1033)
    b.expect_eq(sent(b, since, 1), ["S0"], "Reset in Scan")
    select_quietly(b, 1009, 1)         # the list now shows Gamma, nothing sent yet
    since = len(b.log())
    b.click(1033)
    b.expect_eq(sent(b, since, 1), ["S1"], "Reset with Gamma selected")


@scenario(device_type=5, language=1, mode=0)
def reset_no_selection(b):
    b.wait_main()
    b.set("S", 3)                      # Alpha, which the three-item list does not hold
    b.wait(lambda: b.cursel(1009) == -1, 5, "the mode list to lose its selection")
    since = len(b.log())
    b.click(1033)
    nothing_sent(b, since, 3)
    b.expect(b.running(), "the program ended")


@scenario(language=1, mode=0)
def sub_background(b):
    b.wait_main()
    b.set("c", "12.5")
    b.set("s", "0")
    b.wait_polls(2)
    b.expect_eq(b.check(1011), 0, "Sub background before")
    since = len(b.log())
    b.click(1011)
    b.expect_eq(sent(b, since, 1), ["P12.50000"], "background on")
    b.unset("s")                       # the instrument now reports its background
    b.wait(lambda: b.check(1011) == 1, 5, "the box to follow the instrument")
    since = len(b.log())
    b.click(1011)
    b.expect_eq(sent(b, since, 1), ["P0"], "background off")
    b.wait(lambda: b.check(1011) == 0, 5, "the box to follow the instrument")


@scenario(language=1, mode=0)
def background_box_follows(b):
    b.wait_main()
    b.set("s", "0")                    # the instrument keeps reporting no background
    b.set("c", "3")
    b.wait_polls(1)
    since = len(b.log())
    b.click(1011)
    b.expect_eq(sent(b, since, 1), ["P3.00000"], "background on")
    b.wait_polls(2)
    b.expect_eq(b.check(1011), 0, "the box shows the instrument's state again")


def clear_dose(b, language):
    texts = {0: ("Подтверждение", "Сбросить дозу ?"), 1: ("Confirm", "Clear dose ?")}[language]
    b.wait_main()
    b.expect(b.visible(1015), "Clear dose shown in Dose mode")
    since = len(b.log())
    b.click(1015)
    box = b.wait_box(5)
    b.expect_eq([(x["caption"], x["text"], x["owner_is_main"]) for x in b.boxes()],
                [(texts[0], texts[1], True)], "the confirmation")
    b.expect_eq(box["style"] & 0xF, 4, "Yes and No buttons (MB_YESNO)")
    b.answer(7)                        # No
    b.wait_idle()
    nothing_sent(b, since)
    b.click(1015)
    b.wait_box(5)
    b.answer(6)                        # Yes
    b.wait_idle()
    b.expect_eq(sent(b, since, 1), ["d"], "commands after Yes")


@scenario(codepages=(1251, 1252), language=1, mode=2)
def clear_dose_box(b):
    clear_dose(b, 1)


@scenario(codepages=(1251, 1252), language=0, mode=2)
def clear_dose_ru(b):
    clear_dose(b, 0)


@scenario(codepages=(1251, 1252), language=1)
def language_buttons(b):
    b.wait_main()
    b.set("Q", 1)                      # keeps reporting English for a while
    b.wait_polls(1)
    since = len(b.log())
    b.click(1028)
    b.expect_eq(sent(b, since, 1), ["Q0"], "Рус")
    b.wait_polls(2)
    b.expect_eq(b.text(EXIT), "Exit", "texts before the instrument reports Russian")
    b.unset("Q")
    b.wait_text(EXIT, "Выход")
    b.expect_eq(b.text(1008), "Измерение", "frame label in Russian")
    b.expect_eq((b.check(1028), b.check(1029)), (1, 0), "language buttons")
    since = len(b.log())
    b.click(1029)
    b.expect_eq(sent(b, since, 1), ["Q1"], "Eng")
    b.wait_text(EXIT, "Exit")
    b.expect_eq((b.check(1028), b.check(1029)), (0, 1), "language buttons")


@scenario(language=1)
def device_diary(b):
    b.wait_main()
    b.click(1036)
    since = len(b.log())
    b.select(5002, 2)
    b.expect_eq(sent(b, since, 1), ["R2"], "period list")
    b.wait(lambda: b.cursel(5002) == 2, 5, "the list to follow the instrument")
    since = len(b.log())
    for code in (3, 4, 7, 8, 9):       # focus, edit and drop-down notifications: ignored
        b.command(5002, code)
    nothing_sent(b, since)
    since = len(b.log())
    count = int(b.text(5004))
    b.click(5006)
    b.expect_eq(sent(b, since, 1), ["V"], "Write")
    b.wait_text(5004, str(count + 1))
    since = len(b.log())
    b.click(5005)
    b.wait_box(5)
    b.expect_eq([(x["caption"], x["text"]) for x in b.boxes()], [("Confirm", "Clear diary ?")], "confirmation")
    b.answer(7)
    b.wait_idle()
    nothing_sent(b, since)
    b.click(5005)
    b.wait_box(5)
    b.answer(6)
    b.wait_idle()
    b.expect_eq(sent(b, since, 1), ["e"], "Clear after Yes")
    b.wait_text(5004, "0")


@scenario(codepages=(1251, 1252), language=0)
def device_diary_ru(b):
    b.wait_main()
    b.click(1036)
    since = len(b.log())
    b.click(5005)
    b.wait_box(5)
    b.expect_eq([(x["caption"], x["text"]) for x in b.boxes()],
                [("Подтверждение", "Очистить журнал ?")], "confirmation")
    b.answer(6)
    b.wait_idle()
    b.expect_eq(sent(b, since, 1), ["e"], "Clear after Yes")


@scenario(language=1)
def failed_send(b):
    b.wait_main()
    b.wait_polls(1)
    b.unplug()
    b.click(1029)                      # Eng: its command cannot be delivered
    box = b.wait_box(5)
    b.expect_eq([(x["caption"], x["text"]) for x in b.boxes()], [("Error", "No connected device")], "the box")
    b.answer(1)
    b.expect_eq(b.exit_code(), 0, "exit code")
    b.expect(not any(c in ("Z", "l0", "a", "Q1") for c in b.log()), "exit or language commands: %r" % b.log())
    del box


@scenario(language=1)
def exit_button(b):
    b.wait_main()
    since = len(b.log())
    b.click(EXIT)
    b.expect_eq(b.exit_code(), 0, "exit code")
    b.expect_eq(b.commands(since), ["Z", "l0", "a"], "commands")


@scenario(language=1)
def escape_key(b):
    b.wait_main()
    since = len(b.log())
    b.key(EXIT, "escape")
    b.key(1999, "escape")
    b.wait_polls(2)
    b.expect(b.running() and b.visible("main"), "the window stays open")
    b.expect_eq(b.commands(since), [], "commands")
