// Kitchen display screen.
//
// Address: /kds/?k=1,2   stations to show ("*" or nothing: every station)
//          &poll=3        seconds between queue polls
//          &warn=8&late=15 minutes after which an order turns amber / red
//          &h=2           hours of the done list
//
// The service answers every list with a JSON array, or "NoData" when nothing matches, or a
// plain failure text; the update routes answer "OK" or a failure text.
(function () {
  'use strict';

  const params = new URLSearchParams(location.search);
  const klist = (params.get('k') || '*').trim() || '*';
  const pollMs = Math.max(1, Number(params.get('poll')) || 3) * 1000;
  const warnMin = Number(params.get('warn')) || 8;
  const lateMin = Number(params.get('late')) || 15;
  const allowedHours = [1, 2, 4, 12];
  let hours = Number(params.get('h')) || Number(localStorage.getItem('kds.hours')) || 2;
  if (!allowedHours.includes(hours)) hours = 2;

  const $ = (id) => document.getElementById(id);
  const queueEl = $('queue');
  const doneEl = $('done');

  const state = {
    view: 'queue',
    queue: [],         // orders built from the last queue reply
    done: [],          // orders built from the last done reply
    seen: null,        // order keys shown before (null until the first reply)
    pending: new Set(),// line rnos and order keys with an update on its way
    failing: false,
  };

  // ---- reading the service ----------------------------------------------------------------

  const seg = (v) => encodeURIComponent(String(v));

  async function fetchList(path) {
    let res;
    try {
      res = await fetch(path, { cache: 'no-store' });
    } catch (e) {
      throw new Error('Service not reachable');
    }
    const text = (await res.text()).trim();
    if (!res.ok) throw new Error(`HTTP ${res.status} ${text}`.trim());
    if (text === 'NoData' || text === 'null' || text === '') return [];
    let rows;
    try {
      rows = JSON.parse(text);
    } catch (e) {
      throw new Error(text);  // a failure text such as "qrykds查詢錯誤"
    }
    if (!Array.isArray(rows)) throw new Error('Unexpected reply');
    return rows;
  }

  async function sendUpdate(path) {
    let res;
    try {
      res = await fetch(path, { cache: 'no-store' });
    } catch (e) {
      throw new Error('Service not reachable');
    }
    const text = (await res.text()).trim();
    if (text !== 'OK') throw new Error(text || `HTTP ${res.status}`);
  }

  // ---- turning rows into orders -----------------------------------------------------------

  // "2022-11-10 12:34:56" (queue) or RFC 3339 (done list) -> Date in local time.
  function parseTime(text) {
    if (!text) return null;
    const m = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2}):(\d{2})/.exec(text);
    if (!m) return null;
    if (text.length > 19 && /[zZ+-]\d*:?\d*$/.test(text.slice(19))) {
      const d = new Date(text);
      if (!isNaN(d)) return d;
    }
    return new Date(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +m[6]);
  }

  const isVoid = (delmark) => {
    const v = String(delmark || '').trim().toUpperCase();
    return v !== '' && v !== '0' && v !== 'N' && v !== 'FALSE';
  };

  const orderKey = (r) => `${r.orderpid}\u0001${r.ordertime}`;

  function groupOrders(rows) {
    const byKey = new Map();
    for (const r of rows) {
      const key = orderKey(r);
      let o = byKey.get(key);
      if (!o) {
        o = { key, orderpid: r.orderpid, ordertime: r.ordertime, tblname: r.tblname,
              lines: [], since: null, handled: null };
        byKey.set(key, o);
      }
      o.lines.push(r);
      const t = parseTime(r.filedate);
      if (t && (!o.since || t < o.since)) o.since = t;
      const u = parseTime(r.upddate);
      if (u && u.getFullYear() > 2001 && (!o.handled || u > o.handled)) o.handled = u;
    }
    return [...byKey.values()];
  }

  // ---- drawing ----------------------------------------------------------------------------

  const esc = (s) => String(s ?? '').replace(/[&<>"']/g,
      (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);

  function formatQty(q) {
    const n = Number(q);
    if (!isFinite(n) || String(q).trim() === '') return esc(q);
    return esc(Number.isInteger(n) ? String(n) : String(+n.toFixed(2)));
  }

  function ageText(since, now) {
    if (!since) return '';
    const s = Math.max(0, Math.floor((now - since) / 1000));
    const h = Math.floor(s / 3600);
    const m = Math.floor((s % 3600) / 60);
    const ss = String(s % 60).padStart(2, '0');
    return h > 0 ? `${h}h ${String(m).padStart(2, '0')}m` : `${m}:${ss}`;
  }

  function ageClass(since, now) {
    if (!since) return '';
    const min = (now - since) / 60000;
    return min >= lateMin ? 'late' : min >= warnMin ? 'warn' : '';
  }

  function agoText(since, now) {
    if (!since) return '';
    const min = Math.max(0, Math.floor((now - since) / 60000));
    if (min < 1) return 'just now';
    if (min < 60) return `${min} min ago`;
    return `${Math.floor(min / 60)}h ${String(min % 60).padStart(2, '0')}m ago`;
  }

  const hhmm = (d) => d ? d.toTimeString().slice(0, 5) : '';

  function lineHtml(r, done) {
    const marked = String(r.ksmark || '').trim() !== '';
    const cls = ['line'];
    if (marked && !done) cls.push('marked');
    if (isVoid(r.delmark)) cls.push('void');
    if (state.pending.has(String(r.rno))) cls.push('pending');
    const caption = String(r.pricecap || '').trim();
    const remark = String(r.remark || '').trim();
    const station = klist === '*' && r.refkptype ? `<span class="station">${esc(r.refkptype)}</span>` : '';
    return `<li class="${cls.join(' ')}" data-rno="${esc(r.rno)}" data-marked="${marked ? 1 : 0}"
        ${done ? '' : 'role="button" tabindex="0"'}>
      <span class="qty">${formatQty(r.qty)}</span>
      <span class="item">${esc(r.itemname)}${isVoid(r.delmark) ? '<span class="void-tag">VOID</span>' : ''}
        ${caption ? `<span class="caption">${esc(caption)}</span>` : ''}
        ${remark ? `<span class="remark">${esc(remark)}</span>` : ''}
        ${marked ? `<span class="mark-time">marked ${esc(r.ksmark)}</span>` : ''}
      </span>
      ${done ? station : `<span class="mark" aria-label="${marked ? 'marked' : 'not marked'}"></span>`}
    </li>`;
  }

  function orderHtml(o, done, now) {
    const fresh = !done && state.seen && !state.seen.has(o.key) ? ' fresh' : '';
    const busy = state.pending.has(o.key) ? ' disabled' : '';
    const leaving = !done && state.pending.has(o.key) ? ' leaving' : '';
    const cls = done ? 'order done' : `order ${ageClass(o.since, now)}${fresh}${leaving}`;
    const marked = o.lines.filter((l) => String(l.ksmark || '').trim() !== '').length;
    const sub = done
      ? `<span class="handled">handled ${esc(hhmm(o.handled))}</span><span>${o.lines.length} lines</span>`
      : `<span>in ${esc(hhmm(o.since))}</span><span>${marked}/${o.lines.length} marked</span>`;
    return `<article class="${cls}" data-key="${esc(o.key)}" data-orderpid="${esc(o.orderpid)}"
        data-ordertime="${esc(o.ordertime)}">
      <div class="order-head">
        <span class="table-name">${esc(String(o.tblname || '').trim() || '—')}</span>
        <span class="order-id">#${esc(o.orderpid)}</span>
        <span class="age" data-since="${done ? '' : o.since ? o.since.getTime() : ''}">
          ${esc(done ? agoText(o.handled, now) : ageText(o.since, now))}</span>
      </div>
      <div class="order-sub">${sub}</div>
      <ul class="lines">${o.lines.map((l) => lineHtml(l, done)).join('')}</ul>
      <div class="order-foot">
        ${done ? `<button class="recall"${busy}>Recall</button>` : `<button class="bump"${busy}>Bump</button>`}
      </div>
    </article>`;
  }

  function render() {
    const now = Date.now();
    const showingQueue = state.view === 'queue';
    queueEl.hidden = !showingQueue;
    doneEl.hidden = showingQueue;
    $('hours').hidden = showingQueue;
    queueEl.innerHTML = state.queue.map((o) => orderHtml(o, false, now)).join('');
    doneEl.innerHTML = state.done.map((o) => orderHtml(o, true, now)).join('');

    const list = showingQueue ? state.queue : state.done;
    $('empty').hidden = list.length > 0;
    $('empty-text').textContent = showingQueue ? 'All caught up' : `Nothing handled in the last ${hours}h`;

    const lines = state.queue.reduce((n, o) => n + o.lines.length, 0);
    $('count-queue').textContent = state.queue.length;
    $('count-done').textContent = state.done.length;
    $('summary').textContent = `${state.queue.length} orders · ${lines} lines`;
    for (const b of document.querySelectorAll('#hours button')) {
      b.classList.toggle('active', Number(b.dataset.hours) === hours);
    }
  }

  function tick() {
    const now = new Date();
    $('clock').textContent = now.toTimeString().slice(0, 8);
    for (const el of queueEl.querySelectorAll('.age[data-since]')) {
      const since = Number(el.dataset.since);
      if (!since) continue;
      el.textContent = ageText(new Date(since), now);
      const card = el.closest('.order');
      card.classList.remove('warn', 'late');
      const c = ageClass(new Date(since), now);
      if (c) card.classList.add(c);
    }
  }

  function setStatus(error) {
    const box = $('status');
    const banner = $('banner');
    state.failing = !!error;
    box.classList.toggle('live', !error);
    box.classList.toggle('failing', !!error);
    $('status-text').textContent = error ? 'Retrying…' : 'Live';
    banner.hidden = !error;
    banner.textContent = error ? `Cannot read the kitchen queue: ${error}` : '';
    queueEl.classList.toggle('stale', !!error);
    doneEl.classList.toggle('stale', !!error);
  }

  let toastTimer = 0;
  function toast(text) {
    const t = $('toast');
    t.textContent = text;
    t.classList.add('show');
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => t.classList.remove('show'), 3500);
  }

  // ---- polling ----------------------------------------------------------------------------

  let pollTimer = 0;
  let polling = false;

  async function refresh() {
    if (polling) return;
    polling = true;
    clearTimeout(pollTimer);
    try {
      const [queueRows, doneRows] = await Promise.all([
        fetchList(`/qrykds/0/${seg(klist)}`),
        fetchList(`/qrykds_done/${seg(hours)}/${seg(klist)}`),
      ]);
      const first = state.seen === null;
      // oldest first: the order waiting longest leads the screen
      state.queue = groupOrders(queueRows).sort((a, b) => (a.since || 0) - (b.since || 0));
      state.done = groupOrders(doneRows);
      setStatus(null);
      render();
      if (first) state.seen = new Set();
      for (const o of state.queue) state.seen.add(o.key);
    } catch (e) {
      setStatus(e.message);
      render();
    } finally {
      polling = false;
      pollTimer = setTimeout(refresh, pollMs);
    }
  }

  async function act(pendingKey, path, failText) {
    if (state.pending.has(pendingKey)) return;
    state.pending.add(pendingKey);
    render();
    try {
      await sendUpdate(path);
    } catch (e) {
      toast(`${failText}: ${e.message}`);
    } finally {
      state.pending.delete(pendingKey);
      // wait for a poll already under way, then read the new state
      while (polling) await new Promise((r) => setTimeout(r, 50));
      await refresh();
    }
  }

  // ---- input ------------------------------------------------------------------------------

  function onLine(li) {
    const rno = li.dataset.rno;
    const marked = li.dataset.marked === '1';
    const path = marked ? `/updkds_iu/${seg(rno)}` : `/updkds_i/${seg(rno)}`;
    act(rno, path, marked ? 'Could not unmark' : 'Could not mark');
  }

  function onOrder(card, recall) {
    const key = card.dataset.key;
    const path = `/${recall ? 'updkds_au' : 'updkds_a'}/${seg(card.dataset.orderpid)}/` +
        `${seg(card.dataset.ordertime)}/${seg(klist)}`;
    act(key, path, recall ? 'Could not recall' : 'Could not bump');
  }

  queueEl.addEventListener('click', (ev) => {
    const bump = ev.target.closest('.bump');
    if (bump) return onOrder(bump.closest('.order'), false);
    const li = ev.target.closest('.line');
    if (li) onLine(li);
  });
  queueEl.addEventListener('keydown', (ev) => {
    if (ev.key !== 'Enter' && ev.key !== ' ') return;
    const li = ev.target.closest('.line');
    if (li) { ev.preventDefault(); onLine(li); }
  });
  doneEl.addEventListener('click', (ev) => {
    const recall = ev.target.closest('.recall');
    if (recall) onOrder(recall.closest('.order'), true);
  });

  function show(view) {
    state.view = view;
    $('tab-queue').classList.toggle('active', view === 'queue');
    $('tab-done').classList.toggle('active', view === 'done');
    $('tab-queue').setAttribute('aria-selected', view === 'queue');
    $('tab-done').setAttribute('aria-selected', view === 'done');
    render();
  }
  $('tab-queue').addEventListener('click', () => show('queue'));
  $('tab-done').addEventListener('click', () => show('done'));
  $('hours').addEventListener('click', (ev) => {
    const b = ev.target.closest('button[data-hours]');
    if (!b) return;
    hours = Number(b.dataset.hours);
    localStorage.setItem('kds.hours', String(hours));
    render();
    refresh();
  });

  $('stations').textContent = klist === '*'
    ? 'all stations'
    : `station${klist.includes(',') ? 's' : ''} ${klist.split(',').join(', ')}`;
  document.title = `Kitchen · ${$('stations').textContent}`;

  tick();
  setInterval(tick, 1000);
  refresh();
})();
