"""Start-up and the end of the connection, seen from outside the window."""
import os

from bench import scenario


@scenario(instrument=False)
def no_instrument(b):
    # Only the error box: the dialog is never shown, the exit code is 0.
    box = b.wait_box(20)
    b.expect_eq(box["text"], "Error", "caption of the box")
    boxes = b.boxes()
    b.expect_eq([(x["caption"], x["text"]) for x in boxes], [("Error", "No connected device")], "popups")
    b.screenshot("no-device-box", "box")
    b.expect(not any(w["visible"] and w["class"] == "#32770" and w["hwnd"] != box["hwnd"]
                     for w in b.windows()), "a dialog was shown beside the error box")
    b.answer(1)
    b.expect_eq(b.exit_code(), 0, "exit code")
    # nothing was written on the (empty) removable drive, nor in the working folder
    b.expect_eq(os.listdir(b.empty_drive), [], "files on the removable drive")
    b.expect_eq(os.listdir(b.work), [], "files in the working folder")
