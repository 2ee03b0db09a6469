// The replay report in a real browser: Debian's Chromium, headless, driven by playwright-core. The
// page is the one run.sh made from a small map; these checks are what a person does first: it
// shows and animates without errors, the best creature is shown before any click, a click on a
// creature shows its controller, the controller graph can be pruned, the series of the chart can be
// chosen, the ancestry shows, and the slider moves the creatures. A screenshot of the page is kept.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

const report = process.env.REPORT_HTML;
const screenshot = process.env.SCREENSHOT;
const executablePath = process.env.CHROMIUM || "/usr/bin/chromium";
assert.ok(report && screenshot, "REPORT_HTML and SCREENSHOT must be set (run.sh sets them)");

let profile, context, page;
const errors = [];

before(async () => {
  // An empty profile, and a browser that reaches for nothing outside the page.
  profile = mkdtempSync(join(tmpdir(), "report-test-"));
  const flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync"];
  if (process.getuid && process.getuid() === 0) flags.push("--no-sandbox");
  context = await chromium.launchPersistentContext(profile, {
    executablePath, headless: true, args: flags, viewport: { width: 1400, height: 1000 },
  });
  page = context.pages()[0] || (await context.newPage());
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(pathToFileURL(report).href);
  await page.waitForFunction(() => window.evolveReport !== undefined);
});

after(async () => {
  if (page) await page.screenshot({ path: screenshot, fullPage: true });
  if (context) await context.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

// Pixels of a canvas that differ from its most common colour (the background), and its colours.
function canvasInk(selector) {
  return page.evaluate((sel) => {
    const c = document.querySelector(sel);
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    const counts = new Map();
    for (let i = 0; i < d.length; i += 4) {
      const key = (d[i] << 24 | d[i + 1] << 16 | d[i + 2] << 8 | d[i + 3]) >>> 0;
      counts.set(key, (counts.get(key) || 0) + 1);
    }
    const most = Math.max(...counts.values());
    return { ink: d.length / 4 - most, colours: counts.size, pixels: d.length / 4 };
  }, selector);
}

function mapImage() {
  return page.evaluate(() => document.getElementById("map").toDataURL());
}

test("the map draws and plays without errors", async () => {
  await page.click("#play");
  await page.waitForFunction(() => window.evolveReport.step() >= 3);
  await page.click("#play");  // pause
  const { ink, colours, pixels } = await canvasInk("#map");
  assert.ok(ink > pixels * 0.05, `map canvas nearly blank: ${ink} of ${pixels} pixels drawn`);
  assert.ok(colours > 8, `map canvas has only ${colours} colours`);
  assert.deepEqual(errors, []);
});

function record() {
  return page.evaluate(() => JSON.parse(document.getElementById("replay-data").textContent));
}

test("the best creature is shown before any click, ranked as in the record", async () => {
  const data = await record();
  const best = data.ranking[0];
  assert.equal(await page.evaluate(() => window.evolveReport.selected()), best);
  assert.ok(await page.isVisible("#details"), "no creature shown at the start");
  assert.equal(data.creatures[best].rank, 0);
  assert.match(await page.textContent("#who"), new RegExp(`creature ${best} \u00b7 rank 0 `));
  // The table counts ranks as the record does: its first row is rank 0, the best.
  const first = await page.$$eval("#ranking tr", (rows) => rows.slice(0, 2).map((r) => [r.cells[0].textContent, r.cells[1].textContent]));
  assert.deepEqual(first, [["0", String(best)], ["1", String(data.ranking[1])]]);
  // The best has axon tips, and their colours are explained by home cell.
  assert.ok(await page.isVisible("#tipsbox"));
  const legend = await page.$$eval("#homes span.swatch", (s) => s.length);
  const homes = new Set(data.creatures[best].axon_tips.map((t) => t[3]));
  assert.equal(legend, homes.size);
  assert.deepEqual(errors, []);
});

test("clicking a creature shows its numbers and its controller graph", async () => {
  // Another creature from the table first, then the best from the map.
  const data = await record();
  const best = data.ranking[0];
  // On the map, the living creature farthest from any other, so that the click cannot pick another.
  const target = await page.evaluate(() => {
    const r = window.evolveReport, lives = JSON.parse(document.getElementById("replay-data").textContent).creatures;
    const living = lives.filter((c) => c.lifespan > r.step()).map((c) => c.index);
    let chosen = -1, room = -1;
    for (const i of living) {
      const p = r.pixelOf(i);
      const nearest = Math.min(...living.filter((j) => j !== i).map((j) => Math.hypot(r.pixelOf(j).x - p.x, r.pixelOf(j).y - p.y)));
      if (nearest > room) { room = nearest; chosen = i; }
    }
    return chosen;
  });
  const other = data.ranking.find((i) => i !== target && i !== best);
  await page.click(`#ranking tr[data-index="${other}"]`);
  assert.equal(await page.evaluate(() => window.evolveReport.selected()), other);
  await page.locator("#map").scrollIntoViewIfNeeded();
  const at = await page.evaluate((i) => window.evolveReport.pixelOf(i), target);
  const box = await page.locator("#map").boundingBox();
  await page.mouse.click(box.x + at.x, box.y + at.y);
  assert.equal(await page.evaluate(() => window.evolveReport.selected()), target);
  assert.ok(await page.isVisible("#graph"), "controller graph not shown");
  assert.match(await page.textContent("#who"), new RegExp(`creature ${target} `));
  await page.click(`#ranking tr[data-index="${best}"]`);
  const graph = await canvasInk("#graph");
  assert.ok(graph.ink > graph.pixels * 0.02, `controller graph nearly blank: ${graph.ink} pixels`);
  assert.deepEqual(errors, []);
});

test("the controller graph shows the strongest inputs of each cell, as many as the slider says", async () => {
  const data = await record();
  const weights = data.creatures[data.ranking[0]].weights;
  const nonZero = weights.map((row) => row.filter((v) => v !== 0).length);
  const expected = (k) => nonZero.reduce((sum, n) => sum + Math.min(n, k), 0);
  const setK = async (k) => {
    await page.$eval("#strongest", (el, v) => { el.value = String(v); el.dispatchEvent(new Event("input")); }, k);
    return page.evaluate(() => window.evolveReport.edgesShown());
  };
  const images = {};
  for (const k of [1, 3, 16]) {
    assert.equal(await setK(k), expected(k), `k = ${k}`);
    images[k] = await page.evaluate(() => document.getElementById("graph").toDataURL());
  }
  assert.ok(expected(1) < expected(16), "the fixture's best controller has a cell with several inputs");
  assert.notEqual(images[1], images[16]);
  assert.match(await page.textContent("#strongest-value"), /all/);
  await setK(3);
  assert.deepEqual(errors, []);
});

test("the per-generation chart's series can be chosen", async () => {
  const names = await page.$$eval("#series input", (boxes) => boxes.map((b) => b.dataset.series));
  for (const name of ["longest", "median", "mean", "food_eaten", "crashes", "distinct", "diversity", "champion"])
    assert.ok(names.includes(name), `no series ${name} among ${names}`);
  const shown = () => page.evaluate(() => window.evolveReport.seriesShown());
  assert.ok(!(await shown()).includes("food_eaten"));
  const was = await page.evaluate(() => document.getElementById("history").toDataURL());
  await page.check('#series input[data-series="food_eaten"]');
  assert.ok((await shown()).includes("food_eaten"));
  assert.notEqual(await page.evaluate(() => document.getElementById("history").toDataURL()), was);
  await page.uncheck('#series input[data-series="diversity"]');
  assert.ok(!(await shown()).includes("diversity"));
  await page.check('#series input[data-series="diversity"]');
  assert.deepEqual(errors, []);
});

test("the ancestry of the selected creature goes back through the lineage", async () => {
  const data = await record();
  assert.ok(await page.isVisible("#ancestry"), "ancestry not shown");
  // Generation 4 replayed with the lineage of generations 1 to 4: two parents, four grandparents
  // and eight great-grandparents, the fresh population having none.
  assert.equal(data.generation, 4);
  assert.equal(await page.evaluate(() => window.evolveReport.ancestors()), 2 + 4 + 8);
  assert.deepEqual(errors, []);
});

test("the slider moves the creatures", async () => {
  const before = await page.evaluate(() => window.evolveReport.steps);
  const step0 = await page.evaluate(() => window.evolveReport.step());
  const positions = () => page.evaluate(() => Array.from({ length: 100 }, (_, i) => window.evolveReport.pixelOf(i)));
  const was = await positions();
  const imageWas = await mapImage();

  // A click on the slider's track a third along, as a person would drag it.
  await page.locator("#slider").scrollIntoViewIfNeeded();
  const track = await page.locator("#slider").boundingBox();
  await page.mouse.click(track.x + track.width / 3, track.y + track.height / 2);
  const step1 = await page.evaluate(() => window.evolveReport.step());
  assert.ok(step1 > step0 + before / 5, `slider went from step ${step0} to ${step1} of ${before}`);
  const now = await positions();
  const moved = now.filter((p, i) => p.x !== was[i].x || p.y !== was[i].y).length;
  assert.ok(moved > 10, `only ${moved} creatures moved`);
  assert.notEqual(await mapImage(), imageWas, "the map did not change");
  assert.match(await page.textContent("#readout"), new RegExp(`step ${step1} of ${before}`));
  assert.deepEqual(errors, []);
});

// A generation of several trials (run.sh's second report): the reader picks the trial, and the
// ranking shows each genome's total over the trials, in the order breeding took them.
test("a report of several trials lets the reader pick the trial and ranks by the totals", async () => {
  const trialsReport = process.env.REPORT_TRIALS_HTML;
  assert.ok(trialsReport, "REPORT_TRIALS_HTML must be set (run.sh sets it)");
  const other = await context.newPage();
  const seen = [];
  other.on("pageerror", (e) => seen.push(String(e)));
  other.on("console", (m) => { if (m.type() === "error") seen.push(m.text()); });
  await other.goto(pathToFileURL(trialsReport).href);
  await other.waitForFunction(() => window.evolveReport !== undefined);
  const data = await other.evaluate(() => JSON.parse(document.getElementById("replay-data").textContent));
  const trials = data.settings.trials;
  assert.ok(trials >= 2, "the fixture has several trials");
  assert.equal(await other.evaluate(() => window.evolveReport.trials), trials);
  assert.ok(await other.isVisible("#trial"), "no trial picker");
  assert.equal(await other.$$eval("#trial option", (o) => o.length), trials);

  const lives = (k) => {
    const life = new Array(100).fill(0);
    for (const c of data.creatures) if (c.trial === k) life[c.index] = c.lifespan;
    return life;
  };
  const total = new Array(100).fill(0);
  for (const c of data.creatures) total[c.index] += c.lifespan;
  const table = () => other.$$eval("#ranking tr", (rows) => rows.map((r) => [Number(r.cells[1].textContent),
    Number(r.cells[2].textContent), Number(r.cells[3].textContent)]));
  for (const k of [0, trials - 1]) {
    await other.selectOption("#trial", String(k));
    assert.equal(await other.evaluate(() => window.evolveReport.trial()), k);
    assert.equal(await other.evaluate(() => window.evolveReport.steps), Math.max(...lives(k)));
    assert.match(await other.textContent("#subtitle"), new RegExp(`trial ${k} of ${trials}`));
    const rows = await table();
    assert.deepEqual(rows.map((r) => r[0]), data.ranking, "the rows follow the generation's ranking");
    for (const [index, life, sum] of rows) {
      assert.equal(life, lives(k)[index], `creature ${index}'s life in trial ${k}`);
      assert.equal(sum, total[index], `creature ${index}'s total`);
    }
    for (let r = 1; r < rows.length; ++r) assert.ok(rows[r - 1][2] >= rows[r][2], "ranked by the totals");
  }
  assert.match(await other.textContent("#who"), new RegExp(`over ${trials} trials`));
  assert.deepEqual(seen, []);
  await other.close();
});
