// The report page: one self-contained HTML file (styles and script inline, nothing fetched) into
// which the replay puts its JSON record at the placeholder @REPLAY_JSON@. The map and the creatures
// are drawn on canvases, one frame at a time, so a hundred creatures over thousands of steps stay
// smooth; the only elements made per creature are the rows of the ranking table, once.
extern const char *const report_page;

// Holds the replay page as one string constant: markup, styles and a script that turns the JSON
// record into an interactive view. The script parses the record once, copies the tracks into typed
// arrays, and then works from a small shared state, chiefly the step t and the index of the
// selected creature. Changes of step go through seek and changes of selection through select; both
// end in render, which redraws the map, the histogram and the facts from that state. The
// controller graph, axon tips and ancestry are redrawn on selection, and the history chart when
// its checkboxes change. The start-up calls must stay at the end of the script, after the
// constants they read.
const char *const report_page = R"page(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>evolve replay</title>
<style>
:root { --ink: #22262b; --muted: #6b7280; --line: #d9dce1; --panel: #ffffff; --bg: #f3f1ec; --accent: #2563eb; }
* { box-sizing: border-box; }
body { margin: 0; font: 14px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; color: var(--ink); background: var(--bg); }
header { padding: 14px 22px 10px; display: flex; flex-wrap: wrap; align-items: baseline; gap: 6px 18px; }
header h1 { font-size: 20px; margin: 0; font-weight: 650; }
header .sub { color: var(--muted); }
.badge { padding: 2px 9px; border-radius: 999px; font-size: 12.5px; font-weight: 600; }
.badge.ok { background: #dcfce7; color: #166534; }
.badge.bad { background: #fee2e2; color: #991b1b; }
.badge.none { background: #e5e7eb; color: #374151; }
main { display: grid; grid-template-columns: minmax(0, auto) minmax(340px, 1fr); gap: 16px; padding: 0 22px 22px; align-items: start; }
.panel { background: var(--panel); border: 1px solid var(--line); border-radius: 10px; padding: 12px 14px; }
.panel h2 { font-size: 13px; text-transform: uppercase; letter-spacing: .06em; color: var(--muted); margin: 0 0 8px; font-weight: 650; }
#stage { position: relative; line-height: 0; }
#map { cursor: crosshair; border-radius: 6px; display: block; }
.controls { display: flex; flex-wrap: wrap; gap: 8px; align-items: center; margin-top: 10px; }
.controls button { font: inherit; min-width: 34px; height: 30px; border: 1px solid var(--line); border-radius: 6px; background: #f9fafb; cursor: pointer; }
.controls button:hover { background: #eef2ff; }
.controls button.primary { background: var(--accent); color: #fff; border-color: var(--accent); min-width: 74px; }
#slider { flex: 1 1 220px; accent-color: var(--accent); }
.readout { font-variant-numeric: tabular-nums; color: var(--muted); min-width: 170px; }
.options { display: flex; gap: 14px; flex-wrap: wrap; margin-top: 6px; color: var(--muted); font-size: 13px; align-items: center; }
.legend-ramp { display: inline-block; width: 120px; height: 10px; border-radius: 3px; vertical-align: middle; margin: 0 6px; }
.side { display: grid; gap: 16px; }
#hint { color: var(--muted); }
#details { display: none; }
.facts { display: grid; grid-template-columns: repeat(3, 1fr); gap: 6px 12px; margin-bottom: 10px; }
.fact b { display: block; font-size: 17px; font-variant-numeric: tabular-nums; }
.fact span { color: var(--muted); font-size: 12px; }
.swatch { display: inline-block; width: 11px; height: 11px; border-radius: 50%; vertical-align: -1px; margin-right: 6px; border: 1px solid rgba(0,0,0,.35); }
.canvas-note { color: var(--muted); font-size: 12px; margin: 4px 0 10px; }
.below { grid-column: 1 / -1; display: grid; grid-template-columns: repeat(auto-fit, minmax(360px, 1fr)); gap: 16px; }
table { border-collapse: collapse; width: 100%; font-variant-numeric: tabular-nums; font-size: 13px; }
th, td { text-align: right; padding: 3px 8px; border-bottom: 1px solid #eef0f3; }
th:first-child, td:first-child { text-align: left; }
th { color: var(--muted); font-weight: 600; position: sticky; top: 0; background: var(--panel); }
tbody tr { cursor: pointer; }
tbody tr:hover { background: #f5f7ff; }
tbody tr.sel { background: #e0e7ff; }
.scroll { max-height: 280px; overflow: auto; }
.series { display: flex; flex-wrap: wrap; gap: 4px 12px; margin-bottom: 6px; font-size: 13px; color: var(--muted); }
.series label { white-space: nowrap; }
.series .key { display: inline-block; width: 14px; height: 3px; vertical-align: middle; margin: 0 4px 0 2px; }
.prune { display: flex; gap: 8px; align-items: center; font-size: 13px; color: var(--muted); margin: 2px 0 4px; }
.prune input { flex: 1 1 auto; accent-color: var(--accent); }
.homes { display: flex; flex-wrap: wrap; gap: 2px 10px; font-size: 12px; color: var(--muted); margin-bottom: 8px; }
.note { color: var(--muted); font-size: 12px; margin: 8px 0 0; }
@media (max-width: 1100px) { main { grid-template-columns: 1fr; } }
</style>
</head>
<body>
<header>
  <h1 id="title">evolve replay</h1>
  <span class="sub" id="subtitle"></span>
  <span class="badge none" id="check"></span>
  <span class="sub" id="settings" style="flex-basis:100%"></span>
</header>
<main>
  <section class="panel">
    <div id="stage"><canvas id="map" aria-label="the map with the creatures"></canvas></div>
    <div class="controls">
      <button id="first" title="to the start (Home)">|&#x25C0;</button>
      <button id="back" title="one step back (&#x2190;)">&#x25C0;</button>
      <button id="play" class="primary" title="play or pause (space)">Play</button>
      <button id="fwd" title="one step on (&#x2192;)">&#x25B6;</button>
      <input id="slider" type="range" min="0" max="0" value="0" step="1" aria-label="step">
      <label>speed <select id="speed">
        <option value="5">5 steps/s</option><option value="15">15 steps/s</option>
        <option value="30" selected>30 steps/s</option><option value="60">60 steps/s</option>
        <option value="150">150 steps/s</option><option value="400">400 steps/s</option>
      </select></label>
    </div>
    <div class="options">
      <span class="readout" id="readout"></span>
      <label><input type="checkbox" id="trails" checked> trails</label>
      <label><input type="checkbox" id="dead" checked> the dead</label>
      <span>rank <span>best</span><span class="legend-ramp" id="ramp"></span><span>worst</span></span>
    </div>
  </section>
  <div class="side">
    <section class="panel" id="creature">
      <h2>Creature</h2>
      <p id="hint">Click a creature on the map, or a row of the ranking, to follow its path and see its controller.</p>
      <p class="note" id="pick-note">The best creature is shown; click another on the map, or a row of the ranking, to follow it.</p>
      <div id="details">
        <div id="who" style="font-weight:600;margin-bottom:8px"></div>
        <div class="facts" id="facts"></div>
        <canvas id="energy" aria-label="energy over its life"></canvas>
        <div class="canvas-note">energy over its life; dots: meals, crosses: crashes</div>
        <div class="prune"><label for="strongest">strongest inputs per cell</label>
          <input id="strongest" type="range" min="1" max="16" value="3" step="1" aria-label="strongest inputs per cell">
          <span id="strongest-value"></span></div>
        <canvas id="graph" aria-label="its controller"></canvas>
        <div class="canvas-note">its controller: for each cell, its strongest inputs (the slider sets how many; 16 shows every non-zero weight);
          <span style="color:#1d4ed8">&#x2501;&#x25B6; solid blue, an arrow: excitatory (positive weight)</span>,
          <span style="color:#c2410c">&#x254D;&#x2524; dashed orange, a bar: inhibitory (negative weight)</span>; as wide as the weight is strong; &#x3B8; a neuron's threshold</div>
        <div id="tipsbox" style="display:none">
          <canvas id="tips" aria-label="axon tips"></canvas>
          <div class="canvas-note">axon tips left by development in the 64&#xB3; growth grid (x&#x2013;y and x&#x2013;z views), each coloured by its home cell, the cell whose axon grew it:</div>
          <div class="homes" id="homes"></div>
        </div>
        <div id="ancestrybox" style="display:none">
          <canvas id="ancestry" aria-label="its ancestry"></canvas>
          <div class="canvas-note">its ancestry from the run's lineage file: parents to the left, one column per generation back; each is named by its generation and its line in that generation's state file; L: the prefix length its pair exchanged (no L: a plain copy of the first parent)</div>
        </div>
      </div>
    </section>
  </div>
  <div class="below">
    <section class="panel"><h2>Lifespans</h2><canvas id="histogram" aria-label="lifespan histogram"></canvas></section>
    <section class="panel" id="historybox" style="display:none"><h2>Per generation</h2><div class="series" id="series"></div><canvas id="history" aria-label="per generation"></canvas></section>
    <section class="panel"><h2>Ranking</h2><div class="scroll"><table>
      <thead><tr><th>rank</th><th>creature</th><th>life</th><th>food</th><th>crashes</th><th>tips</th></tr></thead>
      <tbody id="ranking"></tbody></table></div>
      <p class="note">Rank 0 is the creature that died last, as in the JSON record; creatures dying in the same step rank by index, the higher first. <b>tips</b>: the axon tips left when its controller finished growing, recorded for ranks 0 to 4 (shown with the creature).</p></section>
  </div>
</main>
<script id="replay-data" type="application/json">@REPLAY_JSON@</script>
<script>
"use strict";
(function () {
  const data = JSON.parse(document.getElementById("replay-data").textContent);
  const W = data.map.width, H = data.map.height, N = data.creatures.length;
  const creatures = data.creatures.map(function (c) {
    return Object.assign({}, c, { x: Float32Array.from(c.x), y: Float32Array.from(c.y),
      heading: Float32Array.from(c.heading), energy: Int32Array.from(c.energy) });
  });
  const T = creatures.reduce(function (m, c) { return Math.max(m, c.lifespan); }, 0);

  // ---- colours: by rank, best warm, worst cool ------------------------------------------------
  const stops = [[215, 48, 31], [252, 141, 89], [222, 178, 0], [69, 117, 180], [84, 39, 136]];
  function ramp(f) {
    const p = Math.min(Math.max(f, 0), 1) * (stops.length - 1), i = Math.min(Math.floor(p), stops.length - 2), u = p - i;
    const a = stops[i], b = stops[i + 1];
    return "rgb(" + [0, 1, 2].map(function (k) { return Math.round(a[k] + (b[k] - a[k]) * u); }).join(",") + ")";
  }
  const colour = creatures.map(function (c) { return ramp(c.rank / Math.max(N - 1, 1)); });
  document.getElementById("ramp").style.background =
    "linear-gradient(to right," + [0, .25, .5, .75, 1].map(ramp).join(",") + ")";
  const homeColours = ["#e6194b", "#3cb44b", "#4363d8", "#f58231", "#911eb4", "#46f0f0", "#f032e6", "#bcf60c",
    "#fabebe", "#008080", "#9a6324", "#800000", "#808000", "#000075", "#808080", "#e6beff"];

  // ---- header -----------------------------------------------------------------------------------
  document.getElementById("title").textContent = "Generation " + data.generation;
  document.getElementById("subtitle").textContent = "replayed from " + data.state_file + " \u00b7 " + W + " \u00d7 " + H +
    " map \u00b7 " + data.totals.passes + " steps \u00b7 " + data.totals.food_eaten + " food eaten \u00b7 " +
    data.totals.crashes + " crashes";
  // The settings the generation ran with (a record of an earlier version has none).
  document.getElementById("settings").textContent = data.settings ? "settings: " +
    Object.entries(data.settings).map(([name, value]) => name + " = " + value).join(" \u00b7 ") : "";
  const badge = document.getElementById("check");
  if (!data.check.done) { badge.textContent = "not checked against a later state file"; }
  else if (data.check.matches) { badge.className = "badge ok"; badge.textContent = "\u2713 replay matches the run (" + data.check.against + ")"; }
  else { badge.className = "badge bad"; badge.textContent = "\u2717 " + data.check.difference; }

  // ---- canvases ---------------------------------------------------------------------------------
  const dpr = window.devicePixelRatio || 1;
  function sized(canvas, w, h) {
    canvas.width = Math.round(w * dpr); canvas.height = Math.round(h * dpr);
    canvas.style.width = w + "px"; canvas.style.height = h + "px";
    const g = canvas.getContext("2d"); g.setTransform(dpr, 0, 0, dpr, 0, 0); return g;
  }
  const cell = Math.max(2, Math.min(34, Math.floor(660 / Math.max(W, H))));
  const mapCanvas = document.getElementById("map");
  const g = sized(mapCanvas, W * cell, H * cell);

  // The walls, drawn once.
  const floor = document.createElement("canvas");
  floor.width = W * cell * dpr; floor.height = H * cell * dpr;
  (function () {
    const f = floor.getContext("2d"); f.setTransform(dpr, 0, 0, dpr, 0, 0);
    f.fillStyle = "#fbfaf7"; f.fillRect(0, 0, W * cell, H * cell);
    if (cell >= 8) {
      f.strokeStyle = "#eeebe3"; f.lineWidth = 1; f.beginPath();
      for (let c = 1; c < W; ++c) { f.moveTo(c * cell + .5, 0); f.lineTo(c * cell + .5, H * cell); }
      for (let r = 1; r < H; ++r) { f.moveTo(0, r * cell + .5); f.lineTo(W * cell, r * cell + .5); }
      f.stroke();
    }
    f.fillStyle = "#3f4550";
    data.map.rows.forEach(function (row, r) {
      for (let c = 0; c < W; ++c) if (row.charCodeAt(c) === 88) f.fillRect(c * cell, r * cell, cell, cell);
    });
  })();

  const foodRow = Int32Array.from(data.food, function (f) { return f[0]; });
  const foodCol = Int32Array.from(data.food, function (f) { return f[1]; });
  const foodEaten = Int32Array.from(data.food, function (f) { return f[2]; });

  // ---- state ------------------------------------------------------------------------------------
  let t = 0, playing = false, selected = -1, carry = 0, last = 0, picked = false;
  const slider = document.getElementById("slider");
  slider.max = String(T);
  const trails = document.getElementById("trails"), showDead = document.getElementById("dead");
  const speed = document.getElementById("speed"), playButton = document.getElementById("play");

  function pose(c, at) { return Math.min(at, c.lifespan); }
  function alive(c, at) { return at < c.lifespan; }

  // ---- the map frame ----------------------------------------------------------------------------
  function drawMap() {
    g.drawImage(floor, 0, 0, W * cell, H * cell);
    // Food still there at step t.
    g.fillStyle = "#4caf50";
    const s = Math.max(1.5, cell * 0.32), o = (cell - s) / 2;
    for (let i = 0; i < foodRow.length; ++i)
      if (foodEaten[i] < 0 || foodEaten[i] > t) g.fillRect(foodCol[i] * cell + o, foodRow[i] * cell + o, s, s);

    // Short trails behind the living.
    if (trails.checked) {
      g.lineWidth = Math.max(1, cell * 0.08); g.globalAlpha = 0.35;
      for (let i = 0; i < N; ++i) {
        const c = creatures[i]; if (!alive(c, t) || i === selected) continue;
        g.strokeStyle = colour[i]; g.beginPath();
        const from = Math.max(0, t - 14);
        g.moveTo(c.x[from] * cell, c.y[from] * cell);
        for (let k = from + 1; k <= t; ++k) g.lineTo(c.x[k] * cell, c.y[k] * cell);
        g.stroke();
      }
      g.globalAlpha = 1;
    }
    if (selected >= 0) drawPath(creatures[selected], colour[selected]);

    // The dead where they died, then the living on top, best last so it is never hidden.
    const r = Math.max(3.2, Math.min(cell * 0.38, 10));
    if (showDead.checked) {
      g.strokeStyle = "rgba(60,60,60,.45)"; g.lineWidth = 1.2; g.beginPath();
      for (let i = 0; i < N; ++i) {
        const c = creatures[i]; if (alive(c, t)) continue;
        const px = c.x[c.lifespan] * cell, py = c.y[c.lifespan] * cell, d = r * 0.6;
        g.moveTo(px - d, py - d); g.lineTo(px + d, py + d); g.moveTo(px + d, py - d); g.lineTo(px - d, py + d);
      }
      g.stroke();
    }
    const order = data.ranking.slice().reverse();
    for (const i of order) {
      const c = creatures[i]; if (!alive(c, t)) continue;
      const px = c.x[t] * cell, py = c.y[t] * cell, h = c.heading[t];
      g.fillStyle = colour[i]; g.beginPath(); g.arc(px, py, r, 0, 2 * Math.PI); g.fill();
      g.strokeStyle = "rgba(0,0,0,.55)"; g.lineWidth = 1; g.stroke();
      g.strokeStyle = "#111"; g.lineWidth = Math.max(1.2, r * 0.3); g.beginPath(); g.moveTo(px, py);
      g.lineTo(px - Math.sin(h) * r * 1.7, py + Math.cos(h) * r * 1.7); g.stroke();
    }
    if (selected >= 0) {
      const c = creatures[selected], k = pose(c, t);
      g.strokeStyle = "#111"; g.lineWidth = 2; g.setLineDash([4, 3]);
      g.beginPath(); g.arc(c.x[k] * cell, c.y[k] * cell, r + 5, 0, 2 * Math.PI); g.stroke(); g.setLineDash([]);
    }
  }

  // The selected creature's whole path, faint ahead of t; its start, meals and crashes marked.
  function drawPath(c, col) {
    const end = c.lifespan, now = pose(c, t);
    g.lineJoin = "round"; g.lineWidth = Math.max(1.5, cell * 0.12);
    g.strokeStyle = col; g.globalAlpha = 0.25; g.beginPath(); g.moveTo(c.x[now] * cell, c.y[now] * cell);
    for (let k = now + 1; k <= end; ++k) g.lineTo(c.x[k] * cell, c.y[k] * cell);
    g.stroke(); g.globalAlpha = 1;
    g.beginPath(); g.moveTo(c.x[0] * cell, c.y[0] * cell);
    for (let k = 1; k <= now; ++k) g.lineTo(c.x[k] * cell, c.y[k] * cell);
    g.stroke();
    const m = Math.max(3, cell * 0.25);
    g.fillStyle = "#111"; g.fillRect(c.x[0] * cell - m / 2, c.y[0] * cell - m / 2, m, m);
    g.fillStyle = "#1b8a3a";
    for (const k of c.meal_steps) if (k <= now) { g.beginPath(); g.arc(c.x[k] * cell, c.y[k] * cell, m * 0.6, 0, 2 * Math.PI); g.fill(); }
    g.strokeStyle = "#c0262d"; g.lineWidth = 1.5; g.beginPath();
    for (const k of c.crash_steps) if (k <= now) {
      const px = c.x[k] * cell, py = c.y[k] * cell;
      g.moveTo(px - m / 2, py - m / 2); g.lineTo(px + m / 2, py + m / 2); g.moveTo(px + m / 2, py - m / 2); g.lineTo(px - m / 2, py + m / 2);
    }
    g.stroke();
  }

  // ---- the selected creature --------------------------------------------------------------------
  const energyCanvas = document.getElementById("energy"), graphCanvas = document.getElementById("graph");
  const tipsCanvas = document.getElementById("tips");
  const panelWidth = 380;
  const ge = sized(energyCanvas, panelWidth, 70), gg = sized(graphCanvas, panelWidth, 330), gt = sized(tipsCanvas, panelWidth, 190);

  function fact(value, label) { return "<div class=\"fact\"><b>" + value + "</b><span>" + label + "</span></div>"; }

  function showDetails() {
    document.getElementById("hint").style.display = selected < 0 ? "" : "none";
    document.getElementById("pick-note").style.display = selected >= 0 && !picked ? "" : "none";
    document.getElementById("details").style.display = selected < 0 ? "none" : "block";
    for (const row of rankingRows) row.classList.toggle("sel", Number(row.dataset.index) === selected);
    if (selected < 0) return;
    const c = creatures[selected];
    document.getElementById("who").innerHTML = "<span class=\"swatch\" style=\"background:" + colour[selected] +
      "\"></span>creature " + c.index + " \u00b7 rank " + c.rank + " (0 died last, " + (N - 1) + " first)";
    drawGraph(c); drawTips(c); drawAncestry(c); updateFacts();
  }

  function updateFacts() {
    if (selected < 0) return;
    const c = creatures[selected], k = pose(c, t);
    const meals = c.meal_steps.filter(function (s) { return s <= k; }).length;
    const crashes = c.crash_steps.filter(function (s) { return s <= k; }).length;
    document.getElementById("facts").innerHTML =
      fact(c.lifespan, "steps lived") + fact(c.food_eaten, "food eaten") + fact(c.crashes, "crashes") +
      fact(alive(c, t) ? c.energy[k] : "dead", "energy now") + fact(meals + " / " + crashes, "meals / crashes so far") +
      fact("(" + c.start.column + ", " + c.start.row + ")", "start cell (column, row)") +
      fact(c.x[k].toFixed(2) + ", " + c.y[k].toFixed(2), "position now") +
      fact((c.heading[k] * 180 / Math.PI).toFixed(0) + "\u00b0", "heading now") +
      fact(c.start.heading.toFixed(3), "start heading (rad)");
    drawEnergy(c);
  }

  function drawEnergy(c) {
    const w = panelWidth, h = 70, pad = 4;
    ge.clearRect(0, 0, w, h);
    let max = 1; for (let k = 0; k <= c.lifespan; ++k) max = Math.max(max, c.energy[k]);
    const sx = function (k) { return pad + (w - 2 * pad) * k / Math.max(T, 1); };
    const sy = function (e) { return h - pad - (h - 2 * pad) * Math.max(e, 0) / max; };
    ge.fillStyle = "#f6f7f9"; ge.fillRect(0, 0, w, h);
    ge.strokeStyle = colour[selected]; ge.lineWidth = 1.6; ge.beginPath(); ge.moveTo(sx(0), sy(c.energy[0]));
    for (let k = 1; k <= c.lifespan; ++k) ge.lineTo(sx(k), sy(c.energy[k]));
    ge.stroke();
    ge.fillStyle = "#1b8a3a";
    for (const k of c.meal_steps) { ge.beginPath(); ge.arc(sx(k), sy(c.energy[k]), 2.2, 0, 2 * Math.PI); ge.fill(); }
    ge.strokeStyle = "#c0262d"; ge.lineWidth = 1; ge.beginPath();
    for (const k of c.crash_steps) { const x = sx(k), y = sy(c.energy[k]); ge.moveTo(x - 2, y - 2); ge.lineTo(x + 2, y + 2); ge.moveTo(x + 2, y - 2); ge.lineTo(x - 2, y + 2); }
    ge.stroke();
    ge.strokeStyle = "#111"; ge.setLineDash([3, 3]); ge.beginPath(); ge.moveTo(sx(t) + .5, 0); ge.lineTo(sx(t) + .5, h); ge.stroke(); ge.setLineDash([]);
    ge.fillStyle = "#6b7280"; ge.font = "11px system-ui, sans-serif"; ge.fillText("max " + max, w - 52, 12);
  }

  // The sixteen cells in their roles: sensors left, neurons in the middle, wheels right.
  const cellNames = ["eye \u221215\u00b0", "eye +15\u00b0", "whisker \u221245\u00b0", "whisker +45\u00b0", "wheel 0", "wheel 1"];
  function cellLabel(i) { return i < 6 ? "cell " + i + ", " + cellNames[i] : "cell " + i + ", neuron " + (i - 6); }
  function nodePositions(w, h) {
    const p = [];
    for (let i = 0; i < 4; ++i) p.push([48, 50 + i * (h - 100) / 3]);
    for (let i = 0; i < 2; ++i) p.push([w - 48, h / 2 + (i ? 1 : -1) * (h - 100) / 4]);
    for (let i = 0; i < 10; ++i) {
      const a = -Math.PI / 2 + i * 2 * Math.PI / 10;
      p.push([w / 2 + Math.cos(a) * 82, h / 2 + 4 + Math.sin(a) * 118]);
    }
    return p;
  }

  // The edges the graph shows: for each cell, its `k` strongest non-zero inputs.
  function strongestEdges(c, k) {
    const edges = [];
    let all = 0;
    for (let target = 0; target < 16; ++target) {
      const inputs = [];
      for (let source = 0; source < 16; ++source) {
        const v = c.weights[target][source];
        if (v !== 0) inputs.push([Math.abs(v), v, source, target]);
      }
      all += inputs.length;
      inputs.sort(function (a, b) { return b[0] - a[0] || a[2] - b[2]; });
      Array.prototype.push.apply(edges, inputs.slice(0, k));
    }
    return { edges: edges, all: all };
  }

  const strongest = document.getElementById("strongest"), strongestValue = document.getElementById("strongest-value");
  let edgesShown = 0;
  function drawGraph(c) {
    const w = panelWidth, h = 330, p = nodePositions(w, h);
    gg.clearRect(0, 0, w, h);
    gg.fillStyle = "#fbfbfc"; gg.fillRect(0, 0, w, h);
    const k = Number(strongest.value);
    strongestValue.textContent = k >= 16 ? "all" : String(k);
    const chosen = strongestEdges(c, k), edges = chosen.edges;
    edgesShown = edges.length;
    // The weakest first so the strong ones lie on top; the width against the strongest shown.
    edges.sort(function (a, b) { return a[0] - b[0]; });
    const top = edges.length ? edges[edges.length - 1][0] : 1;
    for (const e of edges) {
      const a = p[e[2]], b = p[e[3]], v = e[1], excitatory = v > 0;
      const mx = (a[0] + b[0]) / 2, my = (a[1] + b[1]) / 2, dx = b[0] - a[0], dy = b[1] - a[1];
      const bend = 0.18;
      const cx = mx - dy * bend, cy = my + dx * bend;
      const strength = e[0] / top, alpha = (0.35 + 0.6 * strength).toFixed(2);
      const rgb = excitatory ? "29,78,216" : "194,65,12";
      gg.strokeStyle = "rgba(" + rgb + "," + alpha + ")";
      gg.lineWidth = 0.8 + 4.5 * strength;
      gg.setLineDash(excitatory ? [] : [6, 4]);
      gg.beginPath(); gg.moveTo(a[0], a[1]); gg.quadraticCurveTo(cx, cy, b[0], b[1]); gg.stroke();
      gg.setLineDash([]);
      // Where the curve meets the target's circle: an arrow head for excitation, a bar for inhibition.
      const tx = b[0] - cx, ty = b[1] - cy, tl = Math.hypot(tx, ty) || 1, ux = tx / tl, uy = ty / tl;
      const ex = b[0] - ux * 15, ey = b[1] - uy * 15, s = 5 + gg.lineWidth * 0.6;
      gg.fillStyle = gg.strokeStyle;
      if (excitatory) {
        gg.beginPath(); gg.moveTo(ex, ey);
        gg.lineTo(ex - ux * s - uy * s * 0.6, ey - uy * s + ux * s * 0.6);
        gg.lineTo(ex - ux * s + uy * s * 0.6, ey - uy * s - ux * s * 0.6); gg.fill();
      } else {
        const lw = gg.lineWidth; gg.lineWidth = Math.max(2, lw);
        gg.beginPath(); gg.moveTo(ex - uy * s, ey + ux * s); gg.lineTo(ex + uy * s, ey - ux * s); gg.stroke();
        gg.lineWidth = lw;
      }
    }
    // Nodes: which of them take part in what is shown.
    const used = new Array(16).fill(false);
    for (const e of edges) { used[e[2]] = true; used[e[3]] = true; }
    gg.font = "11px system-ui, sans-serif"; gg.textAlign = "center"; gg.textBaseline = "middle";
    for (let i = 0; i < 16; ++i) {
      const q = p[i], kind = i < 4 ? 0 : i < 6 ? 1 : 2;
      gg.globalAlpha = used[i] ? 1 : 0.4;
      gg.fillStyle = ["#fde68a", "#bbf7d0", "#e0e7ff"][kind];
      gg.strokeStyle = "#374151"; gg.lineWidth = 1.3;
      gg.beginPath();
      if (kind === 2) gg.arc(q[0], q[1], 14, 0, 2 * Math.PI); else gg.rect(q[0] - 14, q[1] - 12, 28, 24);
      gg.fill(); gg.stroke();
      gg.fillStyle = "#111"; gg.fillText(String(i), q[0], q[1]);
      gg.fillStyle = "#4b5563";
      if (kind === 0) { gg.textAlign = "left"; gg.fillText(cellNames[i], q[0] - 40, q[1] + 22); gg.textAlign = "center"; }
      else if (kind === 1) gg.fillText(cellNames[i], q[0], q[1] + 22);
      else gg.fillText("\u03b8 " + c.thresholds[i - 6].toFixed(2), q[0], q[1] + (q[1] < h / 2 ? -22 : 22));
      gg.globalAlpha = 1;
    }
    gg.textAlign = "left"; gg.textBaseline = "alphabetic"; gg.fillStyle = "#6b7280";
    gg.fillText("sensors", 8, 14); gg.fillText("neurons", w / 2 - 20, 14); gg.fillText("wheels", w - 50, 14);
    gg.fillText(edges.length + " of " + chosen.all + " connections shown", 8, h - 8);
  }

  function drawTips(c) {
    const box = document.getElementById("tipsbox");
    if (!c.axon_tips.length) { box.style.display = "none"; return; }
    box.style.display = "block";
    // The legend: a swatch for every home cell that has tips here.
    const homes = document.getElementById("homes");
    homes.textContent = "";
    const seen = new Array(16).fill(0);
    for (const tip of c.axon_tips) seen[tip[3]]++;
    seen.forEach(function (n, cellIndex) {
      if (!n) return;
      const item = document.createElement("span"), sw = document.createElement("span");
      sw.className = "swatch"; sw.style.background = homeColours[cellIndex];
      item.appendChild(sw);
      item.appendChild(document.createTextNode(cellLabel(cellIndex) + " (" + n + ")"));
      homes.appendChild(item);
    });
    const w = panelWidth, h = 190, size = 170, gap = (w - 2 * size) / 3;
    gt.clearRect(0, 0, w, h);
    [[0, 1, "x\u2013y"], [0, 2, "x\u2013z"]].forEach(function (view, v) {
      const ox = gap + v * (size + gap), oy = 14;
      gt.fillStyle = "#f6f7f9"; gt.fillRect(ox, oy, size, size);
      gt.strokeStyle = "#d1d5db"; gt.strokeRect(ox + .5, oy + .5, size - 1, size - 1);
      gt.fillStyle = "#6b7280"; gt.font = "11px system-ui, sans-serif"; gt.fillText(view[2], ox, 10);
      for (const tip of c.axon_tips) {
        gt.fillStyle = homeColours[tip[3]];
        gt.fillRect(ox + tip[view[0]] * size / 64, oy + tip[view[1]] * size / 64, 2.6, 2.6);
      }
    });
  }

  // ---- lifespans and history ----------------------------------------------------------------------
  const histCanvas = document.getElementById("histogram");
  const gh = sized(histCanvas, 420, 280);
  function axisText(ctx, text, x, y, align) { ctx.fillStyle = "#6b7280"; ctx.font = "11px system-ui, sans-serif"; ctx.textAlign = align || "center"; ctx.fillText(text, x, y); ctx.textAlign = "left"; }

  function drawHistogram() {
    const w = 420, h = 280, l = 34, r = 10, top = 10, bottom = 26;
    gh.clearRect(0, 0, w, h);
    const lives = creatures.map(function (c) { return c.lifespan; });
    const lo = Math.min.apply(null, lives), hi = Math.max.apply(null, lives);
    const bins = Math.max(1, Math.min(24, hi - lo + 1)), width = (hi - lo + 1) / bins;
    const count = new Array(bins).fill(0), dead = new Array(bins).fill(0);
    const bin = function (v) { return Math.min(bins - 1, Math.floor((v - lo) / width)); };
    for (const v of lives) { count[bin(v)]++; if (v <= t) dead[bin(v)]++; }
    const most = Math.max.apply(null, count), bw = (w - l - r) / bins;
    for (let b = 0; b < bins; ++b) {
      const bh = (h - top - bottom) * count[b] / most, dh = (h - top - bottom) * dead[b] / most;
      gh.fillStyle = ramp(1 - (b + .5) / bins); gh.globalAlpha = 0.35;
      gh.fillRect(l + b * bw + 1, h - bottom - bh, bw - 2, bh);
      gh.globalAlpha = 1; gh.fillRect(l + b * bw + 1, h - bottom - dh, bw - 2, dh);
    }
    if (selected >= 0) {
      const b = bin(creatures[selected].lifespan);
      gh.strokeStyle = "#111"; gh.lineWidth = 2; gh.strokeRect(l + b * bw + 1, top, bw - 2, h - top - bottom);
    }
    gh.strokeStyle = "#9ca3af"; gh.lineWidth = 1; gh.beginPath(); gh.moveTo(l, h - bottom + .5); gh.lineTo(w - r, h - bottom + .5); gh.stroke();
    axisText(gh, String(lo), l, h - 10, "left"); axisText(gh, String(hi), w - r, h - 10, "right");
    axisText(gh, "steps lived (solid: dead by step " + t + ")", (l + w - r) / 2, h - 10);
    axisText(gh, String(most), l - 6, top + 8, "right"); axisText(gh, "0", l - 6, h - bottom, "right");
  }

  // Tick marks at 1, 2 or 5 times a power of ten, about `count` of them over [lo, hi].
  function niceTicks(lo, hi, count, minStep) {
    if (!(hi > lo)) hi = lo + 1;
    const raw = (hi - lo) / count, mag = Math.pow(10, Math.floor(Math.log10(raw))), f = raw / mag;
    const step = Math.max(minStep || 0, (f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10) * mag), ticks = [];
    for (let v = Math.ceil(lo / step) * step; v <= hi + step * 1e-9; v += step) ticks.push(Number(v.toFixed(10)));
    return { ticks: ticks, step: step, top: Math.ceil(hi / step - 1e-9) * step };
  }
  function tickText(v) { return Math.abs(v) >= 10000 ? (v / 1000) + "k" : String(v); }

  // The series the statistics (and the champions file) give, grouped by what their values count.
  const groups = [["life", "life (steps)"], ["events", "count per generation"], ["distinct", "distinct genomes (of 100)"],
    ["diversity", "mean pairwise distance (bits)"]];
  const seriesList = [
    { key: "longest", label: "longest", group: "life", colour: "#d7301f", on: true },
    { key: "median", label: "median", group: "life", colour: "#e08a00", on: true },
    { key: "mean", label: "mean", group: "life", colour: "#7a4b9c", on: true },
    { key: "shortest", label: "shortest", group: "life", colour: "#4575b4", on: false },
    { key: "champion", label: "champion", group: "life", colour: "#111111", on: true, dots: true },
    { key: "food_eaten", label: "food eaten", group: "events", colour: "#2e8b3a", on: false },
    { key: "crashes", label: "crashes", group: "events", colour: "#b91c1c", on: false },
    { key: "distinct", label: "distinct genomes", group: "distinct", colour: "#0f766e", on: true },
    { key: "diversity", label: "diversity", group: "diversity", colour: "#9a6324", on: true }];
  // Points [generation, value] of a series.
  function points(key) {
    if (key === "champion") return data.champions.map(function (c) { return [c[0], c[1]]; });
    return data.history.filter(function (q) { return q[key] !== undefined; }).map(function (q) { return [q.generation, q[key]]; });
  }
  const available = seriesList.filter(function (sr) { return points(sr.key).length > 0; });
  let seriesShown = [];
  (function () {
    const box = document.getElementById("series");
    for (const sr of available) {
      const label = document.createElement("label"), box1 = document.createElement("input"), key = document.createElement("span");
      box1.type = "checkbox"; box1.checked = sr.on; box1.dataset.series = sr.key;
      box1.addEventListener("change", function () { sr.on = box1.checked; drawHistory(); });
      key.className = "key"; key.style.background = sr.colour;
      label.appendChild(box1); label.appendChild(key); label.appendChild(document.createTextNode(sr.label));
      box.appendChild(label);
    }
  })();

  const historyCanvas = document.getElementById("history");
  function drawHistory() {
    if (!available.length) return;
    document.getElementById("historybox").style.display = "";
    const shown = available.filter(function (sr) { return sr.on; });
    seriesShown = shown.map(function (sr) { return sr.key; });
    const panels = groups.filter(function (gr) { return shown.some(function (sr) { return sr.group === gr[0]; }); });
    const w = 420, ph = 150, l = 46, r = 12, bottom = 34, h = Math.max(1, panels.length) * ph + bottom;
    const gy = sized(historyCanvas, w, h);
    gy.clearRect(0, 0, w, h);
    if (!panels.length) { axisText(gy, "no series chosen", w / 2, h / 2); return; }

    // One generation axis for all panels, with whole-number ticks.
    let g0 = Infinity, g1 = -Infinity;
    for (const sr of available) for (const q of points(sr.key)) { g0 = Math.min(g0, q[0]); g1 = Math.max(g1, q[0]); }
    g1 = Math.max(g1, data.generation, g0 + 1);
    const xt = niceTicks(g0, g1, 6, 1);
    const sx = function (v) { return l + (w - l - r) * (v - g0) / (g1 - g0); };

    panels.forEach(function (gr, n) {
      const top = n * ph + 18, base = (n + 1) * ph;
      const mine = shown.filter(function (sr) { return sr.group === gr[0]; });
      let ymax = 0;
      for (const sr of mine) for (const q of points(sr.key)) ymax = Math.max(ymax, q[1]);
      const yt = niceTicks(0, ymax || 1, 4);
      const yTop = yt.top || 1;
      const sy = function (v) { return base - (base - top) * v / yTop; };
      gy.font = "11px system-ui, sans-serif"; gy.fillStyle = "#374151"; gy.textAlign = "left";
      gy.fillText(gr[1], l, top - 6);
      gy.strokeStyle = "#e5e7eb"; gy.lineWidth = 1;
      for (const v of yt.ticks) {
        if (v > yTop) continue;
        const y = Math.round(sy(v)) + .5;
        gy.beginPath(); gy.moveTo(l, y); gy.lineTo(w - r, y); gy.stroke();
        axisText(gy, tickText(v), l - 5, y + 4, "right");
      }
      for (const v of xt.ticks) {
        const x = Math.round(sx(v)) + .5;
        gy.strokeStyle = "#f1f2f4"; gy.beginPath(); gy.moveTo(x, top); gy.lineTo(x, base); gy.stroke();
      }
      if (data.generation >= g0 && data.generation <= g1) {
        gy.strokeStyle = "#111"; gy.setLineDash([3, 3]); gy.beginPath(); gy.moveTo(sx(data.generation), top); gy.lineTo(sx(data.generation), base); gy.stroke(); gy.setLineDash([]);
      }
      for (const sr of mine) {
        const pts = points(sr.key);
        gy.strokeStyle = sr.colour; gy.fillStyle = sr.colour; gy.lineWidth = 1.8;
        if (sr.dots || pts.length === 1) {
          for (const q of pts) { gy.beginPath(); gy.arc(sx(q[0]), sy(q[1]), 2.2, 0, 2 * Math.PI); gy.fill(); }
          continue;
        }
        gy.beginPath();
        pts.forEach(function (q, i) { if (i) gy.lineTo(sx(q[0]), sy(q[1])); else gy.moveTo(sx(q[0]), sy(q[1])); });
        gy.stroke();
      }
    });
    // The generation axis under the last panel.
    const axisY = panels.length * ph;
    gy.strokeStyle = "#9ca3af"; gy.lineWidth = 1; gy.beginPath(); gy.moveTo(l, axisY + .5); gy.lineTo(w - r, axisY + .5); gy.stroke();
    for (const v of xt.ticks) {
      const x = sx(v);
      gy.beginPath(); gy.moveTo(x, axisY); gy.lineTo(x, axisY + 4); gy.stroke();
      axisText(gy, tickText(v), x, axisY + 15);
    }
    axisText(gy, "generation (dashed: this one)", (l + w - r) / 2, h - 4);
  }

  // ---- ancestry -----------------------------------------------------------------------------------
  // The lineage rows by id: [id, origin_time, crossover, mutations, [ancestor ids]].
  const lineage = new Map();
  for (const row of data.lineage) lineage.set(row[0], row);
  const ancestryCanvas = document.getElementById("ancestry");
  let ancestorsShown = 0;
  function idText(id) { return "g" + Math.floor(id / 100) + " #" + (id % 100); }
  function drawAncestry(c) {
    const box = document.getElementById("ancestrybox"), self = lineage.get(data.generation * 100 + c.index);
    ancestorsShown = 0;
    if (!self) { box.style.display = "none"; return; }
    box.style.display = "block";
    // As tall as the farthest generation back that the lineage reaches needs, 21 pixels a box.
    const depth = 4;
    let leaves = 1;
    for (let level = 0, ids = [self[0]]; level < depth; ++level) {
      ids = [].concat.apply([], ids.map(function (id) { const row = lineage.get(id); return row ? row[4] : []; }));
      if (ids.length) leaves = ids.length;
    }
    const w = panelWidth, h = Math.max(110, leaves * 21 + 26), colW = (w - 20) / (depth + 1);
    const ga = sized(ancestryCanvas, w, h);
    ga.clearRect(0, 0, w, h); ga.fillStyle = "#fbfbfc"; ga.fillRect(0, 0, w, h);
    // The tree laid out with the creature on the right and each parent pair above and below.
    const nodes = [];
    (function place(row, id, level, lo, hi, child) {
      const node = { id: id, row: row, x: w - 10 - colW * level - colW / 2, y: (lo + hi) / 2, child: child };
      nodes.push(node);
      if (!row || level >= depth || !row[4].length) return;
      const parents = row[4], span = (hi - lo) / parents.length;
      parents.forEach(function (pid, k) { place(lineage.get(pid), pid, level + 1, lo + k * span, lo + (k + 1) * span, node); });
    })(self, self[0], 0, 18, h - 6, null);
    ancestorsShown = nodes.length - 1;
    ga.strokeStyle = "#9ca3af"; ga.lineWidth = 1.2;
    for (const nd of nodes) if (nd.child) { ga.beginPath(); ga.moveTo(nd.x + 26, nd.y); ga.lineTo(nd.child.x - 26, nd.child.y); ga.stroke(); }
    ga.font = "10.5px system-ui, sans-serif"; ga.textAlign = "center"; ga.textBaseline = "middle";
    for (const nd of nodes) {
      ga.fillStyle = nd.child ? "#eef2ff" : "#fde68a"; ga.strokeStyle = "#6b7280";
      ga.beginPath(); ga.rect(nd.x - 26, nd.y - 9, 52, 18); ga.fill(); ga.stroke();
      ga.fillStyle = "#111"; ga.fillText(idText(nd.id), nd.x, nd.y);
      if (nd.row && nd.row[2] > 0) { ga.fillStyle = "#6b7280"; ga.fillText("L " + nd.row[2], nd.x, nd.y + 15); }
    }
    ga.textAlign = "left"; ga.textBaseline = "alphabetic"; ga.fillStyle = "#6b7280";
    for (let level = 0; level <= depth; ++level)
      ga.fillText(level ? "\u2212" + level : "this", w - 10 - colW * level - colW / 2 - 12, 11);
  }

  // ---- ranking table ------------------------------------------------------------------------------
  const rankingRows = [];
  (function () {
    const body = document.getElementById("ranking"), rows = document.createDocumentFragment();
    data.ranking.forEach(function (i, rank) {
      const c = creatures[i], tr = document.createElement("tr");
      tr.dataset.index = String(i);
      tr.innerHTML = "<td><span class=\"swatch\" style=\"background:" + colour[i] + "\"></span>" + rank + "</td><td>" +
        i + "</td><td>" + c.lifespan + "</td><td>" + c.food_eaten + "</td><td>" + c.crashes + "</td><td>" +
        (c.axon_tips.length || "") + "</td>";
      tr.addEventListener("click", function () { picked = true; select(i); });
      rankingRows.push(tr); rows.appendChild(tr);
    });
    body.appendChild(rows);
  })();

  // ---- time and input -----------------------------------------------------------------------------
  const readout = document.getElementById("readout");
  function aliveAt(at) { let n = 0; for (const c of creatures) if (alive(c, at)) ++n; return n; }
  function render() {
    drawMap(); drawHistogram(); updateFacts();
    readout.textContent = "step " + t + " of " + T + " \u00b7 " + aliveAt(t) + " alive";
  }
  function seek(v) { t = Math.max(0, Math.min(T, v | 0)); slider.value = String(t); render(); }
  function setPlaying(p) {
    playing = p && t < T; playButton.textContent = playing ? "Pause" : "Play"; carry = 0; last = 0;
    if (playing) requestAnimationFrame(tick);
  }
  function tick(now) {
    if (!playing) return;
    if (last) carry += (now - last) / 1000 * Number(speed.value);
    last = now;
    if (carry >= 1) { const n = Math.floor(carry); carry -= n; seek(t + n); }
    if (t >= T) { setPlaying(false); return; }
    requestAnimationFrame(tick);
  }
  function select(i) { selected = i; showDetails(); render(); }

  playButton.addEventListener("click", function () { if (!playing && t >= T) seek(0); setPlaying(!playing); });
  document.getElementById("first").addEventListener("click", function () { setPlaying(false); seek(0); });
  document.getElementById("back").addEventListener("click", function () { setPlaying(false); seek(t - 1); });
  document.getElementById("fwd").addEventListener("click", function () { setPlaying(false); seek(t + 1); });
  slider.addEventListener("input", function () { seek(Number(slider.value)); });
  trails.addEventListener("change", render); showDead.addEventListener("change", render);
  document.addEventListener("keydown", function (e) {
    if (e.target instanceof HTMLInputElement && e.target.type !== "checkbox" && e.key !== " ") return;
    if (e.key === " ") { e.preventDefault(); playButton.click(); }
    else if (e.key === "ArrowRight") { setPlaying(false); seek(t + (e.shiftKey ? 10 : 1)); }
    else if (e.key === "ArrowLeft") { setPlaying(false); seek(t - (e.shiftKey ? 10 : 1)); }
    else if (e.key === "Home") { setPlaying(false); seek(0); }
    else if (e.key === "End") { setPlaying(false); seek(T); }
  });

  // A click picks the nearest creature shown at step t, the living before the dead.
  function pixelOf(i) { const c = creatures[i], k = pose(c, t); return { x: c.x[k] * cell, y: c.y[k] * cell }; }
  mapCanvas.addEventListener("click", function (e) {
    const box = mapCanvas.getBoundingClientRect(), mx = e.clientX - box.left, my = e.clientY - box.top;
    let best = -1, bestD = Math.max(10, cell * 1.2);
    for (let pass = 0; pass < 2 && best < 0; ++pass)
      for (let i = 0; i < N; ++i) {
        const c = creatures[i];
        if (pass === 0 ? !alive(c, t) : alive(c, t) || !showDead.checked) continue;
        const q = pixelOf(i), d = Math.hypot(q.x - mx, q.y - my);
        if (d < bestD) { bestD = d; best = i; }
      }
    picked = true;
    select(best);
  });
  strongest.addEventListener("input", function () { if (selected >= 0) drawGraph(creatures[selected]); });

  // For scripted checks of the page: where a creature is drawn, and the step shown.
  window.evolveReport = { pixelOf: pixelOf, step: function () { return t; }, steps: T, selected: function () { return selected; },
    edgesShown: function () { return edgesShown; }, seriesShown: function () { return seriesShown.slice(); },
    ancestors: function () { return ancestorsShown; } };

  // The best creature is shown from the start.
  selected = data.ranking.length ? data.ranking[0] : -1;
  drawHistory(); showDetails(); render();
})();
</script>
</body>
</html>
)page";
