#!/usr/bin/env python3
"""diary report's figures on the page, from small diaries written as the
diary's row writer writes them: the share of the span over threshold and
the rises into it, the time of the maximum, --from/--to (records, span,
what was asked), the per-day table split at midnight, the time over
threshold and the chart's breaks across a change of period, and the accumulated
dose over a clearing or from a single record.
  report_figures.py DOSILINK_CLI OUT_DIR
Exit 0 when every case held, 1 otherwise."""
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

cli, out = sys.argv[1], sys.argv[2]
os.makedirs(out, exist_ok=True)
failures = 0


def check(ok, what, detail=''):
    global failures
    print(('ok   ' if ok else 'FAIL ') + what + ('' if ok or not detail else '  (' + str(detail) + ')'))
    if not ok:
        failures += 1


HEAD = ('<!DOCTYPE html>\n<html><head><meta http-equiv="Content-Type" content="text/html; charset=windows-1251">\n'
        '<title>Diary</title></head><body>\n<table border="1">\n<tr><td>NN</td>\n<td>Date</td>\n<td>Time</td>\n'
        '<td>Mode</td>\n<td>Value</td>\n<td>Unit</td>\n<td>Disp.(%)</td></tr>\n'
        '<tr><td colspan = "7"><p>DKS-TEST No. 1</p></td></tr>\n')


def row(n, when, mode, value, red=False):
    """when: 'DD.MM.YYYY HH:MM:SS'; value: Gamma µSv/h, or (dose, minutes) for Dose."""
    date, time = when.split()
    opener = '<tr style="color: #FF0000">' if red else '<tr align = center>'
    if mode == 'Dose':
        cells = '<td>Dose</td><td>%.2f(%d min)</td><td>\xb5Sv</td><td></td></tr>' % value
    else:
        cells = '<td>Gamma</td><td>%4.2f</td><td>\xb5Sv/h</td><td>5</td></tr>' % value
    return '%s<td>%d</td><td>%s</td><td>%s</td>%s' % (opener, n, date, time, cells)


def diary(name, rows):
    path = os.path.join(out, name + '.html')
    text = HEAD + ''.join(row(i + 1, *r) for i, r in enumerate(rows)) + '</table></body></html>'
    with open(path, 'wb') as f:
        f.write(text.encode('cp1251'))
    return path


def report(path, *args):
    page = path[:-5] + '-report' + '-'.join(a.replace(':', '') for a in args) + '.html'
    p = subprocess.run([cli, 'diary', 'report', path, '-o', page, *args], capture_output=True, text=True)
    if p.returncode != 0:
        return p.returncode, None
    return 0, ET.parse(page).getroot()


def by_id(root, ident):
    for e in (root.iter() if root is not None else []):
        if e.get('id') == ident:
            return e
    return None


def text(e):
    return '' if e is None else ''.join(e.itertext())


def cells(root, ident):
    """The cells of the row with that id, by their labels."""
    tr = by_id(root, ident)
    return {} if tr is None else {td.get('data-label'): text(td) for td in tr}


def day_rows(root, mode):
    table = by_id(root, 'days-' + mode)
    if table is None:
        return None
    return [[text(td) for td in tr] for tr in table.iter('tr') if tr.find('td') is not None]


# Gamma every 10 s from 08:00:00 to 08:01:40, red at :10, :20 (one rise)
# and at 01:10 (another): 30 s over threshold in a span of 100 s.
gamma = [('22.12.2026 08:%02d:%02d' % divmod(10 * k, 60), 'Gamma', v, red)
         for k, (v, red) in enumerate([(0.1, 0), (0.5, 1), (0.9, 1), (0.2, 0), (0.1, 0), (0.1, 0), (0.1, 0),
                                        (0.6, 1), (0.1, 0), (0.1, 0), (0.1, 0)])]
g = diary('gamma', gamma)
rc, page = report(g)
c = cells(page, 'mode-Gamma') if page is not None else {}
check(rc == 0 and c.get('Records') == '11', 'eleven Gamma records', c)
check(c.get('Time over threshold') == '0:00:30' and c.get('Share of the span over threshold') == '30.0 %',
      'time over threshold and its share of the span', c)
check(c.get('Rises over threshold') == '2', 'two rises over threshold', c)
check(c.get('Median') == '0.1' and c.get('95th percentile') == '0.9' and c.get('Maximum') == '0.9',
      'median, 95th percentile, maximum', c)
check(c.get('Time of maximum') == '2026-12-22 08:00:20', 'the time of the maximum as people write it', c)
# 2.9 / 11 = 0.2636...: to the values' one decimal (0.10 is 0.1).
check(c.get('Mean') == '0.3', 'the mean as precise as the values', c.get('Mean'))
check(text(by_id(page, 'span')) == '2026-12-22 08:00:00 to 2026-12-22 08:01:40', 'the span without "T"',
      text(by_id(page, 'span')))
check(day_rows(page, 'Gamma') is None, 'no per-day table within one day')
check(by_id(page, 'asked') is None, 'nothing asked, nothing said about it')

# --from/--to: the records, the span and what was asked.
cases = [
    (('--from', '2026-12-22T08:00:30', '--to', '2026-12-22T08:01:00'), '4', '0:00:00',
     '2026-12-22 08:00:30 to 2026-12-22 08:01:00', 'Records asked for: from 2026-12-22 08:00:30 to 2026-12-22 08:01:00'),
    (('--from', '2026-12-22 08:01:10'), '4', '0:00:10', '2026-12-22 08:01:10 to 2026-12-22 08:01:40',
     'Records asked for: from 2026-12-22 08:01:10'),
    (('--to', '2026-12-22'), '11', '0:00:30', '2026-12-22 08:00:00 to 2026-12-22 08:01:40',
     'Records asked for: to 2026-12-22 23:59:59'),
    (('--from', '2026-12-22T08:00:10', '--to', '2026-12-22T08:00:10'), '1', '0:00:00',
     '2026-12-22 08:00:10 to 2026-12-22 08:00:10', 'Records asked for: from 2026-12-22 08:00:10 to 2026-12-22 08:00:10'),
]
for args, records, over, span, asked in cases:
    rc, page = report(g, *args)
    c = cells(page, 'mode-Gamma') if page is not None else {}
    what = ' '.join(args)
    check(rc == 0 and c.get('Records') == records, what + ': ' + records + ' records', c.get('Records'))
    check(c.get('Time over threshold') == over, what + ': time over threshold ' + over, c.get('Time over threshold'))
    check(text(by_id(page, 'span')) == span, what + ': the span of the records kept', text(by_id(page, 'span')))
    check(text(by_id(page, 'asked')) == asked, what + ': what was asked', text(by_id(page, 'asked')))
rc, page = report(g, '--from', '2030-01-01')
check(rc == 0 and by_id(page, 'mode-Gamma') is None and text(by_id(page, 'span')) == '—',
      'a span without records: no mode, no span')
rc, _ = report(g, '--from', '2026-12-23', '--to', '2026-12-22')
check(rc == 2, '--to before --from is bad usage', rc)

# Across midnight: red from 23:59:00 to 00:01:00, rows a minute apart:
# 60 s of red time on the 22nd, 120 s on the 23rd.
night = [('22.12.2026 23:57:00', 'Gamma', 0.10, False), ('22.12.2026 23:58:00', 'Gamma', 0.11, False),
         ('22.12.2026 23:59:00', 'Gamma', 9.00, True), ('23.12.2026 00:00:00', 'Gamma', 9.00, True),
         ('23.12.2026 00:01:00', 'Gamma', 9.00, True), ('23.12.2026 00:02:00', 'Gamma', 0.12, False),
         ('23.12.2026 00:03:00', 'Gamma', 0.13, False)]
rc, page = report(diary('night', night))
days = day_rows(page, 'Gamma') if page is not None else None
check(days == [['2026-12-22', '3', '0.1', '0.11', '9', '0:01:00'], ['2026-12-23', '4', '0.12', '4.565', '9', '0:02:00']],
      'the per-day table split at midnight', days)
check(cells(page, 'mode-Gamma').get('Time over threshold') == '0:03:00', 'the days add up to the total')
# 27.46 / 7 = 3.922857...: to the values' two decimals.
check(cells(page, 'mode-Gamma').get('Mean') == '3.92', 'the mean to the values\' two decimals',
      cells(page, 'mode-Gamma').get('Mean'))

# Two watch runs in one diary, at --period 10 and then --period 60 (steps of
# 56-60 s): red rows 10..14 of the second run stand until the next row, 290 s
# in all, and the chart's line does not break where the period changes. An
# hour's pause before the second run breaks it, and the red row before the
# pause stands for its own run's 10 s.
def two_periods(pause, red_before_pause=False):
    t, rows = 9 * 3600, []
    for i in range(60):
        rows.append((t, 0.1, red_before_pause and i == 59))
        t += 10
    t += pause
    for i in range(30):
        rows.append((t, 0.5 if 10 <= i <= 14 else 0.1, 10 <= i <= 14))
        t += 56 + (i + 1) % 5
    return [('22.12.2026 %02d:%02d:%02d' % (s // 3600, s // 60 % 60, s % 60), 'Gamma', v, red)
            for s, v, red in rows]


def svg_lines(page):
    figure = by_id(page, 'chart-Gamma')
    svgs = [] if figure is None else [e for e in figure.iter() if e.tag.endswith('}svg')]
    # A run of one column is drawn as a dot.
    return [sum(1 for e in svg.iter() if e.tag.endswith('}polyline') or (e.tag.endswith('}circle') and e.get('r') == '2'))
            for svg in svgs]


for name, pause, red_before, over, lines in [('periods', 0, False, '0:04:50', 1),
                                             ('periods-pause', 3600, True, '0:05:00', 2)]:
    rc, page = report(diary(name, two_periods(pause, red_before)))
    c = cells(page, 'mode-Gamma') if page is not None else {}
    check(rc == 0 and c.get('Time over threshold') == over,
          name + ': time over threshold across a change of period ' + over, c.get('Time over threshold'))
    drawn = svg_lines(page) if page is not None else []
    check(drawn and all(n == lines for n in drawn), name + ': the chart\'s line in %d piece(s)' % lines, drawn)
note = text(by_id(page, 'figures-note')) if page is not None else ''
check('a change of the recording period is none' in note, 'the note says a change of period is no pause', note)

# The dose: a clearing between the second and third record.
dose = [('22.12.2026 08:00:00', 'Dose', (1.00, 10)), ('22.12.2026 08:02:00', 'Dose', (1.20, 12)),
        ('22.12.2026 09:00:00', 'Dose', (0.05, 0)), ('22.12.2026 09:02:00', 'Dose', (0.15, 2))]
rc, page = report(diary('dose', dose))
d = text(by_id(page, 'dose')) if page is not None else ''
check('Dose accumulated over the span: 0.35 µSv' in d, 'the dose over a clearing: 0.2 + 0.05 + 0.1', d)
check('Clearings of the dose: 1' in d and 'lower bound' in d, 'the clearing said, and what it means', d)
rc, page = report(diary('one-dose', dose[:1]))
d = text(by_id(page, 'dose')) if page is not None else ''
check(d.strip().startswith('Cannot be computed') and '1 µSv' in d and '10 min' in d, 'one Dose record: why not', d)
rc, page = report(g)
check(by_id(page, 'dose') is None, 'no Dose records, no dose section')

sys.exit(1 if failures else 0)
