// The live page: shows /api/status, follows /events, draws /api/history.
// Every text that comes from the instrument goes in as text (textContent),
// never as markup.
'use strict';
(function () {
  const SVG = 'http://www.w3.org/2000/svg';
  const KEEP_MS = 24 * 3600 * 1000;
  const $ = (id) => document.getElementById(id);

  let points = [];      // {time, t, connected, mode, value, unit, over_threshold}, oldest first
  let current = null;   // the last status shown
  let drawPending = false;

  function setText(id, value) {
    $(id).textContent = value == null ? '' : String(value);
  }

  function shownTime(iso) {
    return iso ? iso.replace('T', ' ') : '';
  }

  // A local ISO time of the API, as milliseconds of the browser's clock.
  function timeOf(iso) {
    const m = /^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)$/.exec(iso || '');
    if (!m) return NaN;
    return new Date(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +m[6]).getTime();
  }

  // What the page says of a failing output (/api/status "errors"), in the
  // instrument's language: the output, then what was not done.
  const FAILED = {
    en: {
      diary: ['Diary', 'records not written'], csv: ['CSV file', 'lines not written'],
      stdout: ['Standard output', 'lines not printed'], stderr: ['Standard error', 'lines not printed'],
      failing: (since) => 'cannot write since ' + since, from: (a, b) => a + ' to ' + b,
      count: (n, what) => n + ' ' + what, notRead: 'nobody reads it',
    },
    ru: {
      diary: ['Дневник', 'не записано записей'], csv: ['Файл CSV', 'не записано строк'],
      stdout: ['Стандартный вывод', 'не напечатано строк'], stderr: ['Вывод ошибок', 'не напечатано строк'],
      failing: (since) => 'запись не удаётся с ' + since, from: (a, b) => 'с ' + a + ' по ' + b,
      count: (n, what) => what + ': ' + n, notRead: 'его никто не читает',
    },
  };

  function shownSpan(first, last) {
    const a = shownTime(first), b = shownTime(last);
    return a.slice(0, 10) === b.slice(0, 10) ? [a, b.slice(11)] : [a, b];
  }

  function errorLine(e, words) {
    const named = words[e.what] || [e.what, ''];
    const reason = e.reason === 'not read' ? words.notRead : e.reason;
    const count = words.count(e.count, named[1]);
    const span = shownSpan(e.since, e.last);
    const told = e.ongoing ? words.failing(span[0]) + ' \u2014 ' + count : count + ', ' + words.from(span[0], span[1]);
    return named[0] + ': ' + told + (reason ? ' (' + reason + ')' : '');
  }

  function showErrors(errors, language) {
    const box = $('errors');
    const words = FAILED[language] || FAILED.en;
    while (box.firstChild) box.removeChild(box.firstChild);
    for (const e of errors) {
      const line = document.createElement('p');
      line.className = e.ongoing ? 'ongoing' : '';
      line.dataset.what = e.what;
      line.textContent = errorLine(e, words);
      box.appendChild(line);
    }
    box.hidden = errors.length === 0;
  }

  function show(s) {
    current = s;
    const p = s.panel;
    showErrors(s.errors || [], p ? p.language : 'en');
    setText('title', s.instrument);
    document.title = s.instrument || 'DosiLink';
    document.documentElement.lang = p ? p.language : 'en';
    $('panel').hidden = !(s.connected && p);
    $('away').hidden = !!s.connected;
    if (!s.connected) {
      setText('no-device', s.no_device);
      setText('lost', s.since ? words().since + ' ' + shownTime(s.since) : '');
    }
    if (!p) return;
    setText('mode', p.mode_name);
    setText('upper', p.upper_right);
    setText('value', p.value_text);
    setText('unit', p.unit_text);
    $('squared').hidden = !p.unit_squared;
    const bar = $('bar');
    bar.setAttribute('aria-valuenow', String(p.bar_percent));
    bar.setAttribute('aria-label', p.threshold_label);
    const fill = $('fill');
    fill.style.width = p.bar_percent + '%';
    fill.className = 'fill ' + p.bar_colour;
    $('panel').classList.toggle('over', !!s.over_threshold);
    setText('threshold-label', p.threshold_label);
    setText('threshold', p.threshold_text
      ? p.threshold_text + ' ' + p.threshold_unit + (p.threshold_unit_squared ? '\u00b2' : '') : '');
    setText('time-label', p.time_label);
    setText('time', shownTime(s.time));
  }

  function pointOf(s) {
    if (!s.connected) return { time: s.since, connected: false };
    return {
      time: s.time, connected: true, mode: s.mode, value: s.normalized_value,
      unit: s.normalized_unit, over_threshold: !!s.over_threshold,
    };
  }

  function keepDay() {
    if (points.length === 0) return;
    const newest = points[points.length - 1].t;
    let drop = 0;
    while (drop < points.length && points[drop].t < newest - KEEP_MS) drop++;
    if (drop > 0) points = points.slice(drop);
  }

  function add(p) {
    p.t = timeOf(p.time);
    if (isNaN(p.t)) return;
    points.push(p);
    keepDay();
  }

  // What the server kept from since on replaces what is held from then;
  // events that came in meanwhile stay after it.
  async function catchUp(since) {
    const url = since ? '/api/history?since=' + encodeURIComponent(since) : '/api/history';
    const answer = await fetch(url, { cache: 'no-store' });
    if (!answer.ok) return;
    const got = await answer.json();
    const from = since ? timeOf(since) : -Infinity;
    got.forEach((p) => { p.t = timeOf(p.time); });
    const kept = got.filter((p) => !isNaN(p.t));
    const last = kept.length ? kept[kept.length - 1].t : from;
    points = points.filter((p) => p.t < from).concat(kept, points.filter((p) => p.t > last));
    keepDay();
    drawn = '';  // the points between may differ
    draw();
  }

  function node(name, attributes, parent) {
    const e = document.createElementNS(SVG, name);
    for (const k in attributes) e.setAttribute(k, String(attributes[k]));
    parent.appendChild(e);
    return e;
  }

  function label(parent, x, y, anchor, value, kind) {
    const e = node('text', { x: x, y: y, 'text-anchor': anchor }, parent);
    if (kind) e.setAttribute('class', kind);
    e.textContent = value;
    return e;
  }

  // The page's own few words and the chart's units, in the instrument's
  // language as the panel's texts are.
  const WORDS = { en: { since: 'since' }, ru: { since: '\u0441' } };
  const UNITS_RU = {
    '1/s': '1/\u0441', '\u00b5Sv/h': '\u043c\u043a\u0417\u0432/\u0447', '\u00b5Sv': '\u043c\u043a\u0417\u0432',
    '1/(min\u00b7cm\u00b2)': '1/(\u043c\u0438\u043d\u00b7\u0441\u043c\u00b2)',
  };
  const language = () => (current && current.panel && current.panel.language === 'ru' ? 'ru' : 'en');
  const words = () => WORDS[language()];

  // The value axis: 0 to a round top above max, in steps of 1, 2, 2.5 or 5
  // times a power of ten, two to four of them.
  function valueAxis(max) {
    const least = max / 3;
    const power = Math.pow(10, Math.floor(Math.log10(least)));
    const m = [1, 2, 2.5, 5, 10].find((k) => k * power >= least * (1 - 1e-9));
    const step = m * power;
    const digits = Math.max(0, -Math.floor(Math.log10(step) + 1e-9) + (m === 2.5 ? 1 : 0));
    const count = Math.max(1, Math.ceil((max * 1.05) / step - 1e-9));
    const ticks = [];
    for (let i = 0; i <= count; i++) ticks.push({ value: i * step, text: i === 0 ? '0' : (i * step).toFixed(digits) });
    return { top: count * step, ticks: ticks };
  }

  // Time marks at round local times: about six, three or more where they
  // fit, fewer on a phone.
  const TIME_STEPS_S = [1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400];
  function timeMarks(t0, t1, width) {
    const day = new Date(t0);
    day.setHours(0, 0, 0, 0);
    const firstAfter = (ms) => day.getTime() + Math.ceil((t0 - day.getTime()) / ms) * ms;
    const count = (s) => Math.floor((t1 - firstAfter(s * 1000)) / (s * 1000)) + 1;
    // The room of "hh:mm:ss" or "hh:mm" and a gap at the least, or a sixth of the width.
    const least = (s) => (s < 60 ? 54 : 40);
    const fits = (room) => TIME_STEPS_S.find((s) => count(s) * room(s) <= width) ||
      TIME_STEPS_S[TIME_STEPS_S.length - 1];
    let step = fits((s) => Math.max(least(s), width / 6));
    if (count(step) < 3) step = fits(least);
    const ms = step * 1000;
    const two = (n) => (n < 10 ? '0' : '') + n;
    const marks = [];
    for (let t = firstAfter(ms); t <= t1; t += ms) {
      const d = new Date(t);
      const seconds = step < 60 ? ':' + two(d.getSeconds()) : '';
      marks.push({ t: t, text: two(d.getHours()) + ':' + two(d.getMinutes()) + seconds });
    }
    return marks;
  }

  let drawn = '';  // what the chart shows now, to draw only on a change

  // The normalized value of the shown mode over the points held: one trace
  // per stretch without a gap, red points over the threshold, at most a
  // few points per pixel column; a value axis in the reading's unit, the
  // threshold as a line, time marks.
  function draw() {
    drawPending = false;
    const svg = $('chart');
    const width = Math.max(120, Math.round(svg.getBoundingClientRect().width) || 600);
    const height = Math.max(80, Math.round(svg.getBoundingClientRect().height) || 176);
    let mode = current && current.connected ? current.mode : null;
    for (let i = points.length - 1; mode == null && i >= 0; i--) if (points[i].connected) mode = points[i].mode;
    const threshold = current && current.mode === mode && current.threshold != null && current.threshold > 0
      ? current.threshold : null;
    const newest = points.length ? points[points.length - 1] : {};
    const shown = [width, height, mode, threshold, language(), points.length, points.length && points[0].t,
      newest.t, newest.connected, newest.value, newest.over_threshold].join(' ');
    if (shown === drawn) return;
    drawn = shown;
    svg.setAttribute('viewBox', '0 0 ' + width + ' ' + height);
    while (svg.firstChild) svg.removeChild(svg.firstChild);
    const top = 24, bottom = height - 22;
    if (points.length === 0) {
      node('line', { class: 'axis', x1: 0, y1: bottom, x2: width, y2: bottom }, svg);
      return;
    }
    let max = 0, unit = '';
    for (const p of points) {
      if (p.connected && p.mode === mode && p.value != null) {
        if (p.value > max) max = p.value;
        unit = p.unit;
      }
    }
    if (threshold != null && threshold > max) max = threshold;
    if (!(max > 0)) max = 1;
    const axis = valueAxis(max);
    const yOf = (v) => bottom - (Math.max(0, v) / axis.top) * (bottom - top);
    // The value labels right-aligned before the plot, as wide as the widest.
    const ticks = axis.ticks.map((k) => {
      const g = node('g', { class: 'value-tick' }, svg);
      const line = node('line', { class: k.value === 0 ? 'axis' : 'grid', y1: yOf(k.value), y2: yOf(k.value) }, g);
      return { line: line, text: label(g, 0, yOf(k.value) + 4, 'end', k.text) };
    });
    let left = 0;
    for (const k of ticks) left = Math.max(left, k.text.getComputedTextLength());
    left = Math.ceil(left) + 6;
    const right = width - 4;
    for (const k of ticks) {
      k.text.setAttribute('x', left - 4);
      k.line.setAttribute('x1', left);
      k.line.setAttribute('x2', right);
    }
    label(svg, 2, 12, 'start', language() === 'ru' && UNITS_RU[unit] || unit, 'axis-unit');
    const t0 = points[0].t, t1 = points[points.length - 1].t;
    const span = Math.max(1, t1 - t0);
    const xOf = (t) => left + ((t - t0) / span) * (right - left);
    const marks = timeMarks(t0, t1, right - left).map((m) => {
      const x = Math.round(xOf(m.t));
      const g = node('g', { class: 'time-tick' }, svg);
      node('line', { class: 'axis', x1: x, y1: bottom, x2: x, y2: bottom + 4 }, g);
      return { g: g, x: x, text: label(g, x, height - 3, 'start', m.text) };
    });
    // Each label centred under its mark, pushed in at the chart's sides; one
    // that would then crowd its neighbour is left out.
    let taken = -Infinity;
    for (const m of marks.map((k) => Object.assign(k, { width: k.text.getComputedTextLength() }))) {
      const from = Math.min(Math.max(0, m.x - m.width / 2), width - m.width);
      if (from < taken + 6) {
        svg.removeChild(m.g);
        continue;
      }
      m.text.setAttribute('x', from.toFixed(1));
      taken = from + m.width;
    }
    if (threshold != null) {
      const y = yOf(threshold).toFixed(1);
      node('line', { class: 'threshold', x1: left, y1: y, x2: right, y2: y }, svg);
      label(svg, right, y - 3, 'end', current.panel ? current.panel.threshold_label : '', 'threshold-label');
    }
    let traces = 0;
    let run = null;       // the trace's points so far, as "x,y" texts
    let column = null;    // the pixel column being gathered: {x, first, low, high, last, over}
    let lastY = null;
    const flush = () => {
      if (!column) return;
      const c = column;
      if (lastY != null) run.push(c.x + ',' + lastY.toFixed(1));
      for (const y of [c.first, c.low, c.high, c.last]) run.push(c.x + ',' + y.toFixed(1));
      lastY = c.last;
      if (c.over != null) node('circle', { class: 'over', cx: c.x, cy: c.over.toFixed(1), r: 2.5 }, svg);
      column = null;
    };
    const end = () => {
      flush();
      if (run && run.length) {
        node('polyline', { class: 'trace', points: run.join(' ') }, svg);
        traces++;
      }
      run = null;
      lastY = null;
    };
    for (const p of points) {
      if (!p.connected || p.mode !== mode || p.value == null) {
        end();
        continue;
      }
      if (!run) run = [];
      const x = Math.round(xOf(p.t));
      const y = yOf(p.value);
      if (column && column.x !== x) flush();
      if (!column) column = { x: x, first: y, low: y, high: y, last: y, over: null };
      column.low = Math.max(column.low, y);
      column.high = Math.min(column.high, y);
      column.last = y;
      if (p.over_threshold && (column.over == null || y < column.over)) column.over = y;
    }
    end();
    svg.dataset.traces = String(traces);
  }

  function drawSoon() {
    if (drawPending) return;
    drawPending = true;
    requestAnimationFrame(draw);
  }

  function newestTime() {
    return points.length ? points[points.length - 1].time : null;
  }

  function follow() {
    const events = new EventSource('/events');
    events.onopen = () => {
      $('live').classList.remove('stale');
      // After a break, what was missed; at the first open, all that is kept.
      catchUp(newestTime()).catch(() => {});
    };
    events.onmessage = (e) => {
      const s = JSON.parse(e.data);
      show(s);
      add(pointOf(s));
      drawSoon();
    };
    events.onerror = () => {
      $('live').classList.add('stale');
      // A refused stream is not tried again by the browser: by the page, later.
      if (events.readyState === EventSource.CLOSED) setTimeout(follow, 5000);
    };
  }

  async function start() {
    try {
      const answer = await fetch('/api/status', { cache: 'no-store' });
      if (answer.ok) show(await answer.json());
    } catch (e) {
      $('live').classList.add('stale');
    }
    follow();
    window.addEventListener('resize', drawSoon);
  }

  start();
})();
