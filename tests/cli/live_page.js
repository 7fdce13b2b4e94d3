// The live page in a real browser: Chromium headless, driven by
// puppeteer-core, against watch --listen on the virtual instrument, which
// this script changes through its control socket. One scenario per run:
//   node live_page.js --url URL --control SOCKET --case NAME [--shots DIR] [--changes N]
//                     [--spki HASH --user NAME --password TEXT]
// An https URL is trusted through the test CA's key (--spki, Chromium's
// --ignore-certificate-errors-spki-list, since a fresh profile has no CA of
// its own), and the browser answers the server's password prompt with the
// user's name and password.
// Cases: follow, unplug, texts, layout, scale, latency (a figure, not a check),
// failing (the diary and the CSV on a full disk; --filler FILE: removed to
// make room).
// Prints "ok"/"FAIL" lines; exit 0 when every check held, 1 otherwise.
'use strict';
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const TICK_MS = 700;
// Two ticks, and room for a loaded machine: the floor is one tick plus the
// exchange with the instrument.
const TWO_TICKS_MS = 2 * TICK_MS + 1600;

const args = {};
for (let i = 2; i < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
let failures = 0;

function log(text) { process.stdout.write(text + '\n'); }
function check(ok, what, detail) {
  log((ok ? 'ok   ' : 'FAIL ') + what + (ok || detail === undefined ? '' : '  (' + detail + ')'));
  if (!ok) failures++;
  return ok;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// One or more control lines to the instrument; every reply must be "ok".
function ask(...lines) {
  return new Promise((resolve, reject) => {
    const s = net.createConnection(args.control);
    let data = '';
    s.on('connect', () => s.write(lines.join('\n') + '\n'));
    s.on('data', (d) => {
      data += d;
      const replies = data.split('\n');
      if (replies.length > lines.length) {
        s.end();
        const bad = replies.slice(0, lines.length).filter((r) => !r.startsWith('ok'));
        if (bad.length) reject(new Error('instrument refused: ' + bad.join('; ')));
        else resolve(replies[lines.length - 1]);
      }
    });
    s.on('error', reject);
  });
}

function chromium() {
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  }
  return '/usr/bin/chromium';
}

async function launch() {
  const flags = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  // Chromium refuses to start as root inside its sandbox; users are not root.
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  if (args.spki) flags.push('--ignore-certificate-errors-spki-list=' + args.spki);
  return puppeteer.launch({
    executablePath: chromium(), headless: true, args: flags,
    userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), 'live-chromium.')),
  });
}

// The page reaches watch through this relay, so a test can break the
// network between them (as a phone's Wi-Fi drops) without touching watch.
const relay = {
  sockets: new Set(),
  broken: false,
  start(target) {
    const url = new URL(target);
    this.server = net.createServer((client) => {
      if (this.broken) { client.destroy(); return; }
      const upstream = net.createConnection(Number(url.port), url.hostname);
      for (const s of [client, upstream]) {
        this.sockets.add(s);
        s.on('close', () => this.sockets.delete(s));
        s.on('error', () => {});
      }
      client.pipe(upstream);
      upstream.pipe(client);
      client.on('close', () => upstream.destroy());
      upstream.on('close', () => client.destroy());
    });
    return new Promise((resolve) => this.server.listen(0, '127.0.0.1', () =>
      resolve(url.protocol + '//127.0.0.1:' + this.server.address().port + url.pathname)));
  },
  cut() {
    this.broken = true;
    for (const s of this.sockets) s.destroy();
  },
  mend() { this.broken = false; },
};

async function text(page, id) {
  return page.$eval('#' + id, (e) => e.textContent);
}

// Resolves with the milliseconds it took until the page shows what fn checks.
async function until(page, fn, arg, what, timeout = 10000) {
  const started = Date.now();
  try {
    await page.waitForFunction(fn, { timeout, polling: 'mutation' }, arg);
  } catch (e) {
    check(false, what, 'not within ' + timeout + ' ms');
    throw e;
  }
  return Date.now() - started;
}

const valueIs = (v) => document.getElementById('value').textContent === v &&
  !document.getElementById('panel').hidden;

// The window's bar for a reading and its threshold: value / threshold,
// full above 0.99 (the panel's rule), in percent with one decimal.
function barPercent(value, threshold) {
  let ratio = threshold > 0.001 ? Math.min(1, Math.max(0, value) / threshold) : 1;
  if (ratio > 0.99) return 100;
  return Math.round(ratio * 1000) / 10;
}

async function meter(page) {
  return page.$eval('[role="meter"]', (e) => ({
    now: Number(e.getAttribute('aria-valuenow')), min: e.getAttribute('aria-valuemin'),
    max: e.getAttribute('aria-valuemax'),
  }));
}

async function noSidewaysScroll(page) {
  return page.evaluate(() => document.documentElement.scrollWidth <= document.documentElement.clientWidth &&
    document.body.scrollWidth <= window.innerWidth);
}

// The chart as its reader sees it: each value label's number by its
// gridline, each time label by its mark, the threshold line, the trace's
// points, and every text with its box and its size on the screen (CSS px).
async function chartSeen(page) {
  return page.evaluate(() => {
    const svg = document.getElementById('chart');
    const box = svg.getBoundingClientRect();
    const view = (svg.getAttribute('viewBox') || '0 0 0 0').split(' ').map(Number);
    const scale = view[2] > 0 ? box.width / view[2] : 1;
    const at = (e, name) => Number(e.getAttribute(name));
    const marks = (kind, name) => [...svg.querySelectorAll('g.' + kind)].map((g) => ({
      text: g.querySelector('text').textContent, at: at(g.querySelector('line'), name) * scale,
    }));
    const line = svg.querySelector('line.threshold');
    return {
      width: box.width, height: box.height,
      values: marks('value-tick', 'y1'), times: marks('time-tick', 'x1'),
      threshold: line && { x1: at(line, 'x1') * scale, x2: at(line, 'x2') * scale,
        y1: at(line, 'y1') * scale, y2: at(line, 'y2') * scale },
      trace: [...svg.querySelectorAll('polyline.trace')].flatMap((l) => l.getAttribute('points').trim().split(' ')
        .map((p) => p.split(',').map((n) => Number(n) * scale))),
      texts: [...svg.querySelectorAll('text')].filter((t) => t.textContent !== '').map((t) => {
        const r = t.getBoundingClientRect();
        return { text: t.textContent, left: r.left - box.left, right: r.right - box.left, top: r.top - box.top,
          bottom: r.bottom - box.top, px: parseFloat(getComputedStyle(t).fontSize) * scale };
      }),
    };
  });
}

// The value axis of a chart seen: from the "0" label's gridline to the top
// label's, every label on one straight scale; y of a value, or null.
function valueScale(seen) {
  const v = seen.values.map((m) => ({ value: Number(m.text), y: m.at }));
  if (v.length < 3 || seen.values[0].text !== '0' || v.some((m) => !isFinite(m.value))) return null;
  const top = v[v.length - 1];
  const y = (value) => v[0].y + (value / top.value) * (top.y - v[0].y);
  const straight = v.every((m, i) => (i === 0 || (m.value > v[i - 1].value && m.y < v[i - 1].y)) &&
    Math.abs(y(m.value) - m.y) < 0.5);
  return straight ? { y: y, top: top.value } : null;
}

// The time axis of a chart seen: labels "hh:mm" or "hh:mm:ss" left to
// right in time, on one straight scale; the time of day (s) at x, or null.
function timeScale(seen) {
  const t = seen.times.map((m) => {
    const f = /^(\d\d):(\d\d)(?::(\d\d))?$/.exec(m.text);
    return f ? { s: +f[1] * 3600 + +f[2] * 60 + +(f[3] || 0), x: m.at } : null;
  });
  if (t.length < 2 || t.includes(null)) return null;
  const a = t[0], b = t[t.length - 1];
  const secondsAt = (x) => a.s + ((x - a.x) / (b.x - a.x)) * (b.s - a.s);
  const straight = t.every((m, i) => (i === 0 || (m.s > t[i - 1].s && m.x > t[i - 1].x)) &&
    Math.abs(secondsAt(m.x) - m.s) * (b.x - a.x) / (b.s - a.s) < 1.5);
  return straight ? { secondsAt: secondsAt, count: t.length, pixelsPerSecond: (b.x - a.x) / (b.s - a.s) } : null;
}

function secondsOfDay(iso) {
  const m = /T(\d\d):(\d\d):(\d\d)$/.exec(iso);
  return +m[1] * 3600 + +m[2] * 60 + +m[3];
}

// The axis labels there, and every text of the chart at 11 CSS px or more,
// inside it, none over another.
function textsReadable(seen, where) {
  const small = seen.texts.filter((t) => !(t.px >= 11)).map((t) => t.text + ' at ' + t.px + ' px');
  const out = seen.texts.filter((t) => t.left < -0.5 || t.top < -0.5 || t.right > seen.width + 0.5 ||
    t.bottom > seen.height + 0.5).map((t) => t.text + ' outside');
  const over = [];
  seen.texts.forEach((a, i) => seen.texts.slice(i + 1).forEach((b) => {
    if (a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5)
      over.push(a.text + ' over ' + b.text);
  }));
  const faults = small.concat(out, over);
  if (seen.values.length < 3 || seen.times.length < 2) faults.push('no axis labels');
  check(faults.length === 0, where + ': the axis labels readable: 11 px or more, inside the chart, none over another',
    faults.join(', '));
}

// The value axis, the threshold line at the threshold's height and the
// time labels where the readings are.
async function scaleHolds(page, where, unit, timeLabels) {
  const seen = await chartSeen(page);
  const status = await page.evaluate(async () => (await (await fetch('/api/status')).json()));
  const history = await page.evaluate(async () => (await (await fetch('/api/history')).json()));
  const values = valueScale(seen);
  check(values !== null, where + ': a value axis from 0 with labels on one scale', JSON.stringify(seen.values));
  check(seen.texts.some((t) => t.text === unit), where + ': the axis in the reading\'s unit "' + unit + '"',
    seen.texts.map((t) => t.text).join('|'));
  const ys = seen.trace.map((p) => p[1]);
  const readings = history.filter((p) => p.connected && p.value != null).map((p) => p.value);
  check(values !== null && ys.length > 0 &&
    ys.every((y) => y >= values.y(values.top) - 0.5 && y <= values.y(0) + 0.5) &&
    values.top >= Math.max(...readings, status.threshold),
  where + ': the top of the axis above every reading and the threshold', values && values.top);
  const line = seen.threshold;
  const want = values && values.y(status.threshold);
  check(values !== null && line && line.y1 === line.y2 && Math.abs(line.y1 - want) < 0.6 &&
    line.x2 - line.x1 > seen.width / 2,
  where + ': the threshold ' + status.threshold + ' a line across at its height on the axis',
  JSON.stringify(line) + ' want y ' + want);
  const times = timeScale(seen);
  check(times !== null && times.count >= timeLabels,
    where + ': ' + timeLabels + ' or more time labels, left to right on one scale',
    JSON.stringify(seen.times));
  // The trace begins at the first reading the history holds.
  const first = seen.trace.length ? Math.min(...seen.trace.map((p) => p[0])) : NaN;
  const at = times ? times.secondsAt(first) : NaN;
  const wanted = secondsOfDay(history.find((p) => p.connected).time);
  check(Math.abs(at - wanted) * (times ? times.pixelsPerSecond : 0) < 1.5,
    where + ': the time labels where the readings are',
    at + ' s of the day at the trace\'s start, the first reading at ' + wanted + ' s');
  textsReadable(seen, where);
  return seen;
}

async function changeTo(page, value, shown, what) {
  await ask('set d ' + value);
  const took = await until(page, valueIs, shown, what);
  check(took <= TWO_TICKS_MS, what + ' within two ticks (' + took + ' ms)', took + ' ms');
  return took;
}

const cases = {
  async follow(page) {
    await until(page, valueIs, '0.25', 'the first reading');
    check(await text(page, 'unit') === 'uSv/h' && await text(page, 'mode') === 'Gamma',
      'value 0.25, unit uSv/h, mode Gamma', await text(page, 'unit') + ' ' + await text(page, 'mode'));
    check((await text(page, 'upper')).startsWith('Disp.= '), 'the statistical error as the panel writes it');
    let m = await meter(page);
    check(m.min === '0' && m.max === '100' && m.now === barPercent(0.25, 1), 'the meter: 0..100, now 25', JSON.stringify(m));
    await page.evaluate(() => { window.stayedLoaded = true; });
    await changeTo(page, '0.60', '0.60', 'a change at the instrument shows');
    check(await page.evaluate(() => window.stayedLoaded === true), 'without a reload');
    m = await meter(page);
    check(m.now === barPercent(0.6, 1), 'aria-valuenow as the window\'s bar', m.now);
    check(await page.$eval('#fill', (e) => e.className) === 'fill yellow', 'the bar yellow above half');
    await ask('set d 1.50');
    await until(page, () => document.getElementById('panel').classList.contains('over'), null, 'over the threshold');
    const red = await page.$eval('#value', (e) => getComputedStyle(e).color);
    check(red === 'rgb(255, 0, 0)' && await text(page, 'value') === '1.50', 'over: the value in red', red);
    m = await meter(page);
    check(m.now === 100 && await page.$eval('#fill', (e) => e.className) === 'fill red', 'the bar full and red');
    await ask('set d 0.20');
    await until(page, () => !document.getElementById('panel').classList.contains('over'), null, 'under it again');
    check(await page.$eval('#value', (e) => getComputedStyle(e).color) === 'rgb(0, 0, 0)' &&
      (await meter(page)).now === barPercent(0.2, 1), 'under: black again, the bar at 20');
    await ask('set d 1500', 'set C 5000');
    await until(page, () => document.getElementById('unit').textContent === 'mSv/h', null, 'ranged to mSv/h');
    check(await text(page, 'value') === '1.50' && (await meter(page)).now === barPercent(1500, 5000),
      'ranged as the panel: 1.50 mSv/h, the bar of 1500 against 5000');
    await ask('set S 0', 'set c 42', 'set p 100');
    await until(page, () => document.getElementById('mode').textContent === 'Scan', null, 'the mode changes');
    await until(page, valueIs, '42', 'Scan 42');
    check(await text(page, 'unit') === '1/sec' && (await meter(page)).now === 42, 'Scan: 42 1/sec, the bar at 42');
    await ask('set S 4', 'set e 4.75', 'set B 10');
    await until(page, valueIs, '4.75', 'Beta 4.75');
    check(await text(page, 'unit') === '1/min\u2022cm' && !(await page.$eval('#squared', (e) => e.hidden)),
      'Beta: 1/min\u2022cm with its raised 2');
    await ask('set S 2', 'set b 12.5', 'set a 3723.9');
    await until(page, () => document.getElementById('mode').textContent === 'Dose', null, 'Dose');
    await until(page, () => document.getElementById('upper').textContent === 'Time = 01:02:03', null,
      'Dose: the measuring time in place of the error');
    check(await text(page, 'value') === '12.5' && await text(page, 'unit') === 'uSv', 'Dose: 12.5 uSv');
  },

  async unplug(page) {
    await until(page, valueIs, '0.25', 'the first reading');
    await sleep(2500);
    const before = await page.$$eval('#chart polyline.trace', (l) => l.length);
    check(before === 1, 'one trace while connected', before);
    await ask('unplug');
    const took = await until(page, () => !document.getElementById('away').hidden &&
      document.getElementById('panel').hidden, null, 'the loss shows');
    check(took <= TWO_TICKS_MS, 'the loss shows within two ticks (' + took + ' ms)', took + ' ms');
    check(await text(page, 'no-device') === 'No connected device', '"No connected device"');
    check(/^since \d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/.test(await text(page, 'lost')), 'with the time it was lost',
      await text(page, 'lost'));
    await sleep(3000);
    await ask('set d 0.40', 'plug');
    await until(page, valueIs, '0.40', 'the reading back after the plug');
    check(await page.$eval('#away', (e) => e.hidden), '"No connected device" gone');
    await sleep(2500);
    const traces = await page.$$eval('#chart polyline.trace', (lines) => lines.map((l) => {
      const pts = l.getAttribute('points').trim().split(' ').map((p) => Number(p.split(',')[0]));
      return [Math.min(...pts), Math.max(...pts)];
    }));
    check(traces.length === 2 && traces[0][1] < traces[1][0], 'the chart: two traces, the gap left open',
      JSON.stringify(traces));
    // The network breaks and comes back: what the page missed meanwhile
    // comes from the history once its stream is back.
    const asked = [];
    page.on('request', (r) => { if (r.url().includes('/api/history')) asked.push(r.url()); });
    relay.cut();
    await until(page, () => document.getElementById('live').classList.contains('stale'), null,
      'the page shows its stream broke');
    await ask('set d 0.70');
    await sleep(2500);
    await ask('set d 0.80');
    await sleep(1500);
    relay.mend();
    await until(page, valueIs, '0.80', 'the stream back', 15000);
    await until(page, () => !document.getElementById('live').classList.contains('stale'), null, 'live again');
    await sleep(1000);
    check(asked.some((u) => /\/api\/history\?since=\d{4}-\d\d-\d\dT\d\d%3A\d\d%3A\d\d$/.test(u)),
      'after the reconnection the missed readings were asked for since the last held', asked.join(' '));
    const after = await page.$$eval('#chart polyline.trace', (l) => l.length);
    check(after === 2, 'the gap still open after the catch-up', after);
    // 0.70 came and went while the page was cut off: only the history had it.
    const history = await page.evaluate(async () => (await (await fetch('/api/history')).json()));
    check(history.some((p) => p.value === 0.7), 'the history holds the reading of the break');
    // Where 0.7 sits on the chart's value axis.
    const seen = await chartSeen(page);
    const values = valueScale(seen);
    const drawn = values !== null && seen.trace.some((p) => Math.abs(p[1] - values.y(0.7)) < 0.06);
    check(drawn, 'and the chart has it: the page caught up');
  },

  async texts(page) {
    const dialogs = [];
    page.on('dialog', async (d) => { dialogs.push(d.message()); await d.dismiss(); });
    await until(page, () => document.getElementById('mode').textContent === '\u0413\u0430\u043c\u043c\u0430', null,
      'a Russian instrument: "\u0413\u0430\u043c\u043c\u0430"');
    check(await text(page, 'unit') === '\u043c\u043a\u0417\u0432/\u0447' &&
      (await text(page, 'upper')).startsWith('\u0414\u0438\u0441\u043f. = ') &&
      await text(page, 'threshold-label') === '\u041f\u043e\u0440\u043e\u0433' &&
      await page.evaluate(() => document.documentElement.lang) === 'ru',
    'Russian unit, error, threshold label and page language', await text(page, 'unit'));
    check((await text(page, 'title')).includes(', \u043d\u043e\u043c\u0435\u0440 1001'), 'the Russian title');
    await ask('set Q 1');
    await until(page, () => document.getElementById('mode').textContent === 'Gamma', null,
      'the instrument switched to English: "Gamma"');
    check(await text(page, 'unit') === 'uSv/h' && await page.evaluate(() => document.documentElement.lang) === 'en',
      'English unit and language');
    const markup = '<script>alert(1)</script><b>x</b>';
    await ask('set Y ' + markup);
    await until(page, (m) => document.getElementById('title').textContent.includes(m), markup,
      'a title holding markup');
    const title = await page.$eval('#title', (e) => ({ children: e.children.length, text: e.textContent }));
    check(title.children === 0 && title.text.endsWith('firmware ' + markup), 'it shows as those characters',
      JSON.stringify(title));
    check((await page.title()).includes(markup), 'the tab title too');
    check(await page.$$eval('script', (s) => s.length) === 1 && (await page.$$('b')).length === 0,
      'no element made of it');
    await sleep(1000);
    check(dialogs.length === 0, 'and nothing of it ran', dialogs.join(';'));
  },

  // The failing diary and CSV told on the page, in English, then in
  // Russian, then over once there is room.
  async failing(page) {
    const lineOf = (what) => page.evaluate((w) => {
      const p = document.querySelector('#errors p[data-what="' + w + '"]');
      if (!p) return null;
      const box = p.getBoundingClientRect();
      return { text: p.textContent, ongoing: p.classList.contains('ongoing'), height: box.height,
        shown: !document.getElementById('errors').hidden && getComputedStyle(p).visibility === 'visible' };
    }, what);
    await until(page, () => document.querySelector('#errors p[data-what="diary"]') &&
      document.querySelector('#errors p[data-what="csv"]'), null, 'the failing diary and CSV on the page', 15000);
    const time = '\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d';
    const why = ' \\(No space left on device\\)$';
    let diary = await lineOf('diary');
    let csv = await lineOf('csv');
    check(diary.shown && diary.height > 0 && diary.ongoing, 'the diary line is shown, as failing now',
      JSON.stringify(diary));
    check(new RegExp('^Diary: cannot write since ' + time + ' \u2014 \\d+ records not written' + why).test(diary.text),
      'in English: since when, how many records, why', diary.text);
    check(new RegExp('^CSV file: cannot write since ' + time + ' \u2014 \\d+ lines not written' + why).test(csv.text),
      'the CSV line too', csv.text);
    check(await text(page, 'value') === '0.25' && !(await page.$eval('#panel', (e) => e.hidden)),
      'beside the reading');
    await ask('set Q 0');
    await until(page, () => ((document.querySelector('#errors p[data-what="diary"]') || {}).textContent || '')
      .startsWith('\u0414\u043d\u0435\u0432\u043d\u0438\u043a: '), null, 'the diary line in Russian');
    diary = await lineOf('diary');
    csv = await lineOf('csv');
    check(new RegExp('^\u0414\u043d\u0435\u0432\u043d\u0438\u043a: \u0437\u0430\u043f\u0438\u0441\u044c ' +
      '\u043d\u0435 \u0443\u0434\u0430\u0451\u0442\u0441\u044f \u0441 ' + time + ' \u2014 \u043d\u0435 ' +
      '\u0437\u0430\u043f\u0438\u0441\u0430\u043d\u043e \u0437\u0430\u043f\u0438\u0441\u0435\u0439: \\d+' + why)
      .test(diary.text), 'in Russian: since when, how many records, why', diary.text);
    check(csv.text.startsWith('\u0424\u0430\u0439\u043b CSV: '), 'the CSV line in Russian', csv.text);
    await page.setViewport({ width: 360, height: 740, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
    await sleep(500);
    check(await noSidewaysScroll(page), 'at 360 px the lines wrap: no sideways scroll');
    if (args.shots) {
      fs.mkdirSync(args.shots, { recursive: true });
      await page.screenshot({ path: path.join(args.shots, 'live-360-failing-ru.png') });
    }
    fs.unlinkSync(args.filler);
    await until(page, () => !document.querySelector('#errors p[data-what="diary"]').classList.contains('ongoing') &&
      !document.querySelector('#errors p[data-what="csv"]').classList.contains('ongoing'), null,
    'both written again once there is room', 15000);
    diary = await lineOf('diary');
    check(new RegExp('^\u0414\u043d\u0435\u0432\u043d\u0438\u043a: \u043d\u0435 ' +
      '\u0437\u0430\u043f\u0438\u0441\u0430\u043d\u043e \u0437\u0430\u043f\u0438\u0441\u0435\u0439: \\d+, ' +
      '\u0441 ' + time + ' \u043f\u043e \\d\\d:\\d\\d:\\d\\d' + why).test(diary.text),
    'the line stays, telling from when to when', diary.text);
  },

  async layout(page) {
    const shots = args.shots || '.';
    fs.mkdirSync(shots, { recursive: true });
    await until(page, valueIs, '0.25', 'the first reading');
    await sleep(3000);  // a few points for the chart
    await page.screenshot({ path: path.join(shots, 'live-1280.png') });
    await page.setViewport({ width: 360, height: 740, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
    await sleep(500);
    check(await noSidewaysScroll(page), 'at 360 px nothing scrolls sideways');
    const widths = await page.evaluate(() => ({
      chart: document.getElementById('chart').getBoundingClientRect().width,
      panel: document.getElementById('panel').getBoundingClientRect().right,
    }));
    check(widths.chart <= 360 && widths.chart > 250 && widths.panel <= 360, 'the chart shrinks to the width',
      JSON.stringify(widths));
    await page.screenshot({ path: path.join(shots, 'live-360.png') });
    // The longest title and an over-threshold Russian panel still fit.
    await ask('set Y ' + 'W'.repeat(40), 'set Q 0', 'set d 1.50', 'set C 1.00');
    await until(page, () => document.getElementById('panel').classList.contains('over'), null, 'over, in Russian');
    await sleep(300);
    check(await noSidewaysScroll(page), 'a 40-letter firmware text and the Russian panel: no sideways scroll');
    await page.screenshot({ path: path.join(shots, 'live-360-over-ru.png') });
    await ask('unplug');
    await until(page, () => !document.getElementById('away').hidden, null, 'away');
    check(await noSidewaysScroll(page), 'away: no sideways scroll');
    await page.screenshot({ path: path.join(shots, 'live-360-away.png') });
    log('screenshots in ' + shots);
  },

  // The chart's scale at a desktop's and a phone's width, the threshold
  // line following the threshold, "since" in both languages, the icon.
  async scale(page) {
    const shots = args.shots || '.';
    fs.mkdirSync(shots, { recursive: true });
    await until(page, valueIs, '0.25', 'the first reading');
    for (const v of ['0.40', '0.60', '0.35', '0.50']) {
      await sleep(1500);
      await ask('set d ' + v);
    }
    await until(page, valueIs, '0.50', 'a few readings over some seconds');
    await sleep(300);
    await scaleHolds(page, '1280 px', '\u00b5Sv/h', 3);
    let seen = await chartSeen(page);
    check(seen.texts.some((t) => t.text === 'Threshold'), 'the threshold line labelled "Threshold"');
    await page.screenshot({ path: path.join(shots, 'live-scale-1280.png') });
    // A higher threshold: the line moves up to it and the axis takes it in.
    await ask('set C 2.50');
    await until(page, () => document.getElementById('threshold').textContent.startsWith('2.50'), null,
      'the threshold raised to 2.50');
    await sleep(300);
    await scaleHolds(page, 'threshold 2.50', '\u00b5Sv/h', 3);
    await page.setViewport({ width: 360, height: 740, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
    await sleep(500);
    await scaleHolds(page, '360 px (fewer time labels)', '\u00b5Sv/h', 2);
    await page.screenshot({ path: path.join(shots, 'live-scale-360.png') });
    // Three hours held (the history as watch would answer after them, the
    // stream live): the time labels in hours and minutes.
    const hours = await page.browser().newPage();
    const two = (n) => String(n).padStart(2, '0');
    const iso = (ms) => {
      const d = new Date(ms);
      return d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate()) + 'T' + two(d.getHours()) + ':' +
        two(d.getMinutes()) + ':' + two(d.getSeconds());
    };
    const held = [];
    for (let i = 180; i >= 1; i--) {
      held.push({ time: iso(Date.now() - i * 60000), connected: true, mode: 'Gamma',
        value: Math.round(30 + 10 * Math.sin(i / 9)) / 100, unit: '\u00b5Sv/h', over_threshold: false });
    }
    await hours.setRequestInterception(true);
    hours.on('request', (r) => (new URL(r.url()).pathname === '/api/history'
      ? r.respond({ status: 200, contentType: 'application/json', body: JSON.stringify(held) }) : r.continue()));
    for (const [width, where, least] of [[1280, '1280 px, 3 h', 3], [360, '360 px, 3 h', 2]]) {
      const phone = width < 400;
      await hours.setViewport({ width: width, height: 900, deviceScaleFactor: phone ? 2 : 1, isMobile: phone });
      if (width === 1280) await hours.goto(page.url(), { waitUntil: 'load' });
      await until(hours, valueIs, '0.50', where + ': the page');
      await sleep(700);
      seen = await scaleHolds(hours, where, '\u00b5Sv/h', least);
      check(seen.times.length > 0 && seen.times.every((t) => /^\d\d:\d\d$/.test(t.text)),
        where + ': the time labels hh:mm', seen.times.map((t) => t.text).join(' '));
    }
    await hours.screenshot({ path: path.join(shots, 'live-scale-360-hours.png') });
    await hours.close();
    const lost = async (word) => {
      await ask('unplug');
      await until(page, () => !document.getElementById('away').hidden, null, 'away');
      const since = (await page.evaluate(async () => (await (await fetch('/api/status')).json()))).since;
      check(await text(page, 'lost') === word + ' ' + since.replace('T', ' '), 'away: "' + word + ' ' + since + '"',
        await text(page, 'lost'));
    };
    await lost('since');
    await ask('set Q 0', 'plug');
    await until(page, () => document.getElementById('mode').textContent === '\u0413\u0430\u043c\u043c\u0430', null,
      'back, in Russian');
    await sleep(300);
    seen = await chartSeen(page);
    check(seen.texts.some((t) => t.text === '\u043c\u043a\u0417\u0432/\u0447') &&
      seen.texts.some((t) => t.text === '\u041f\u043e\u0440\u043e\u0433'),
    'in Russian the axis in "\u043c\u043a\u0417\u0432/\u0447", the line labelled "\u041f\u043e\u0440\u043e\u0433"',
    seen.texts.map((t) => t.text).join('|'));
    textsReadable(seen, 'Russian');
    await lost('\u0441');
    // The browser's own request for an icon is answered with one it can draw.
    const icon = await page.evaluate(async () => {
      const answer = await fetch('/favicon.ico');
      const image = new Image();
      image.src = '/favicon.ico';
      let width = 0;
      try {
        await image.decode();
        width = image.naturalWidth;
      } catch (e) { /* not an image */ }
      return { status: answer.status, type: answer.headers.get('content-type'), width: width };
    });
    check(icon.status === 200 && /^image\//.test(icon.type) && icon.width > 0,
      '/favicon.ico: 200, an image type, an image the browser draws', JSON.stringify(icon));
  },

  // Change -> page, measured in the browser over N changes at random phases
  // of the tick. Prints the figures.
  async latency(page) {
    await until(page, valueIs, '0.25', 'the first reading');
    await page.evaluate(() => {
      window.shownAt = {};
      new MutationObserver(() => {
        const v = document.getElementById('value').textContent;
        if (!(v in window.shownAt)) window.shownAt[v] = performance.timeOrigin + performance.now();
      }).observe(document.getElementById('value'), { childList: true, characterData: true, subtree: true });
    });
    const n = Number(args.changes || 30);
    const delays = [];
    for (let i = 0; i < n; i++) {
      await sleep(300 + Math.random() * 900);
      const v = (1 + i / 100).toFixed(2);  // below 10 uSv/h: two decimals on the panel
      const asked = Date.now();
      await ask('set d ' + v);
      await page.waitForFunction((x) => window.shownAt[x] !== undefined, { timeout: 10000, polling: 20 }, v);
      delays.push((await page.evaluate((x) => window.shownAt[x], v)) - asked);
    }
    delays.sort((a, b) => a - b);
    const median = delays[Math.floor(delays.length / 2)];
    log(`instrument change -> page (SSE, 700 ms poll, measured in the browser): median ${median.toFixed(0)} ms, ` +
      `worst ${delays[delays.length - 1].toFixed(0)} ms, best ${delays[0].toFixed(0)} ms (n=${delays.length})`);
  },
};

async function main() {
  const run = cases[args.case];
  if (!run) {
    log('usage: live_page.js --url URL --control SOCKET --case ' + Object.keys(cases).join('|'));
    return 2;
  }
  const browser = await launch();
  try {
    const page = await browser.newPage();
    const problems = [];
    page.on('pageerror', (e) => problems.push('script error: ' + e.message));
    page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
    await page.setViewport({ width: 1280, height: 900 });
    if (args.user) await page.authenticate({ username: args.user, password: args.password });
    await page.goto(await relay.start(args.url), { waitUntil: 'load' });
    if (args.spki) check(await page.evaluate(() => location.protocol) === 'https:', 'the page came over https');
    await run(page);
    // The network's breaks aside, the page raised nothing (no 404: the icon is served too).
    const real = problems.filter((p) => !p.includes('ERR_INTERNET_DISCONNECTED') && !p.includes('net::'));
    check(real.length === 0, 'no script error on the page', real.join('; '));
  } catch (e) {
    check(false, 'the scenario ran to its end', e.message);
  } finally {
    await browser.close();
    relay.server.close();
  }
  return failures ? 1 : 0;
}

main().then((code) => process.exit(code), (e) => { log('FAILED: ' + e.stack); process.exit(1); });
