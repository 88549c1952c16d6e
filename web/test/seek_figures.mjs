// SPDX-License-Identifier: MIT
// The page's work ahead and seeks, measured in headless Chromium (not a test:
// printed only). Paused at the start, the renderer's CPU for 30 s and the
// seeks from there; then the CPU once the index is complete, and the seeks again.
//   node web/test/seek_figures.mjs SITE_DIR
import { chromiumCpuSeconds, launchChromium, serveSite } from './harness.mjs';

const site = process.argv[2];
if (!site) { console.error('usage: seek_figures.mjs SITE_DIR'); process.exit(2); }
const { server, base } = await serveSite(site);
const browser = await launchChromium();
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
