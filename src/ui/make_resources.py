#!/usr/bin/env python3
"""Writes the two binary resources of dosilink.rc: click.wav (the click
played while the reading is over its threshold) and dosilink.ico (the
program icon). Run it again only to change them; the outputs are kept in
the repository beside this script."""
import math
import os
import struct
import sys

SAMPLE_RATE = 8000
SAMPLE_BYTES = 2360  # 0.295 s at 8 kHz, 8-bit mono


def click_samples():
    # A sharp 2 kHz burst that dies away within ~25 ms, then silence (128 is
    # the zero line of unsigned 8-bit PCM). Deterministic: no random noise.
    out = bytearray()
    for n in range(SAMPLE_BYTES):
        t = n / SAMPLE_RATE
        envelope = math.exp(-t / 0.006)
        value = 128 + 110 * envelope * math.sin(2 * math.pi * 2000 * t + 0.3)
        out.append(max(0, min(255, int(round(value)))))
    return bytes(out)


def wave_file(samples):
    fmt = struct.pack('<HHIIHH', 1, 1, SAMPLE_RATE, SAMPLE_RATE, 1, 8)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt
    body += b'data' + struct.pack('<I', len(samples)) + samples
    return b'RIFF' + struct.pack('<I', len(body)) + body


def icon_image(size):
    # A white panel with a dark frame and a bar going green, yellow, red.
    px = []
    for y in range(size):          # top row first; flipped when written
        row = []
        for x in range(size):
            edge = x in (0, size - 1) or y in (0, size - 1)
            bar_top, bar_bottom = size * 5 // 8, size * 13 // 16
            inside_bar = 2 <= x < size - 2 and bar_top <= y < bar_bottom
            if edge:
                rgb = (40, 40, 40)
            elif inside_bar:
                third = (x - 2) * 3 // (size - 4)
                rgb = [(0, 200, 0), (240, 220, 0), (230, 0, 0)][min(third, 2)]
            elif size // 6 <= y < size // 2 and size // 6 <= x < size * 5 // 6:
                rgb = (30, 30, 30) if (x + y) % 5 == 0 else (250, 250, 250)
            else:
                rgb = (250, 250, 250)
            row.append(rgb)
        px.append(row)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = b''.join(bytes((b, g, r, 255)) for row in reversed(px) for (r, g, b) in row)
    mask_row = ((size + 31) // 32) * 4
    and_mask = bytes(mask_row * size)
    return header + xor + and_mask


def icon_file(sizes):
    images = [icon_image(s) for s in sizes]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, img in zip(sizes, images):
        out += struct.pack('<BBBBHHII', s, s, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    return out + b''.join(images)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else here
    with open(os.path.join(target, 'click.wav'), 'wb') as f:
        f.write(wave_file(click_samples()))
    with open(os.path.join(target, 'dosilink.ico'), 'wb') as f:
        f.write(icon_file([16, 32]))


if __name__ == '__main__':
    main()
