"""The main window against the virtual instrument: texts, geometry, refresh, panel, end."""
import time

from bench import scenario

# Control id -> (Russian, English), as relabelled at every language change.
LABELS = {
    40000: ("Время", "Time"),
    1037: ("Синхр. с ПК", "Sync with PC"),
    1008: ("Измерение", "Measure"),
    1015: ("Сбросить дозу", "Clear dose"),
    1011: ("Вычитать фон", "Sub background"),
    1012: ("Порог", "Threshold"),
    1016: ("Локальный журнал", "Local diary"),
    40002: ("Период записей", "Record period"),
    1021: ("Очистить", "Clear"),
    1022: ("Записать", "Write"),
    40004: ("Выбрать", "Choose"),
    40007: ("Открыть", "Open"),
    40008: ("Записей:", "Records:"),
    40009: ("Путь к журналу", "Path"),
    5000: ("Приборный журнал", "Device diary"),
    5001: ("Период записей", "Record period"),
    5003: ("Записей:", "Records:"),
    5005: ("Очистить", "Clear"),
    5006: ("Записать", "Write"),
    1023: ("Язык", "Language"),
    1028: ("Рус", "Рус"),
    1029: ("Eng", "Eng"),
    1031: ("Выход", "Exit"),
    1033: ("Сброс", "Reset"),
    40011: ("Время измерения", "Measure time"),
    1036: ("Журнал", "Diary"),
    40003: ("сек", "sec"),
}
MODES = (["Поиск", "Гамма", "Доза", "Альфа", "Бета"], ["Scan", "Gamma", "Dose", "Alpha", "Beta"])
PERIODS = (["Выкл", "1 мин", "5 мин", "30 мин"], ["Off", "1 min", "5 min", "30 min"])
# mode -> (1014, 1114) per language
UNITS = {
    0: (("1/сек", " "), ("1/sec", " ")),
    1: (("мкЗв/ч", " "), ("uSv/h", " ")),
    2: (("мкЗв", " "), ("uSv", " ")),
    3: (("1/мин•см", "2"), ("1/min•cm", "2")),
    4: (("1/мин•см", "2"), ("1/min•cm", "2")),
}
IDENTITY = dict(serial=4321, firmware="2.05", produced="21,3,15")
CAPTIONS = ("СИМУЛЯТОР , номер 4321 , изготовлен 15/03/21 , версия ПО 2.05",
            "SIMULATOR , number 4321 , produced 15/03/21 , firmware 2.05")


def labels_of(b):
    return {i: b.text(i) for i in LABELS}


def expect_language(b, lang):
    b.expect_eq(b.text("main"), CAPTIONS[lang], "caption")
    b.expect_eq(labels_of(b), {i: t[lang] for i, t in LABELS.items()}, "labels")
    b.expect_eq(b.items(1009), MODES[lang], "mode list")
    b.expect_eq(b.items(5002), PERIODS[lang], "device diary period list")
    b.expect_eq((b.check(1028), b.check(1029)) if lang == 0 else b.check(1029), (1, 0) if lang == 0 else 1,
                "language buttons")


def expect_mode(b, mode, lang):
    b.expect_eq(b.cursel(1009), mode, "selected mode")
    dose = mode == 2
    b.expect_eq((b.visible(1011), b.visible(1033), b.visible(1015)), (not dose, not dose, dose),
                "visible: Sub background, Reset, Clear dose")
    b.expect_eq((b.text(1014), b.text(1114)), UNITS[mode][lang], "unit labels")


def dialog_units(b):
    """Pixels per dialog unit, from the measurement frame 1008 (340 x 135 units)."""
    l, t, r, bottom = b.rect(1008)
    return (r - l) / 340.0, (bottom - t) / 135.0


def expect_sizes(b):
    """705 x 370 and 705 x 635 at two pixels per unit; otherwise the sizes follow the
    units the dialog really got: the template's 350 x 302 units plus the frame."""
    ux, uy = dialog_units(b)
    w, h = b.size()
    cl = b.client()
    frame_w, frame_h = w - (cl[2] - cl[0]), h - (cl[3] - cl[1])
    b.note("dialog units %.3f x %.3f px, window %d x %d, frame %d x %d" % (ux, uy, w, h, frame_w, frame_h))
    two = abs(ux - 2) < 0.01 and abs(uy - 2) < 0.01
    want_w = 705 if two else round(350 * ux) + frame_w
    want_expanded = 635 if two else round(302 * uy) + frame_h
    b.expect(abs(w - want_w) <= 1, "collapsed width %d, want %d" % (w, want_w))
    # collapsed: down to the horizontal rule (group box at y 167 units), not beyond it
    rule_top = b.rect("main")[1] + frame_h + round(167 * uy) if not two else None
    if two:
        b.expect_eq(h, 370, "collapsed height")
    else:
        rl, rt, rr, rb = b.rect(40000)   # the clock frame below the rule is cut off
        b.expect(b.rect("main")[3] <= rt + 2, "the collapsed window shows the clock row")
        b.expect(b.rect("main")[3] >= b.rect(1031)[3] and b.rect("main")[3] >= b.rect(1023)[3],
                 "the collapsed window cuts the Exit button or the language frame")
    corner = b.rect("main")[:2]
    b.screenshot("collapsed")
    b.click(1036)
    b.wait(lambda: b.size()[1] != h, 5, "the window to expand")
    w2, h2 = b.size()
    b.expect_eq(w2, w, "expanded width")
    b.expect(abs(h2 - want_expanded) <= 1, "expanded height %d, want %d" % (h2, want_expanded))
    b.expect(b.rect("main")[3] >= b.rect(1016)[3] and b.rect("main")[3] >= b.rect(5000)[3],
             "the expanded window cuts the diary frames")
    b.expect_eq(b.rect("main")[:2], corner, "top-left corner after expanding")
    b.screenshot("expanded")
    b.click(1036)
    b.wait(lambda: b.size()[1] == h, 5, "the window to collapse again")
    b.expect_eq(b.rect("main")[:2], corner, "top-left corner after collapsing")
    del rule_top


@scenario(codepages=(1251, 1252), language=0, **IDENTITY)
def connected_russian(b):
    b.wait_main()
    expect_language(b, 0)
    expect_mode(b, 0, 0)
    b.expect_eq(b.focused(), 1031, "focus")
    b.expect_eq(b.text(1999), "100.00", "threshold edit")
    expect_sizes(b)
    b.expect_eq(b.commands(), [], "commands other than status requests")


@scenario(codepages=(1251, 1252), language=1, mode=1, **IDENTITY)
def connected_english(b):
    b.wait_main()
    expect_language(b, 1)
    expect_mode(b, 1, 1)
    b.expect_eq(b.focused(), 1031, "focus")
    b.expect(b.enabled(5002) and b.enabled(5006), "device diary controls enabled")


def polls(b):
    return b.log().count("2")


def shows_at_next_refresh(b, key, value, cond, what):
    """Sets a status field and waits for cond; the window must show it at the
    refresh after the first poll that carried it: within two status requests
    (three when the set met a poll in flight)."""
    before = polls(b)
    b.set(key, value)
    b.wait(cond, 5, what)
    n = polls(b) - before
    b.expect(n <= 3, "%s took %d status requests" % (what, n))


@scenario(language=1, **IDENTITY)
def follows_the_instrument(b):
    b.wait_main()
    # language: everything switches at the next refresh
    shows_at_next_refresh(b, "Q", 0, lambda: b.text(1031) == "Выход", "the Russian labels")
    expect_language(b, 0)
    b.set("Q", 1)
    b.wait_text(1031, "Exit", 5)
    expect_language(b, 1)
    b.expect_eq(b.focused(), 1031, "focus after relabelling")
    # modes, with their buttons, units and thresholds
    thresholds = {0: ("p", "250.50"), 1: ("C", "12.75"), 2: ("D", "3.25"), 3: ("A", "40.00"), 4: ("B", "0.50")}
    for mode in (2, 3, 1, 4, 0):
        key, value = thresholds[mode]
        b.set(key, value)
        shows_at_next_refresh(b, "S", mode, lambda: b.cursel(1009) == mode and b.text(1999) == value,
                              "mode %d with its threshold" % mode)
        expect_mode(b, mode, 1)
    # a new threshold of the current mode shows without a mode change
    shows_at_next_refresh(b, "p", "77.5", lambda: b.text(1999) == "77.50", "the new Scan threshold")
    # units follow the language in the current mode
    b.set("S", 3)
    b.wait_text(1014, "1/min•cm", 5)
    b.set("Q", 0)
    b.wait_text(1014, "1/мин•см", 5)
    expect_mode(b, 3, 0)
    b.set("Q", 1)
    b.wait_text(1031, "Exit", 5)
    # the device diary's period and count
    for period, count in ((2, 17), (3, 18), (0, 0)):
        b.set("k", count)
        shows_at_next_refresh(b, "R", period, lambda: b.cursel(5002) == period and b.text(5004) == str(count),
                              "device diary period %d, count %d" % (period, count))
    # corrections: mode 7 shows as Dose, period 9 as Off
    b.set("S", 7)
    b.wait(lambda: b.cursel(1009) == 2, 5, "mode 7 shown as Dose")
    expect_mode(b, 2, 1)
    b.set("R", 2)
    b.wait(lambda: b.cursel(5002) == 2, 5, "period 2")
    b.set("R", 9)
    b.wait(lambda: b.cursel(5002) == 0, 5, "period 9 shown as Off")
    # the background subtraction state follows the instrument
    b.set("S", 0)
    b.set("s", "3.5")
    b.wait(lambda: b.check(1011) == 1, 5, "Sub background checked")
    b.set("s", "0")
    b.wait(lambda: b.check(1011) == 0, 5, "Sub background unchecked")
    b.expect_eq(b.commands(), [], "commands other than status requests")


@scenario(device_type=5, language=1, serial=77, firmware="3.1", produced="1,2,23")
def device_type_5(b):
    b.wait_main()
    b.expect_eq(b.text("main"), "Detection block VRX-550GE , number KR 77 , produced 23/02/01 , firmware 3.1",
                "caption")
    b.expect_eq(b.items(1009), ["Scan", "Gamma", "Dose"], "mode list")
    for i in range(5000, 5007):
        b.expect(not b.enabled(i), "control %d enabled" % i)
    # a mode the list does not hold leaves it without a selection
    b.set("S", 3)
    b.wait_text(1014, "1/min•cm", 5)
    b.expect_eq(b.cursel(1009), -1, "selection for mode 3")
    # still disabled after a language change
    b.set("Q", 0)
    b.wait_text(1031, "Выход", 5)
    b.expect_eq(b.items(1009), ["Поиск", "Гамма", "Доза"], "mode list in Russian")
    b.expect(not any(b.enabled(i) for i in range(5000, 5007)), "device diary frame enabled again")
    b.screenshot("type5")


@scenario(language=1, clock="26,12,22,9,5,30")
def clock_follows(b):
    b.wait_main()
    got = [b.text(i) for i in (1038, 1039, 1040, 1041, 1042)]
    b.expect(got[2:] == ["22", "12", "26"] and got[0] == "09" and got[1] in ("05", "06"),
             "clock edits at start: %s" % got)
    b.set("t", "13,45,10")
    b.set("u", "27,6,9")
    b.wait_text(1038, "13", 5)
    b.expect_eq([b.text(i) for i in (1038, 1039, 1040, 1041, 1042)], ["13", "45", "09", "06", "27"],
                "clock edits")
    b.set("t", "7,3,0")
    b.wait_text(1039, "03", 5)
    b.expect_eq(b.text(1038), "07", "hour")
    b.expect_eq(b.commands(), [], "commands other than status requests")


def panel_parts(b):
    """Where the panel draws, in the dialog's screenshot: the scale rows and the
    upper-right text, from the panel's client rectangle."""
    l, t, r, bottom = b.client_box(1010)
    width, height = r - l, bottom - t
    split_x, split_y = l + 2 * width // 3, t + 2 * height // 3
    scale_length = ((width - width // 15) // 100) * 100
    scale_left = l + (width - scale_length) // 2
    bar = (scale_left + 1, split_y + 1, scale_left + scale_length, split_y + height // 20 - 1)
    upper_right = (split_x, t, r, t + (split_y - t) // 3)
    return bar, upper_right


RED, GREEN, YELLOW, GREY = (255, 0, 0), (0, 255, 0), (255, 255, 0), (127, 127, 127)


def dark_pixels(img, box):
    n = 0
    for y in range(box[1], box[3]):
        for x in range(box[0], box[2]):
            if sum(img.pixel(x, y)) < 200:
                n += 1
    return n


@scenario(language=1, mode=0)
def bar_and_texts(b):
    b.wait_main()
    bar, upper_right = panel_parts(b)
    bar_area = (bar[2] - bar[0]) * (bar[3] - bar[1])
    # far over the threshold: the whole bar red
    b.set("p", "10")
    b.set("c", "500")
    b.wait_text(1999, "10.00", 5)
    b.wait_polls(2)
    img = b.screenshot("over-threshold")
    red = img.count(RED, bar)
    b.note("bar %s: %d of %d pixels red" % (bar, red, bar_area))
    b.expect(red >= 0.95 * bar_area, "the bar is not red over the threshold (%d of %d)" % (red, bar_area))
    b.expect(dark_pixels(img, upper_right) > 50, "no Disp. text drawn")
    # at 30 % of the threshold: a short green bar, no red
    b.set("c", "3")
    b.wait_polls(2)
    img = b.screenshot("under-threshold")
    green, red = img.count(GREEN, bar), img.count(RED, bar)
    b.note("bar: %d green, %d red" % (green, red))
    b.expect(red == 0 and 0.2 * bar_area <= green <= 0.4 * bar_area, "the bar at 30 %% (%d green, %d red)" %
             (green, red))
    disp = [img.pixel(x, y) for y in range(upper_right[1], upper_right[3]) for x in range(upper_right[0], upper_right[2])]
    # Dose mode: the accumulation time replaces Disp., and 1035 shows it
    b.set("S", 2)
    b.set("a", "3723.9")
    b.wait_text(1035, "01:02:03", 5)
    b.wait_polls(1)
    img = b.screenshot("dose-time")
    b.expect(dark_pixels(img, upper_right) > 50, "no Time text drawn")
    time_text = [img.pixel(x, y) for y in range(upper_right[1], upper_right[3]) for x in range(upper_right[0], upper_right[2])]
    b.expect(time_text != disp, "the upper-right text did not change from Disp. to Time")


@scenario(language=1)
def unplugged(b):
    b.wait_main()
    b.wait_polls(2)
    t0 = time.time()
    b.unplug()
    b.wait_box(5)
    b.note("the box came %.2f s after the unplug" % (time.time() - t0))
    boxes = b.boxes()
    b.expect_eq([(x["caption"], x["text"]) for x in boxes], [("Error", "No connected device")], "popups")
    # with the instrument back, nothing more is sent: no exit commands, no new scan
    b.plug()
    after = polls(b)
    b.answer(1)
    b.expect_eq(b.exit_code(), 0, "exit code")
    b.expect_eq(polls(b), after, "status requests after the failure")
    b.expect_eq(b.commands(), [], "commands other than status requests")


@scenario(language=1)
def short_status_file(b):
    # DATA.TXT of 511 bytes: the very poll that meets it fails the link, the
    # next tick ends the connection; no further request, no exit command
    b.wait_main()
    b.wait_polls(2)
    before = polls(b)
    b.inst("size 511")
    b.wait_box(5)
    b.expect_eq([(x["caption"], x["text"]) for x in b.boxes()], [("Error", "No connected device")], "popups")
    # the poll that met it may have sent its request just before the change
    b.expect(polls(b) - before <= 1, "%d status requests from the change to the message" % (polls(b) - before))
    failed_at = polls(b)
    b.inst("size 512")
    b.answer(1)
    b.expect_eq(b.exit_code(), 0, "exit code")
    b.expect_eq(polls(b), failed_at, "status requests after the message")
    b.expect_eq(b.commands(), [], "commands other than status requests")


@scenario(language=1)
def close_sends_exit_commands(b):
    b.wait_main()
    b.wait_polls(2)
    b.close()
    b.expect_eq(b.exit_code(), 0, "exit code")
    log = b.log()
    b.expect_eq(log[-3:], ["Z", "l0", "a"], "end of the command log")
    b.expect(all(c == "2" for c in log[:-3]), "before the end only status requests: %s" % log[:-3])


def looks(b):
    """Every text of the window and the drawn panel, for comparing two runs."""
    img = b.screenshot("panel-cp%d" % b.codepage)
    l, t, r, bottom = b.client_box(1010)
    panel = bytes(v for y in range(t, bottom) for x in range(l, r) for v in img.pixel(x, y))
    return dict(caption=b.text("main"), labels=labels_of(b), modes=b.items(1009), periods=b.items(5002),
                units=(b.text(1014), b.text(1114)), panel=panel)


@scenario(language=0, **IDENTITY)
def same_under_both_code_pages(b):
    # one instrument, the program run under code page 1252 and then 1251: every
    # control text and every pixel of the panel (a fixed reading) must agree
    for key, value in (("c", "42"), ("g", "5"), ("a", "3723")):
        b.set(key, value)
    seen = []
    for codepage in (1252, 1251):
        if seen:
            b.restart(codepage)
        b.wait_main()
        b.wait_polls(2)
        seen.append(looks(b))
        b.close()
        b.expect_eq(b.exit_code(), 0, "exit code")
    first, second = seen
    b.expect_eq(first["caption"], CAPTIONS[0], "caption")
    for key in ("caption", "labels", "modes", "periods", "units"):
        b.expect_eq(second[key], first[key], "%s under 1251 against 1252" % key)
    differ = sum(1 for i in range(0, len(first["panel"]), 3) if first["panel"][i:i + 3] != second["panel"][i:i + 3])
    b.expect(len(first["panel"]) == len(second["panel"]) and differ == 0,
             "the panel differs between the code pages in %d pixels" % differ)
