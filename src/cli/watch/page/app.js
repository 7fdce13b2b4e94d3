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
      setText('lost', shownTime(s.since));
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
    draw();
  }

  function node(name, attributes, parent) {
    const e = document.createElementNS(SVG, name);
    for (const k in attributes) e.setAttribute(k, String(attributes[k]));
    parent.appendChild(e);
    return e;
  }

  function label(parent, x, y, anchor, value) {
    node('text', { x: x, y: y, 'text-anchor': anchor }, parent).textContent = value;
  }

  // The normalized value of the shown mode over the points held: one trace
  // per stretch without a gap, red points over the threshold, at most a
  // few points per pixel column.
  function draw() {
    drawPending = false;
    const svg = $('chart');
    const width = Math.max(120, Math.round(svg.getBoundingClientRect().width) || 600);
    const height = Math.max(80, Math.round(svg.getBoundingClientRect().height) || 176);
    svg.setAttribute('viewBox', '0 0 ' + width + ' ' + height);
    while (svg.firstChild) svg.removeChild(svg.firstChild);
    let mode = current && current.connected ? current.mode : null;
    for (let i = points.length - 1; mode == null && i >= 0; i--) if (points[i].connected) mode = points[i].mode;
    const top = 14, bottom = height - 16;
    node('line', { class: 'axis', x1: 0, y1: bottom, x2: width, y2: bottom }, svg);
    if (points.length === 0) return;
    let max = 0, unit = '';
    for (const p of points) {
      if (p.connected && p.mode === mode && p.value != null) {
        if (p.value > max) max = p.value;
        unit = p.unit;
      }
    }
    if (!(max > 0)) max = 1;
    max *= 1.1;
    const t0 = points[0].t, t1 = points[points.length - 1].t;
    const span = Math.max(1, t1 - t0);
    const xOf = (t) => ((t - t0) / span) * (width - 1);
    const yOf = (v) => bottom - (Math.max(0, v) / max) * (bottom - top);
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
    label(svg, 2, 11, 'start', max.toPrecision(3) + ' ' + unit);
    label(svg, 2, height - 3, 'start', points[0].time.slice(11, 16));
    label(svg, width - 2, height - 3, 'end', points[points.length - 1].time.slice(11, 16));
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
