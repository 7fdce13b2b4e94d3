"""Shared steps of the operator-action scenarios (actions_*.py): typing into an
edit as the operator does, committing it, and reading what was sent."""

CB_SETCURSEL = 0x014E
EXIT = 1031


def clear_and_type(b, control, text):
    """Gives control the focus, empties it and types text character by character
    (through the edit's own window procedure, so any character filter applies)."""
    b.focus(control)
    b.wait_focus(control)
    b.settext(control, "")
    if text:
        b.type(control, text)


def enter(b, control):
    """Enter in control: the dialog's hidden default button moves the focus to Exit."""
    b.key(control, "return")
    b.wait_focus(EXIT)


def sent(b, since, count, timeout=10):
    """Waits for count commands other than status requests after log entry since
    and returns them (all of them, so extra ones show in a failed comparison)."""
    b.wait(lambda: len(b.commands(since)) >= count, timeout, "%d commands" % count)
    return b.commands(since)


def nothing_sent(b, since, polls=2):
    """Lets the program poll a few more times, then checks that it sent nothing
    but status requests."""
    b.wait_polls(polls)
    b.expect_eq(b.commands(since), [], "commands sent")


def select_quietly(b, control, index):
    """Moves a list's selection without the notification the operator's choice
    brings (the list then differs from what the instrument reports)."""
    b.d("post", "%d" % control, CB_SETCURSEL, index, 0)
    b.wait(lambda: b.cursel(control) == index, 5, "the list selection")
