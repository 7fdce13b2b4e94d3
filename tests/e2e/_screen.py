"""Screenshots: a top-level window (or the whole screen) captured with xwd
into OUT/NAME.png and read back as RGB pixels, and a control's rectangle in
a screenshot's coordinates. Part of the bench assembled in bench.py; one
thread (the scenario's).
"""
import os
import subprocess
import time

CONVERT = "/usr/bin/convert"   # the real ImageMagick; /usr/local/bin/convert is not


class Image:
    """A screenshot as RGB triples (read through ImageMagick's PPM output)."""

    def __init__(self, path):
        data = subprocess.run([CONVERT, path, "-depth", "8", "ppm:-"], check=True,
                              capture_output=True).stdout
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos) + 1
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        self.width, self.height = int(fields[1]), int(fields[2])
        self.data = data[pos + 1:]
        self.path = path

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def count(self, rgb, box=None, tolerance=0):
        """Pixels of colour rgb inside box (left, top, right, bottom)."""
        l, t, r, b = box or (0, 0, self.width, self.height)
        n = 0
        for y in range(max(t, 0), min(b, self.height)):
            for x in range(max(l, 0), min(r, self.width)):
                p = self.pixel(x, y)
                if all(abs(p[k] - rgb[k]) <= tolerance for k in range(3)):
                    n += 1
        return n


class Screen:
    def screenshot(self, name, window="main", settle=True):
        """Captures a top-level window (or "root") into OUT/name.png; returns an Image.
        Pixel (0, 0) is the window rectangle's top-left corner. With settle, captures
        again every 50 ms until two captures agree (a resize repaints after a moment)."""
        path = os.path.join(self.out, name + ".png")
        if window == "root":
            cmd = ["xwd", "-root", "-silent", "-display", self.display]
        else:
            cmd = ["xwd", "-id", str(self.xid(window)), "-silent", "-display", self.display]
        raw = subprocess.run(cmd, check=True, capture_output=True).stdout
        for _ in range(40 if settle else 0):
            time.sleep(0.05)
            again = subprocess.run(cmd, check=True, capture_output=True).stdout
            if again == raw:
                break
            raw = again
        subprocess.run([CONVERT, "xwd:-", path], input=raw, check=True)
        self.note("screenshot %s" % path)
        return Image(path)

    def control_box(self, control, window="main"):
        """A control's rectangle in the coordinates of window's screenshot."""
        wl, wt, _, _ = self.rect(window)
        l, t, r, b = self.rect(control)
        return (l - wl, t - wt, r - wl, b - wt)

    def client_box(self, control, window="main"):
        wl, wt, _, _ = self.rect(window)
        l, t, r, b = self.client(control)
        return (l - wl, t - wt, r - wl, b - wt)
