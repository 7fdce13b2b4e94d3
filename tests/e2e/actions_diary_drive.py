"""A diary chosen in a folder of the instrument's own drive. While the
operator browses there, the open-file dialog moves the program's current
folder on that drive; the status and command files must still be found in
the drive's root, or the next poll would look for G:\\logs\\DATA.TXT and lose
the instrument."""
import os
import time

from bench import scenario


def frozen_instrument(folder):
    """A plain folder that answers like the instrument with one fixed block
    (every read gets the same DATA.TXT; commands land in ZATA.TXT)."""
    fields = "Q1,S0,R0,y0,M1001,Y1.0,p100,c5,g10,a0,b0,d0.1,s0,t12,00,00,u26,12,22,v15,3,24,"
    block = (fields + "Z").encode().ljust(512, b"\0")
    with open(os.path.join(folder, "DATA.TXT"), "wb") as f:
        f.write(block)
    os.makedirs(os.path.join(folder, "logs"))
    open(os.path.join(folder, "logs", "d.html"), "wb").close()   # empty: set up as a new diary


@scenario(instrument=False, autostart=False)
def diary_on_device_drive(b):
    frozen_instrument(b.empty_drive)
    b.start()
    b.wait_main()
    b.click(1036)
    b.click(40004)
    b.wait_box(5, "Open")
    b.open_file("G:\\logs")             # into the folder, as the operator browses there
    b.wait(lambda: b.exists("box"), 5, "the open-file dialog to stay")
    # Polls go on in the drive's root while the dialog shows G:\\logs.
    root_command = os.path.join(b.empty_drive, "ZATA.TXT")
    for _ in range(2):
        stamp = os.path.getmtime(root_command)
        b.wait(lambda: os.path.getmtime(root_command) != stamp, 5, "polls in the root while browsing")
    b.expect(b.running(), "the program lost the instrument while the folder was browsed")
    b.expect(not os.path.exists(os.path.join(b.empty_drive, "logs", "ZATA.TXT")),
             "polls went into the browsed folder")
    b.open_file("d.html")
    b.wait_text(40005, "G:\\logs\\d.html")
    b.expect(os.path.exists(os.path.join(b.empty_drive, "logs", "d.html")), "the diary on the drive")
    # the program goes on polling G:\\DATA.TXT in the drive's root
    stamp = os.path.getmtime(os.path.join(b.empty_drive, "ZATA.TXT"))
    b.wait(lambda: os.path.getmtime(os.path.join(b.empty_drive, "ZATA.TXT")) != stamp, 5, "further polls")
    time.sleep(2)                      # a few more ticks
    b.expect_eq([x["text"] for x in b.boxes()], [], "message boxes")
    b.expect(b.running(), "the program lost the instrument")
    b.expect(not os.path.exists(os.path.join(b.empty_drive, "logs", "ZATA.TXT")), "commands went into the folder")
    b.click(1022)
    b.wait_text(40006, "1")
