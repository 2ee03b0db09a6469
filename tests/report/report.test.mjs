// The replay report in a real browser: Debian's Chromium, headless, driven by playwright-core. The
// page is the one run.sh made from a small map; these checks are what a person does first: it
// shows and animates without errors, a click on a creature shows its controller, and the slider
// moves the creatures. A screenshot of the page is kept.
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

test("clicking a creature shows its numbers and its controller graph", async () => {
  assert.equal(await page.isVisible("#details"), false);
  // The best creature lives to the end, so it is on the map at every step.
  const best = await page.evaluate(() => JSON.parse(document.getElementById("replay-data").textContent).ranking[0]);
  const at = await page.evaluate((i) => window.evolveReport.pixelOf(i), best);
  const box = await page.locator("#map").boundingBox();
  await page.mouse.click(box.x + at.x, box.y + at.y);
  assert.equal(await page.evaluate(() => window.evolveReport.selected()), best);
  assert.ok(await page.isVisible("#graph"), "controller graph not shown");
  assert.match(await page.textContent("#who"), new RegExp(`creature ${best} `));
  const graph = await canvasInk("#graph");
  assert.ok(graph.ink > graph.pixels * 0.02, `controller graph nearly blank: ${graph.ink} pixels`);
  assert.deepEqual(errors, []);
});

test("the slider moves the creatures", async () => {
  const before = await page.evaluate(() => window.evolveReport.steps);
  const step0 = await page.evaluate(() => window.evolveReport.step());
  const positions = () => page.evaluate(() => Array.from({ length: 100 }, (_, i) => window.evolveReport.pixelOf(i)));
  const was = await positions();
  const imageWas = await mapImage();

  // A click on the slider's track a third along, as a person would drag it.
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
