// SPDX-License-Identifier: MIT
// The page's seeks and work ahead, measured in headless Chromium (not a test:
// printed only). First fresh pages: from the click on a ?t=200 link's Start to
// its frame, and scrubber clicks on a page just started (paused there), each
// click's time to the frame it asks for; the same with the CPU throttled 4x
// (as Lighthouse's phone). Then (unless --fresh) paused at the start, the
// renderer's CPU for 30 s and the seeks from there; then the CPU once the
// index is complete, and the seeks again.
//   node web/test/seek_figures.mjs SITE_DIR [--fresh]
import { chromiumCpuSeconds, launchChromium, serveSite } from './harness.mjs';

const site = process.argv[2];
if (!site) { console.error('usage: seek_figures.mjs SITE_DIR [--fresh]'); process.exit(2); }
const { server, base } = await serveSite(site);
const browser = await launchChromium();

const percentile = (values, p) => { const v = [...values].sort((a, b) => a - b); return v[Math.min(v.length - 1, Math.floor(p * v.length))]; };
const figures = (values) => `p50 ${percentile(values, 0.5).toFixed(0)} ms, p95 ${percentile(values, 0.95).toFixed(0)} ms, max ${Math.max(...values).toFixed(0)} ms (${values.length})`;
async function freshPage(query, throttle) {
  const page = await (await browser.newContext({ viewport: { width: 960, height: 800 } })).newPage();
  if (throttle > 1) await (await page.context().newCDPSession(page)).send('Emulation.setCPUThrottlingRate', { rate: throttle });
  await page.goto(base + 'index.html' + query);
  await page.waitForFunction(() => window.vorlanStatus && window.vorlanStatus.loaded, null, { timeout: 120000 });
  await page.evaluate(() => { window.seeksHeard = 0; window.vorlan.addEventListener('seek', () => { ++window.seeksHeard; window.seekAt = performance.now(); }); });
  return page;
}
// From the click on Start (a link's moment) to the frame sought.
async function linkFigures(throttle, runs) {
  const took = [];
  for (let i = 0; i < runs; ++i) {
    const page = await freshPage('?t=200&mute', throttle);
    const clicked = await page.evaluate(() => { const at = performance.now(); document.getElementById('start').click(); return at; });
    await page.waitForFunction(() => window.seeksHeard > 0, null, { timeout: 120000, polling: 10 });
    took.push(await page.evaluate(() => window.seekAt) - clicked);
    await page.context().close();
  }
  return took;
}
// Scrubber clicks at fixed points of the bar (the same every run), each to its
// frame's arrival, on pages just started and paused.
const shares = [0.62, 0.13, 0.91, 0.37, 0.75, 0.05, 0.48, 0.83, 0.27, 0.69, 0.97, 0.55];
async function scrubberFigures(throttle, pages) {
  const took = [];
  for (let i = 0; i < pages; ++i) {
    const page = await freshPage('?mute', throttle);
    await page.click('#start');
    await page.waitForFunction(() => window.vorlan.state().frame >= 0, null, { timeout: 120000 });
    await page.keyboard.press('Pause');
    const box = await page.locator('#scrub').boundingBox();
    for (const share of shares) {
      const heard = await page.evaluate(() => window.seeksHeard);
      const clicked = await page.evaluate(() => performance.now());
      await page.mouse.click(box.x + box.width * ((share + i * 0.031) % 1), box.y + box.height / 2);
      await page.waitForFunction((n) => window.seeksHeard > n, heard, { timeout: 120000, polling: 10 });
      took.push(await page.evaluate(() => window.seekAt) - clicked);
    }
    await page.context().close();
  }
  return took;
}
for (const throttle of [1, 4]) {
  const cpu = throttle > 1 ? `, the CPU throttled ${throttle}x` : '';
  console.log(`fresh pages${cpu}: ?t=200, from the click on Start to its frame: ${figures(await linkFigures(throttle, 5))}`);
  console.log(`fresh pages${cpu}: scrubber clicks, each to its frame: ${figures(await scrubberFigures(throttle, 3))}`);
}
if (process.argv.includes('--fresh')) { await browser.close(); server.close(); process.exit(0); }

const page = await browser.newPage({ viewport: { width: 960, height: 800 } });
await page.goto(base + 'index.html?mute');
await page.waitForFunction(() => window.vorlanStatus && window.vorlanStatus.loaded);
await page.click('#start');
await page.waitForFunction(() => window.vorlan.state().frame > 30);
await page.keyboard.press('Pause');

// The renderer's share of one core over `seconds`.
async function cpu(seconds) {
  const [a, t0] = [chromiumCpuSeconds(), Date.now()];
  await page.waitForTimeout(seconds * 1000);
  const [b, t1] = [chromiumCpuSeconds(), Date.now()];
  return (100 * (b.renderer - a.renderer) / ((t1 - t0) / 1000)).toFixed(1) + ' %';
}
// Each seek from frame 0 to a moment and back, paused: the time to its arrival.
async function seeks() {
  const out = [];
  for (const moment of ['60', '150', '250', 'S19', '311']) {
    for (const target of ['0', moment]) {
      const took = await page.evaluate((m) => new Promise((resolve) => {
        const start = performance.now();
        const arrived = () => { window.vorlan.removeEventListener('seek', arrived); resolve(performance.now() - start); };
        window.vorlan.addEventListener('seek', arrived);
        window.vorlan.seek(/^\d+$/.test(m) ? Number(m) : m);
      }), target);
      if (target !== '0') out.push(`${moment}: ${took.toFixed(0)} ms`);
    }
  }
  return out.join(', ');
}
console.log(`paused, working ahead: the renderer at ${await cpu(30)} of a core over 30 s`);
console.log(`after 30 s of pause, seeks from the start: ${await seeks()}`);
const began = Date.now();
await page.waitForFunction(() => !window.vorlanStatus.indexing, null, { timeout: 900000, polling: 1000 });
const frontier = await page.evaluate(() => window.vorlanPage.host.indexFrontier());
console.log(`the work ahead stopped ${((Date.now() - began) / 1000).toFixed(0)} s later, the index up to frame ${frontier}; the renderer then at ${await cpu(10)}`);
console.log(`with the index complete, seeks from the start: ${await seeks()}`);
await browser.close();
server.close();
