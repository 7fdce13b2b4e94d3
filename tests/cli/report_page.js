// The report page in a real browser: Chromium headless, driven by
// puppeteer-core, at a phone's width (360 px) and a desktop's (1280 px).
//   node report_page.js --shots DIR PAGE:KIND...
// KIND: "days" (records on several days, Dose among them: the per-day
// tables and the accumulated dose must be there), "plain" (the figures
// only). Every page: the viewport meta, nothing past the right edge, the
// charts as wide as the page's column and shaped by their viewBox, drawn
// for the width (their text 11 px or more on screen), the
// tables as cards on the phone, the figures filled in, times without "T".
// Prints "ok"/"FAIL" lines; exit 0 when every check held, 1 otherwise.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

let shots = null;
const pages = [];
for (let i = 2; i < process.argv.length; ++i) {
  if (process.argv[i] === '--shots') shots = process.argv[++i];
  else pages.push(process.argv[i]);
}
let failures = 0;
function check(ok, what, detail) {
  process.stdout.write((ok ? 'ok   ' : 'FAIL ') + what + (ok || detail === undefined ? '' : '  (' + detail + ')') + '\n');
  if (!ok) failures++;
  return ok;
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

// Everything the checks need, measured inside the page.
function measure() {
  const vw = document.documentElement.clientWidth;
  const meta = document.querySelector('meta[name="viewport"]');
  let widest = { right: 0, what: '' };
  for (const e of document.body.querySelectorAll('*')) {
    if (e.closest('svg') && e.tagName.toLowerCase() !== 'svg') continue;  // inside a chart: the chart's box counts
    const r = e.getBoundingClientRect();
    if (r.width > 0 && r.right > widest.right) widest = { right: r.right, what: e.tagName + (e.id ? '#' + e.id : '') };
  }
  // The charts shown (a figure holds a desktop and a phone drawing, one of
  // them hidden), each with the smallest of its texts as drawn on screen.
  const shownPerFigure = [...document.querySelectorAll('figure')].map((f) =>
    [...f.querySelectorAll('svg')].filter((s) => s.getBoundingClientRect().width > 0).length);
  const charts = [...document.querySelectorAll('figure svg')].filter((s) => s.getBoundingClientRect().width > 0).map((s) => {
    const box = s.getBoundingClientRect();
    const parent = s.parentElement;
    const cs = getComputedStyle(parent);
    const inner = parent.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
    const vb = (s.getAttribute('viewBox') || '').split(/\s+/).map(Number);
    const scale = vb.length === 4 && vb[2] > 0 ? box.width / vb[2] : 0;
    const texts = [...s.querySelectorAll('text')].filter((t) => t.textContent.trim() !== '');
    const smallestText = Math.min(...texts.map((t) => parseFloat(getComputedStyle(t).fontSize) * scale));
    return { width: box.width, height: box.height, inner, vb, smallestText, texts: texts.length };
  });
  const modeRows = [...document.querySelectorAll('#modes tbody tr[id^="mode-"]')].map((tr) =>
    [...tr.children].map((td) => td.textContent));
  const cards = (() => {
    const table = document.getElementById('modes');
    const head = table && (table.querySelector('thead') || table.querySelector('tr'));
    const td = table && table.querySelector('td');
    if (!head || !td) return { headShown: null, cellDisplay: null, label: null };
    return { headShown: getComputedStyle(head).display !== 'none', cellDisplay: getComputedStyle(td).display,
      label: getComputedStyle(td, '::before').content };
  })();
  const dayTables = [...document.querySelectorAll('table[id^="days-"]')].map((t) => ({
    id: t.id, dates: [...t.querySelectorAll('tbody tr')].map((tr) => tr.children[0].textContent) }));
  const dose = document.getElementById('dose');
  return {
    vw, scrollWidth: document.documentElement.scrollWidth, bodyScroll: document.body.scrollWidth,
    meta: meta ? meta.getAttribute('content') : null, widest, charts, shownPerFigure, modeRows, cards, dayTables,
    dose: dose ? dose.textContent : null, text: document.body.innerText,
    smallestFont: Math.min(...[...document.querySelectorAll('td,th,p,li')].map((e) => parseFloat(getComputedStyle(e).fontSize))),
  };
}

const TIME = /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$/;
const NUMBER = /^-?\d+(\.\d+)?(e[+-]\d+)?$/;

async function main() {
  const flags = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: chromium(), headless: true, args: flags,
    userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), 'report-chromium.')),
  });
  try {
    for (const entry of pages) {
      const cut = entry.lastIndexOf(':');
      const file = entry.slice(0, cut), kind = entry.slice(cut + 1);
      const name = path.basename(file);
      const widths = {};
      for (const width of [360, 1280]) {
        const page = await browser.newPage();
        await page.setViewport({ width, height: 800, isMobile: width < 500, hasTouch: width < 500 });
        await page.goto('file://' + path.resolve(file), { waitUntil: 'load' });
        const m = await page.evaluate(measure);
        const at = name + ' at ' + width + ' px: ';
        check(m.meta !== null && /width=device-width/.test(m.meta), at + 'a viewport meta', m.meta);
        check(m.vw === width, at + 'the layout viewport is the device width', m.vw);
        check(m.scrollWidth <= m.vw && m.bodyScroll <= m.vw, at + 'no sideways scroll',
          'scrollWidth ' + m.scrollWidth + ', body ' + m.bodyScroll);
        check(m.widest.right <= m.vw + 0.5, at + 'nothing past the right edge',
          m.widest.what + ' reaches ' + m.widest.right);
        check(m.smallestFont >= 12, at + 'text no smaller than 12 px', m.smallestFont);
        check(m.charts.length > 0, at + 'charts on the page', m.charts.length);
        let followed = true, shaped = true;
        for (const c of m.charts) {
          if (Math.abs(c.width - c.inner) > 1) followed = false;
          if (c.vb.length !== 4 || Math.abs(c.height / c.width - c.vb[3] / c.vb[2]) > 0.01) shaped = false;
        }
        check(followed, at + "each chart as wide as the page's column", JSON.stringify(m.charts[0]));
        check(shaped, at + "each chart's height follows its viewBox", JSON.stringify(m.charts[0]));
        check(m.shownPerFigure.length > 0 && m.shownPerFigure.every((n) => n === 1), at + 'one chart shown per figure',
          JSON.stringify(m.shownPerFigure));
        const small = m.charts.filter((c) => !(c.smallestText >= 11) || c.texts < 3);
        check(small.length === 0, at + "every chart's text at 11 px or more on screen",
          JSON.stringify(small.map((c) => [c.vb[2], c.smallestText.toFixed(1), c.texts])));
        // On the phone each chart is drawn for its width, not shrunk from the desktop's.
        const drawn = m.charts.map((c) => c.vb[2]);
        check(width === 360 ? drawn.every((w) => w <= 400) : drawn.every((w) => w === 960),
          at + 'the charts drawn for this width', JSON.stringify(drawn));
        widths[width] = m.charts.length ? m.charts[0].width : 0;
        if (width === 360) {
          check(!m.cards.headShown && m.cards.cellDisplay === 'flex' && /Median|Медиана|Mode|Режим/.test(m.cards.label),
            at + 'the tables stand as labelled cards', JSON.stringify(m.cards));
        } else {
          check(m.cards.headShown && m.cards.cellDisplay === 'table-cell', at + 'the tables are tables',
            JSON.stringify(m.cards));
        }
        check(!/\d{4}-\d\d-\d\dT\d\d:\d\d/.test(m.text), at + 'times written without "T"');
        let figures = m.modeRows.length > 0;
        for (const cells of m.modeRows) {
          if (cells.length !== 12 || !NUMBER.test(cells[4]) || !NUMBER.test(cells[5]) || !TIME.test(cells[7]) ||
              !/^\d+\.\d %$/.test(cells[10]) || !/^\d+$/.test(cells[11])) figures = false;
        }
        check(figures, at + 'median, 95th percentile, time of maximum, share over threshold per mode',
          JSON.stringify(m.modeRows[0]));
        if (kind === 'days') {
          const gamma = m.dayTables.find((t) => t.id === 'days-Gamma');
          check(gamma !== undefined && gamma.dates.length >= 2 && gamma.dates.every((d) => /^\d{4}-\d\d-\d\d$/.test(d)),
            at + 'a per-day table with its dates', JSON.stringify(m.dayTables.map((t) => t.id)));
          check(m.dose !== null && /\d/.test(m.dose), at + 'the dose accumulated over the span', m.dose);
        }
        if (shots) await page.screenshot({ path: path.join(shots, name + '-' + width + '.png'), fullPage: true });
        await page.close();
      }
      check(widths[1280] > 2 * widths[360], name + ": the charts' width follows the page",
        widths[360] + ' px at 360, ' + widths[1280] + ' px at 1280');
    }
  } finally {
    await browser.close();
  }
}

main().then(() => process.exit(failures ? 1 : 0), (e) => {
  process.stdout.write('FAIL ' + (e && e.stack || e) + '\n');
  process.exit(1);
});
