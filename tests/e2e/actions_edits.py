"""The threshold edit and the clock edits: what typing and committing sends,
what the edits show, and that the refresh leaves an edit alone while the
operator is in it."""
import time

from bench import scenario
from _actions_support import EXIT, clear_and_type, enter, nothing_sent, sent

CR = "\\r"   # the command log shows a carriage return as these two characters


@scenario(language=1, mode=1)
def threshold_gamma(b):
    b.wait_main()
    since = len(b.log())
    clear_and_type(b, 1999, "2000")
    enter(b, 1999)
    b.expect_eq(b.text(1999), "1000.00", "threshold edit")
    b.expect_eq(sent(b, since, 1), ["C1000.00"], "commands")
    b.expect_eq(b.focused(), EXIT, "focus after Enter")
    b.wait_polls(2)
    b.expect_eq(b.text(1999), "1000.00", "threshold edit once the instrument reports it")


@scenario(language=1, mode=0)
def threshold_scan_cases(b):
    b.wait_main()
    cases = [  # typed, shown, sent
        ("999999.99", "999999.00", "T999999.00"),
        ("0.005", "0.00", "T0.00"),
        ("", "0.00", "T0.00"),
        ("1.2.3", "1.20", "T1.20"),
        ("a-1b2, 3x", "123.00", "T123.00"),   # letters, "-", "," and blanks are dropped as typed
    ]
    for typed, shown, command in cases:
        since = len(b.log())
        clear_and_type(b, 1999, typed)
        enter(b, 1999)
        b.expect_eq(b.text(1999), shown, "threshold edit after %r" % typed)
        b.expect_eq(sent(b, since, 1), [command], "commands after %r" % typed)
        b.wait_polls(2)                # the instrument reports it before the next case
    # the filter: what reaches the edit while typing
    clear_and_type(b, 1999, "7q-,. 5")
    # The characters are posted: wait for the edit to have taken them all.
    # A broken filter lets the others through, and the text never reads 7.5.
    b.wait(lambda: b.text(1999) == "7.5", 5, "the typed text to read 7.5")
    b.key(1999, "back")
    b.wait(lambda: b.text(1999) == "7.", 5, "backspace to work")


@scenario(language=1, mode=0)
def threshold_tab_and_click(b):
    b.wait_main()
    since = len(b.log())
    clear_and_type(b, 1999, "42")
    b.key(1999, "tab")                 # Tab leaves the edit: it commits
    b.expect_eq(sent(b, since, 1), ["T42.00"], "commands after Tab")
    b.wait(lambda: b.focused() not in (None, 1999), 5, "the focus to leave the edit")
    b.wait_polls(2)
    since = len(b.log())
    clear_and_type(b, 1999, "43")
    b.click(1036)                      # a click elsewhere commits too
    b.expect_eq(sent(b, since, 1), ["T43.00"], "commands after a click elsewhere")
    b.expect_eq(b.text(1999), "43.00", "threshold edit")


@scenario(language=1, mode=0)
def threshold_kept_while_editing(b):
    b.wait_main()
    clear_and_type(b, 1999, "55")
    b.set("p", "77")                   # the instrument reports a new Scan threshold meanwhile
    b.wait_polls(2)
    b.expect_eq(b.text(1999), "55", "the edit while the operator types")
    since = len(b.log())
    enter(b, 1999)
    b.expect_eq(sent(b, since, 1), ["T55.00"], "commands")
    b.wait_text(1999, "77.00")         # shown once the edit is left and the value differs


@scenario(language=1, mode=0)
def threshold_without_mode(b):
    b.wait_main()
    b.set("S", "-1")                   # a mode with no threshold command
    b.wait(lambda: b.cursel(1009) == -1, 5, "the mode list to lose its selection")
    since = len(b.log())
    clear_and_type(b, 1999, "12.5")
    enter(b, 1999)
    b.expect_eq(b.text(1999), "12.50", "the typed value")
    nothing_sent(b, since)


@scenario(language=1, clock="26,12,22,9,5,30")
def clock_hour_and_month(b):
    b.wait_main()
    b.click(1036)
    b.set("t", "9,5,30")
    b.set("u", "26,12,22")
    b.wait_text(1038, "09")
    since = len(b.log())
    clear_and_type(b, 1038, "7")
    enter(b, 1038)
    b.expect_eq(sent(b, since, 2), ["u26,12,22" + CR, "t07,05,00" + CR], "hour 7")
    b.wait_polls(2)                    # the next blocks bring the instrument's clock back
    since = len(b.log())
    clear_and_type(b, 1041, "")
    enter(b, 1041)
    b.expect_eq(sent(b, since, 2), ["u26,01,22" + CR, "t09,05,30" + CR], "empty month")
    b.wait_polls(2)
    since = len(b.log())
    clear_and_type(b, 1040, "3")
    b.key(1040, "tab")                 # Tab commits as well
    b.expect_eq(sent(b, since, 2), ["u26,12,03" + CR, "t09,05,30" + CR], "day 3 and Tab")


@scenario(language=1, clock="26,12,22,9,5,30")
def clock_kept_while_editing(b):
    b.wait_main()
    b.click(1036)
    b.set("t", "9,5,30")
    b.wait_text(1038, "09")
    b.focus(1039)
    b.wait_focus(1039)
    b.set("t", "10,20,30")             # the instrument's clock moves on meanwhile
    b.wait_polls(2)
    b.expect_eq([b.text(i) for i in (1038, 1039)], ["09", "05"], "clock edits while one has the focus")
    since = len(b.log())
    b.focus(EXIT)                      # leaving the edit commits what it holds
    # the minute it shows, the hour of the last block, the seconds zeroed
    b.expect_eq(sent(b, since, 2)[1], "t10,05,00" + CR, "time command")
    b.wait_text(1038, "10")
    b.wait_text(1039, "20")


@scenario(language=1)
def sync_with_pc(b):
    b.wait_main()
    b.click(1036)
    since = len(b.log())
    before = time.time()
    b.click(1037)
    got = sent(b, since, 2)
    after = time.time()
    b.expect(got[0].startswith("u") and got[1].startswith("t"), "date then time: %r" % got)
    acceptable = set()
    for t in range(int(before) - 1, int(after) + 2):
        lt = time.localtime(t)
        acceptable.add(("u%02d,%02d,%02d" % (lt.tm_year % 100, lt.tm_mon, lt.tm_mday) + CR,
                        "t%02d,%02d,%02d" % (lt.tm_hour, lt.tm_min, lt.tm_sec) + CR))
    b.expect((got[0], got[1]) in acceptable, "the PC's date and time: %r" % got)


@scenario(language=1, mode=0)
def threshold_mode_seven(b):
    # Mode 7 from the instrument is shown as Dose: a threshold typed then is
    # the Dose threshold, whenever in the poll cycle it is committed.
    b.wait_main()
    b.set("S", "7")
    b.wait(lambda: b.cursel(1009) == 2 and b.visible(1015), 5, "Dose on screen")
    since = len(b.log())
    for value in range(20, 26):
        clear_and_type(b, 1999, str(value))
        enter(b, 1999)
        time.sleep(0.13)               # spread the commits over the 700 ms tick
    b.expect_eq(sent(b, since, 6), ["D%d.00" % v for v in range(20, 26)], "commands")
    b.wait_text(1999, "25.00")
