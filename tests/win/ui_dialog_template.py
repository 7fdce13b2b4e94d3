#!/usr/bin/env python3
"""Compiles src/ui/dosilink.rc with windres and checks the compiled
resources: dialog 100 control by control (ids, classes, styles, rectangles,
UTF-16 texts), the click wave 129, the icon group 128 and the version block.
Usage: ui_dialog_template.py WINDRES RC_FILE [--dump]"""
import struct
import subprocess
import sys
import tempfile
import os

WS_CHILD, WS_VISIBLE, WS_DISABLED = 0x40000000, 0x10000000, 0x08000000
WS_BORDER, WS_VSCROLL, WS_GROUP, WS_TABSTOP = 0x00800000, 0x00200000, 0x00020000, 0x00010000
BS_DEFPUSHBUTTON, BS_AUTOCHECKBOX, BS_GROUPBOX, BS_AUTORADIOBUTTON = 1, 3, 7, 9
SS_CENTER, SS_RIGHT, SS_BITMAP = 1, 2, 0xE
ES_RIGHT, ES_AUTOHSCROLL, ES_READONLY, ES_NUMBER = 2, 0x80, 0x800, 0x2000
CBS_DROPDOWNLIST = 3
WS_EX_DLGMODALFRAME = 1
BUTTON, EDIT, STATIC, COMBO = 0x80, 0x81, 0x82, 0x85
CV = WS_CHILD | WS_VISIBLE

# id, class, style, rectangle, template text, extended style
EXPECTED = [
    (40012, EDIT, CV | ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP, (303, 124, 40, 14), ""),
    (0, BUTTON, CV | BS_GROUPBOX, (-5, 167, 355, 9), ""),
    (40011, STATIC, CV, (12, 125, 60, 9), ""),
    (1008, BUTTON, CV | BS_GROUPBOX, (5, 5, 340, 135), ""),
    (1010, STATIC, CV | SS_BITMAP, (10, 15, 330, 85), "", WS_EX_DLGMODALFRAME),
    (1011, BUTTON, CV | BS_AUTOCHECKBOX, (10, 105, 70, 15), ""),
    (1015, BUTTON, CV | WS_TABSTOP, (10, 105, 80, 15), ""),
    (1009, COMBO, CV | CBS_DROPDOWNLIST, (130, 107, 50, 90), ""),
    (1012, STATIC, CV | SS_RIGHT, (200, 107, 35, 10), ""),
    (1014, STATIC, CV | SS_RIGHT, (285, 107, 40, 10), ""),
    (1114, STATIC, CV, (325, 105, 10, 10), ""),
    (1033, BUTTON, CV | WS_TABSTOP, (75, 105, 50, 15), "Сброс"),
    (1016, BUTTON, CV | BS_GROUPBOX, (5, 209, 190, 90), "Локальный журнал"),
    (40002, BUTTON, CV | BS_AUTOCHECKBOX, (12, 223, 70, 8), "Период записей"),
    (1021, BUTTON, CV | WS_TABSTOP, (82, 283, 40, 14), "Очистить"),
    (1022, BUTTON, CV | WS_TABSTOP, (137, 220, 50, 48), "Записать"),
    (40008, STATIC, CV, (12, 287, 32, 9), "Записей:"),
    (40006, EDIT, CV | ES_READONLY | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, (44, 284, 33, 12), ""),
    (40007, BUTTON, CV | WS_TABSTOP, (147, 283, 40, 14), "Открыть"),
    (40004, BUTTON, CV | WS_TABSTOP, (67, 254, 62, 14), "Выбрать"),
    (40009, STATIC, CV, (12, 256, 53, 9), "Путь к журналу"),
    (40005, EDIT, CV | ES_READONLY | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, (10, 270, 177, 12), ""),
    (40001, EDIT, CV | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_DISABLED, (90, 220, 25, 12), ""),
    (40003, STATIC, CV, (118, 223, 12, 9), "c\u0435\u043a"),  # Latin c, then Cyrillic
    (5000, BUTTON, CV | BS_GROUPBOX, (200, 209, 145, 90), "Приборный журнал"),
    (5001, STATIC, CV, (206, 223, 60, 8), "Период записей"),
    (5002, COMBO, CV | CBS_DROPDOWNLIST | WS_VSCROLL, (271, 223, 50, 65), ""),
    (5003, STATIC, CV, (206, 238, 60, 8), "Записей:"),
    (5004, STATIC, CV | SS_CENTER | WS_BORDER, (271, 238, 50, 10), ""),
    (5005, BUTTON, CV | WS_TABSTOP, (206, 251, 40, 14), "Очистить"),
    (5006, BUTTON, CV | WS_TABSTOP, (271, 251, 50, 14), "Записать"),
    (1023, BUTTON, CV | BS_GROUPBOX, (5, 142, 72, 23), "Язык"),
    (1028, BUTTON, CV | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, (11, 153, 28, 8), "Рус"),
    (1029, BUTTON, CV | BS_AUTORADIOBUTTON | WS_TABSTOP, (43, 153, 29, 8), "Eng"),
    (40000, BUTTON, CV | BS_GROUPBOX, (5, 177, 340, 30), "Время"),
    (1037, BUTTON, CV | WS_TABSTOP, (170, 190, 65, 10), "Синхр. с ПК"),
    (1038, EDIT, CV | ES_NUMBER | ES_RIGHT | WS_TABSTOP, (90, 188, 8, 12), ""),
    (0, STATIC, CV | SS_CENTER, (98, 188, 8, 8), ":"),
    (1039, EDIT, CV | ES_NUMBER | ES_RIGHT | WS_TABSTOP, (104, 188, 8, 12), ""),
    (1040, EDIT, CV | ES_NUMBER | ES_RIGHT | WS_TABSTOP, (117, 188, 8, 12), ""),
    (0, STATIC, CV | SS_CENTER, (125, 188, 8, 8), "/"),
    (1041, EDIT, CV | ES_NUMBER | ES_RIGHT | WS_TABSTOP, (131, 188, 8, 12), ""),
    (0, STATIC, CV | SS_CENTER, (139, 188, 8, 8), "/"),
    (1042, EDIT, CV | ES_NUMBER | ES_RIGHT | WS_TABSTOP, (145, 188, 8, 12), ""),
    (1031, BUTTON, CV | WS_TABSTOP, (300, 150, 40, 15), ""),
    (1035, STATIC, CV, (77, 125, 30, 10), ""),
    (1036, BUTTON, CV | WS_TABSTOP, (250, 150, 40, 15), ""),
    (2000, BUTTON, WS_CHILD | BS_DEFPUSHBUTTON, (137, 153, 6, 6), ""),
]


def read_resources(data):
    pos, out = 0, {}
    while pos + 8 <= len(data):
        size, header_size = struct.unpack_from('<II', data, pos)
        header = data[pos + 8:pos + header_size]
        names, hp = [], 0
        for _ in range(2):
            if struct.unpack_from('<H', header, hp)[0] == 0xFFFF:
                names.append(struct.unpack_from('<H', header, hp + 2)[0])
                hp += 4
            else:
                end = hp
                while struct.unpack_from('<H', header, end)[0] != 0:
                    end += 2
                names.append(header[hp:end].decode('utf-16-le'))
                hp = end + 2
        body = data[pos + header_size:pos + header_size + size]
        if size:
            out[(names[0], names[1])] = body
        pos += header_size + size
        pos = (pos + 3) & ~3
    return out


def sz_or_ord(data, pos):
    if struct.unpack_from('<H', data, pos)[0] == 0xFFFF:
        return struct.unpack_from('<H', data, pos + 2)[0], pos + 4
    end = pos
    while struct.unpack_from('<H', data, end)[0] != 0:
        end += 2
    return data[pos:end].decode('utf-16-le'), end + 2


def parse_dialogex(d):
    ver, sig, _help, exstyle, style, count, x, y, cx, cy = struct.unpack_from('<HHIIIHhhhh', d, 0)
    assert (ver, sig) == (1, 0xFFFF), 'not an extended template'
    pos = 26
    menu, pos = sz_or_ord(d, pos)
    cls, pos = sz_or_ord(d, pos)
    title, pos = sz_or_ord(d, pos)
    points, weight, italic, charset = struct.unpack_from('<HHBB', d, pos)
    face, pos = sz_or_ord(d, pos + 6)
    dialog = dict(exstyle=exstyle, style=style, rect=(x, y, cx, cy), menu=menu, cls=cls,
                  title=title, font=(points, face, weight, italic, charset))
    items = []
    for _ in range(count):
        pos = (pos + 3) & ~3
        _help, iex, istyle, ix, iy, icx, icy, iid = struct.unpack_from('<IIIhhhhI', d, pos)
        pos += 24
        icls, pos = sz_or_ord(d, pos)
        ititle, pos = sz_or_ord(d, pos)
        extra = struct.unpack_from('<H', d, pos)[0]
        pos += 2 + extra
        items.append(dict(id=iid, cls=icls, style=istyle, rect=(ix, iy, icx, icy),
                          text=ititle, exstyle=iex))
    return dialog, items


def main():
    windres, rc = sys.argv[1], os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as tmp:
        res = os.path.join(tmp, 'd.res')
        subprocess.run([windres, '-I', os.path.dirname(rc), rc, '-O', 'res', '-o', res], check=True)
        data = open(res, 'rb').read()
    resources = read_resources(data)
    dialog, items = parse_dialogex(resources[(5, 100)])  # RT_DIALOG
    if '--dump' in sys.argv:
        print(dialog)
        for it in items:
            print(it)
    errors = []

    def check(what, got, want):
        if got != want:
            errors.append(f'{what}: got {got!r}, want {want!r}')

    check('dialog style', hex(dialog['style']), hex(0x90ca08c4))
    check('dialog exstyle', dialog['exstyle'], 0)
    check('dialog rect', dialog['rect'], (0, 0, 350, 302))
    check('dialog menu/class/title', (dialog['menu'], dialog['cls'], dialog['title']), ('', '', ''))
    check('dialog font', dialog['font'], (10, 'System', 700, 0, 204))
    check('control count', len(items), 48)
    for n, (it, want) in enumerate(zip(items, EXPECTED), 1):
        wid, wcls, wstyle, wrect, wtext = want[:5]
        wex = want[5] if len(want) > 5 else 0
        tag = f'control {n} ({wid})'
        check(tag + ' id', it['id'], wid)
        check(tag + ' class', it['cls'], wcls)
        check(tag + ' style', hex(it['style']), hex(wstyle))
        check(tag + ' exstyle', it['exstyle'], wex)
        check(tag + ' rect', it['rect'], wrect)
        check(tag + ' text', it['text'], wtext)

    wave = resources.get(('WAVE', 129))
    if wave is None:
        errors.append('no WAVE 129')
    else:
        check('wave riff', (wave[:4], wave[8:12]), (b'RIFF', b'WAVE'))
        fmt = struct.unpack_from('<HHIIHH', wave, 20)
        check('wave format', fmt, (1, 1, 8000, 8000, 1, 8))
        check('wave data', (wave[36:40], struct.unpack_from('<I', wave, 40)[0]), (b'data', 2360))
        check('wave length', len(wave), 44 + 2360)
    group = resources.get((14, 128))  # RT_GROUP_ICON
    if group is None:
        errors.append('no icon group 128')
    else:
        check('icon group header', struct.unpack_from('<HHH', group, 0)[:2], (0, 1))
    if (16, 1) not in resources:  # RT_VERSION
        errors.append('no version block')

    for e in errors:
        print(e)
    print('FAILED' if errors else 'ok: dialog 100, wave 129, icon 128, version')
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main())
