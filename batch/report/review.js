// The review's list, viewer and corrections. Every text of the report reaches the page through
// textContent or an attribute, never as markup: file names are whatever the disk holds.
(function () {
  'use strict';
  var errors = 0;
  window.addEventListener('error', function () {
    document.body.setAttribute('data-script-errors', String(++errors));
  });

  var data = JSON.parse(document.getElementById('report-data').textContent);
  var files = data.files, pages = data.pages, PER_SCREEN = 48;
  var SIDES = ['left', 'top', 'right', 'bottom'];
  var SVG = 'http://www.w3.org/2000/svg';
  // A file: [input, output, the digest its pictures are named by, the input as shown when that
  // differs]. A page's record: [file, page, width, height, measured, written, paper, guarded
  // sides, border sides, flags (1: a thumbnail, 2: a preview, 4: the thumbnail is an earlier
  // version's PNG file, 8: written as a correction), doubt, reasons].
  function input(i) { return files[pages[i][0]][0]; }
  function shown(i) { var f = files[pages[i][0]]; return f.length > 3 ? f[3] : f[0]; }
  function toCheck(i) { return pages[i][11].length > 0; }
  function picture(i, large) {
    var r = pages[i], name = files[r[0]][2] + '-' + r[1];
    return large ? 'previews/' + name + '.jpg' : 'thumbs/' + name + (r[9] & 4 ? '.png' : '.jpg');
  }

  // Corrections, kept in the browser for this report, by input and page.
  var storeKey = 'marvane-corrections ' + location.pathname + ' ' + data.id;
  var corrections = {};
  try { corrections = JSON.parse(localStorage.getItem(storeKey) || '{}') || {}; }
  catch (e) { corrections = {}; }
  function key(i) { return input(i) + '\n' + pages[i][1]; }
  function correction(i) {
    var c = corrections[key(i)];
    return c && c.length === 4 ? c : null;
  }
  function cropOf(i) { return correction(i) || pages[i][5]; }
  function same(a, b) { return a && b && a[0] === b[0] && a[1] === b[1] && a[2] === b[2] && a[3] === b[3]; }
  function setCorrection(i, rect) {
    if (!rect || same(rect, pages[i][5])) delete corrections[key(i)];
    else corrections[key(i)] = rect.slice();
    try { localStorage.setItem(storeKey, JSON.stringify(corrections)); } catch (e) { /* full */ }
    showCorrectionCount();
  }
  function correctionsFile() {
    var list = [];
    for (var i = 0; i < pages.length; ++i) {
      var c = correction(i);
      if (c) list.push({input: input(i), page: pages[i][1], written: c});
    }
    return '{"corrections": [' + list.map(function (c) {
      return '\n  {"input": ' + JSON.stringify(c.input) + ', "page": ' + c.page +
        ', "written": [' + c.written.join(', ') + ']}';
    }).join(',') + (list.length ? '\n' : '') + ']}\n';
  }
  function correctionCount() { return Object.keys(corrections).length; }
  function download() {
    var link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([correctionsFile()], {type: 'application/json'}));
    link.download = 'corrections.json';
    document.body.appendChild(link);
    link.click();
    link.remove();
  }
  function showCorrectionCount() {
    var n = correctionCount();
    var text = n === 0 ? 'no corrections' : n === 1 ? '1 correction' : n + ' corrections';
    document.querySelectorAll('.correction-count').forEach(function (e) { e.textContent = text; });
    document.querySelectorAll('.download').forEach(function (b) { b.disabled = n === 0; });
  }

  function el(tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function svgEl(tag, attrs) {
    var e = document.createElementNS(SVG, tag);
    for (var a in attrs) e.setAttribute(a, attrs[a]);
    return e;
  }
  function rectPath(r) {
    return 'M' + r[0] + ' ' + r[1] + 'H' + r[2] + 'V' + r[3] + 'H' + r[0] + 'Z';
  }
  var STYLES = {
    paper: {stroke: '#00a03c', 'stroke-dasharray': '2 3'},
    measured: {stroke: '#e01e1e', 'stroke-dasharray': '9 5'},
    written: {stroke: '#146eff'},
    corrected: {stroke: '#ff8c00'}
  };
  function outline(kind, r, width) {
    var attrs = {d: rectPath(r), fill: 'none', 'stroke-width': width,
                 'vector-effect': 'non-scaling-stroke', 'class': 'line-' + kind};
    for (var a in STYLES[kind]) attrs[a] = STYLES[kind][a];
    return svgEl('path', attrs);
  }
  // The page's rectangles over its picture: what is cut away shaded, the paper dotted, the
  // measured crop dashed, the written one solid (a correction in its place, in its colour).
  function drawCrop(svg, i, width) {
    var r = pages[i], w = r[2], h = r[3], crop = cropOf(i);
    while (svg.firstChild) svg.removeChild(svg.firstChild);
    svg.setAttribute('viewBox', '0 0 ' + w + ' ' + h);
    svg.setAttribute('preserveAspectRatio', 'none');
    svg.appendChild(svgEl('path', {d: rectPath([0, 0, w, h]) + rectPath(crop),
                                   'fill-rule': 'evenodd', fill: 'rgba(0,0,0,0.45)',
                                   'class': 'cut-away'}));
    if (r[6]) svg.appendChild(outline('paper', r[6], width));
    if (r[4]) svg.appendChild(outline('measured', r[4], width));
    svg.appendChild(outline(correction(i) ? 'corrected' : 'written', crop, width + 1));
  }
  function picBox(i, size, large) {
    var r = pages[i], scale = Math.min(size / r[2], size / r[3]);
    var box = el('div', 'pic');
    box.style.width = Math.max(1, Math.round(r[2] * scale)) + 'px';
    box.style.height = Math.max(1, Math.round(r[3] * scale)) + 'px';
    if (r[9] & 3) {
      var img = el('img');
      img.loading = 'lazy';
      img.alt = '';
      img.src = picture(i, large && (r[9] & 2) || !(r[9] & 1));
      box.appendChild(img);
    } else {
      box.appendChild(el('div', 'nopic', 'no picture'));
    }
    var svg = svgEl('svg', {});
    box.appendChild(svg);
    drawCrop(svg, i, 1.5);
    return box;
  }
  function sizeText(r) { return (r[2] - r[0]) + ' \u00d7 ' + (r[3] - r[1]); }
  function pageTitle(i) { return shown(i) + ' page ' + (pages[i][1] + 1); }
  function reasonList(i) {
    var list = el('ul', 'reasons');
    pages[i][11].forEach(function (reason) { list.appendChild(el('li', '', reason)); });
    return list;
  }

  // The list: filter and order, a screenful at a time.
  var filters = {
    check: toCheck,
    all: function () { return true; },
    guarded: function (i) { return pages[i][7] !== 0; },
    copied: function (i) { return pages[i][4] === null; }
  };
  var state = {filter: 'all', sort: 'doubt', screen: 0, order: []};
  function makeOrder() {
    var keep = filters[state.filter], order = [];
    for (var i = 0; i < pages.length; ++i) if (keep(i)) order.push(i);
    if (state.sort === 'doubt') {
      order.sort(function (a, b) { return pages[b][10] - pages[a][10] || a - b; });
    }
    state.order = order;
  }
  var list = document.getElementById('pages');
  var pagers = document.querySelectorAll('.pager');
  function card(i) {
    var c = el('div', 'card' + (toCheck(i) ? ' check' : ''));
    c.tabIndex = 0;
    c.setAttribute('data-index', String(i));
    c.appendChild(picBox(i, 200, false));
    c.appendChild(el('div', 'name', pageTitle(i)));
    var r = pages[i];
    c.appendChild(el('div', '', r[2] + ' \u00d7 ' + r[3] + ' \u2192 ' + sizeText(cropOf(i))));
    if (r[9] & 8) c.appendChild(el('div', 'applied', 'written as corrected'));
    if (correction(i)) c.appendChild(el('div', 'corrected', 'corrected'));
    if (toCheck(i)) c.appendChild(reasonList(i));
    else c.appendChild(el('div', 'fine', 'nothing in doubt'));
    c.addEventListener('click', function () { openViewer(state.order.indexOf(i)); });
    c.addEventListener('keydown', function (e) {
      if (e.key === 'Enter') openViewer(state.order.indexOf(i));
    });
    return c;
  }
  function screens() { return Math.max(1, Math.ceil(state.order.length / PER_SCREEN)); }
  function renderList() {
    while (list.firstChild) list.removeChild(list.firstChild);
    var from = state.screen * PER_SCREEN;
    var to = Math.min(state.order.length, from + PER_SCREEN);
    if (from === to) list.appendChild(el('p', 'fine', 'No page here.'));
    for (var n = from; n < to; ++n) list.appendChild(card(state.order[n]));
    pagers.forEach(function (p) {
      p.querySelector('.where').textContent = state.order.length === 0 ? '' :
        'pages ' + (from + 1) + '\u2013' + to + ' of ' + state.order.length +
        ' (screen ' + (state.screen + 1) + ' of ' + screens() + ')';
      p.querySelector('.previous').disabled = state.screen === 0;
      p.querySelector('.next').disabled = state.screen + 1 >= screens();
    });
    document.querySelectorAll('[data-filter]').forEach(function (b) {
      b.setAttribute('aria-pressed', String(b.getAttribute('data-filter') === state.filter));
    });
  }
  function showScreen(n) {
    state.screen = Math.max(0, Math.min(screens() - 1, n));
    renderList();
  }
  document.querySelectorAll('[data-filter]').forEach(function (b) {
    b.addEventListener('click', function () {
      state.filter = b.getAttribute('data-filter');
      makeOrder();
      showScreen(0);
    });
  });
  document.getElementById('sort').addEventListener('change', function (e) {
    state.sort = e.target.value;
    makeOrder();
    showScreen(0);
  });
  pagers.forEach(function (p) {
    p.querySelector('.previous').addEventListener('click', function () { showScreen(state.screen - 1); });
    p.querySelector('.next').addEventListener('click', function () { showScreen(state.screen + 1); });
  });

  // The viewer: one page large, its crop to drag or to pick.
  var viewer = document.getElementById('viewer');
  var stage = viewer.querySelector('.stage');
  var view = {at: -1, zoom: 1, box: null, svg: null, drag: null};
  function current() { return state.order[view.at]; }
  function fitSize(i) {
    var r = pages[i];
    var room = Math.min((stage.clientWidth - 20) / r[2], (stage.clientHeight - 20) / r[3]);
    return Math.max(50, Math.floor(Math.max(r[2], r[3]) * room));
  }
  function addHandles(i) {
    var crop = cropOf(i);
    SIDES.forEach(function (side, s) {
      var x0 = s === 2 ? crop[2] : crop[0], x1 = s === 0 ? crop[0] : crop[2];
      var y0 = s === 3 ? crop[3] : crop[1], y1 = s === 1 ? crop[1] : crop[3];
      var line = svgEl('line', {x1: x0, y1: y0, x2: x1, y2: y1, 'class': 'handle h-' + side,
                                'data-side': side, 'vector-effect': 'non-scaling-stroke'});
      line.addEventListener('pointerdown', function (e) { startDrag(e, s); });
      view.svg.appendChild(line);
    });
  }
  function drawInfo() {
    var i = current(), r = pages[i], crop = cropOf(i);
    var info = viewer.querySelector('.info');
    while (info.firstChild) info.removeChild(info.firstChild);
    info.appendChild(el('div', 'name', pageTitle(i) + '  (' + (view.at + 1) + ' of ' +
                                       state.order.length + ')'));
    var rect = el('div', 'rect', (correction(i) ? 'corrected crop ' : 'written crop ') +
                  'left ' + crop[0] + ', top ' + crop[1] + ', right ' + crop[2] + ', bottom ' +
                  crop[3] + ': ' + sizeText(crop) + ' of ' + r[2] + ' \u00d7 ' + r[3] + ' px');
    rect.id = 'crop-text';
    rect.setAttribute('data-crop', crop.join(','));
    info.appendChild(rect);
    if (toCheck(i)) info.appendChild(reasonList(i));
    else info.appendChild(el('div', 'fine', 'nothing in doubt' + (r[9] & 2 ? '' :
      ' (shown on its thumbnail: a larger picture is made for the pages to check)')));
    viewer.querySelector('[data-pick="measured"]').disabled = !r[4];
    viewer.querySelector('[data-pick="paper"]').disabled = !r[6];
    viewer.querySelector('[data-pick="written"]').disabled = !correction(i);
  }
  function drawViewer() {
    drawCrop(view.svg, current(), 2);
    addHandles(current());
    drawInfo();
  }
  function showPage(at) {
    if (state.order.length === 0) return;
    view.at = (at + state.order.length) % state.order.length;
    var i = current();
    viewer.setAttribute('data-index', String(i));
    drawInfo();  // first, so that the picture fits the room left below it
    var size = Math.round(fitSize(i) * view.zoom);
    while (stage.firstChild) stage.removeChild(stage.firstChild);
    view.box = picBox(i, size, true);
    view.svg = view.box.querySelector('svg');
    stage.appendChild(view.box);
    drawViewer();
  }
  function openViewer(at) {
    viewer.hidden = false;
    view.zoom = 1;
    showPage(at);
  }
  function closeViewer() {
    var i = current();
    viewer.hidden = true;
    renderList();
    var c = list.querySelector('[data-index="' + i + '"]');
    if (c) c.focus();
  }
  function nextToCheck(step) {
    for (var n = 1; n <= state.order.length; ++n) {
      var at = (view.at + step * n + state.order.length * n) % state.order.length;
      if (toCheck(state.order[at])) { showPage(at); return; }
    }
  }
  function zoom(factor) {
    view.zoom = factor === 0 ? 1 : Math.max(0.25, Math.min(8, view.zoom * factor));
    showPage(view.at);
  }
  function pick(kind) {
    var i = current(), r = pages[i];
    var rect = kind === 'whole' ? [0, 0, r[2], r[3]] : kind === 'measured' ? r[4] :
               kind === 'paper' ? r[6] : null;
    if (kind !== 'written' && !rect) return;
    setCorrection(i, rect);
    drawViewer();
  }
  function startDrag(e, side) {
    e.preventDefault();
    view.drag = {side: side, pointer: e.pointerId};
    view.svg.setPointerCapture(e.pointerId);
  }
  function dragTo(e) {
    if (!view.drag) return;
    var i = current(), r = pages[i], box = view.svg.getBoundingClientRect();
    var s = view.drag.side, crop = cropOf(i).slice();
    var v = s % 2 === 0 ? (e.clientX - box.left) / box.width * r[2]
                        : (e.clientY - box.top) / box.height * r[3];
    v = Math.round(v);
    if (s === 0) crop[0] = Math.max(0, Math.min(crop[2] - 1, v));
    if (s === 1) crop[1] = Math.max(0, Math.min(crop[3] - 1, v));
    if (s === 2) crop[2] = Math.min(r[2], Math.max(crop[0] + 1, v));
    if (s === 3) crop[3] = Math.min(r[3], Math.max(crop[1] + 1, v));
    setCorrection(i, crop);
    drawViewer();
  }
  viewer.addEventListener('pointermove', dragTo);
  viewer.addEventListener('pointerup', function (e) {
    if (!view.drag) return;
    dragTo(e);
    view.drag = null;
  });
  var actions = {
    previous: function () { showPage(view.at - 1); },
    next: function () { showPage(view.at + 1); },
    'next-check': function () { nextToCheck(1); },
    'zoom-in': function () { zoom(1.5); },
    'zoom-fit': function () { zoom(0); },
    'zoom-out': function () { zoom(1 / 1.5); },
    close: closeViewer
  };
  viewer.querySelectorAll('[data-action]').forEach(function (b) {
    b.addEventListener('click', actions[b.getAttribute('data-action')]);
  });
  viewer.querySelectorAll('[data-pick]').forEach(function (b) {
    b.addEventListener('click', function () { pick(b.getAttribute('data-pick')); });
  });
  document.querySelectorAll('.download').forEach(function (b) {
    b.addEventListener('click', download);
  });
  document.addEventListener('keydown', function (e) {
    if (viewer.hidden || e.ctrlKey || e.altKey || e.metaKey) return;
    var keys = {ArrowRight: 'next', PageDown: 'next', ArrowLeft: 'previous',
                PageUp: 'previous', c: 'next-check', '+': 'zoom-in', '=': 'zoom-in',
                '-': 'zoom-out', '0': 'zoom-fit', Escape: 'close'};
    if (e.key === 'C') { nextToCheck(-1); e.preventDefault(); return; }
    var action = keys[e.key];
    if (!action) return;
    e.preventDefault();
    actions[action]();
  });

  // The page as a test reads it: the corrections file it would save.
  window.marvaneCorrectionsFile = correctionsFile;
  makeOrder();
  showScreen(0);
  showCorrectionCount();
  document.body.setAttribute('data-ready', 'yes');
})();
