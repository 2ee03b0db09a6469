// The sweep's page (sweep report) in a real browser: Debian's Chromium, headless, driven by
// playwright-core. The page is the one run.sh made from a small sweep; these checks are what a
// person does first: it shows its figures without errors, the tests are read in words, and every
// run has a row whose link opens that run's own report page, of the generation the row names.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

const sweepPage = process.env.SWEEP_PAGE;
const screenshot = process.env.SCREENSHOT;
const runs = Number(process.env.RUNS);
const executablePath = process.env.CHROMIUM || "/usr/bin/chromium";
assert.ok(sweepPage && screenshot && runs > 0, "SWEEP_PAGE, SCREENSHOT and RUNS must be set (run.sh sets them)");

let profile, context, page;
const errors = [];

// Collects the errors of a page of the browser into `errors`.
function watch(p) {
  p.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  p.on("pageerror", (e) => errors.push(String(e)));
  p.on("requestfailed", (r) => errors.push(`${r.url()}: ${r.failure()?.errorText}`));
  return p;
}

before(async () => {
  profile = mkdtempSync(join(tmpdir(), "sweep-page-test-"));
  const flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync"];
  if (process.getuid && process.getuid() === 0) flags.push("--no-sandbox");
  context = await chromium.launchPersistentContext(profile, {
    executablePath, headless: true, args: flags, viewport: { width: 1300, height: 1000 },
  });
  page = watch(context.pages()[0] || (await context.newPage()));
  await page.goto(pathToFileURL(sweepPage).href);
});

after(async () => {
  if (page) await page.screenshot({ path: screenshot, fullPage: true });
  if (context) await context.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
});

test("the page shows its figures without errors", async () => {
  const images = await page.$$eval("img", (all) => all.map((i) => ({ done: i.complete, width: i.naturalWidth })));
  assert.ok(images.length >= 2, `only ${images.length} figures (the bands and the assess boxes)`);
  for (const image of images) assert.ok(image.done && image.width > 0, "a figure did not draw");
  assert.deepEqual(errors, []);
});

test("every test is read in words, those of the assessments too", async () => {
  for (const table of ["tests", "assess-tests"]) {
    const tests = await page.$$eval(`#${table} tbody tr`, (rows) => rows.length);
    const readings = await page.$$eval(`#${table}-readings li`, (items) => items.map((li) => li.textContent));
    assert.ok(tests > 0, `no test in the table ${table}`);
    assert.equal(readings.length, tests);
    for (const reading of readings) assert.match(reading, /A12 = [0-9.]+, (negligible|small|medium|large)\); p_holm = /);
  }
  // The assessments: each condition against the random genomes its runs started from.
  const against = await page.$$eval("#assess-tests tbody tr", (rows) => rows.map((r) => r.cells[2].textContent));
  assert.ok(against.includes("mutation_rate=0, random start"), against.join("; "));
});

test("every run has a row whose link opens its own report page, of the generation the row names", async () => {
  assert.equal(await page.$$eval("#runs tbody tr", (r) => r.length), runs);
  const rows = await page.$$eval("a.run-report", (links) => links.map((a) => {
    const cells = a.closest("tr").cells;
    return { href: a.href, map: cells[0].textContent, condition: cells[1].textContent, generation: Number(cells[3].textContent) };
  }));
  assert.equal(rows.length, runs);
  assert.equal(new Set(rows.map((r) => r.href)).size, runs, "two rows link the same page");
  const report = watch(await context.newPage());
  for (const row of rows) {
    await report.goto(row.href);
    await report.waitForFunction(() => window.evolveReport !== undefined);
    const record = await report.evaluate(() => JSON.parse(document.getElementById("replay-data").textContent));
    assert.equal(record.generation, row.generation, `${row.href}: the page of another generation`);
  }
  await report.close();
  assert.deepEqual(errors, []);
});
