// SPDX-License-Identifier: MIT
// The page's figures, measured in headless Chromium (not a test: printed only).
//   node web/test/measure.mjs SITE_DIR [QUERY]     (QUERY: e.g. ?mute)
// transfer size gzipped, time from the click to the first picture (5 runs), CPU
// while playing and paused (the page's main thread, from Chromium's own task accounting,
// and this Chromium's processes and renderer threads from /proc), how the sharp look draws,
// hidden and shown again, console errors; then bare pages' renderer CPU and the playing
// page's renderer CPU as a multiple of each (run on the same cores, e.g. taskset -c 2,3).
import { chromiumCpuSeconds, launchChromium, serveSite } from './harness.mjs';

const site = process.argv[2];
if (!site) { console.error('usage: measure.mjs SITE_DIR'); process.exit(2); }
const { server, base, sent } = await serveSite(site, { gzip: true });  // as a server would send it
const browser = await launchChromium();

const errors = [];
async function open() {
  const page = await (await browser.newContext({ viewport: { width: 960, height: 800 } })).newPage();
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(`${base}index.html${process.argv[3] || ''}`);
  await page.waitForFunction(() => window.vorlanStatus && window.vorlanStatus.loaded);
  return page;
}
// The first picture: from the click's handler to the picture on the canvas
// (the page's own clock), and to the next animation frame after it (when the
// browser paints it), each page fresh.
const runs = [];
for (let i = 0; i < 5; ++i) {
  const fresh = await open();
  if (i === 0) console.log(`transfer: ${(sent() / 1024).toFixed(1)} KiB gzipped (${sent()} bytes, every file of the page)`);
  await fresh.evaluate(() => {
    const wait = () => {
      const status = window.vorlanStatus;
      if (status.firstPictureMs === undefined) { requestAnimationFrame(wait); return; }
      requestAnimationFrame(() => { status.firstPaintMs = performance.now() - status.startedAt; });
    };
    requestAnimationFrame(wait);
  });
  await fresh.click('#start');
  await fresh.waitForFunction(() => window.vorlanStatus.firstPaintMs !== undefined);
  runs.push(await fresh.evaluate(() => [window.vorlanStatus.firstPictureMs, window.vorlanStatus.firstPaintMs]));
  await fresh.close();
}
const figure = (k) => { const v = runs.map((r) => r[k]).sort((a, b) => a - b); return `min ${v[0].toFixed(1)}, median ${v[2].toFixed(1)}, max ${v[4].toFixed(1)} ms`; };
console.log(`first picture after the click (5 runs): on the canvas ${figure(0)}; painted (next animation frame) ${figure(1)}`);
const page = await open();
await page.click('#start');
await page.waitForTimeout(2000);
const cdp = await page.context().newCDPSession(page);
await cdp.send('Performance.enable');
const task = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
const seconds = 10;
const [task0, cpu0, wall0] = [await task(), chromiumCpuSeconds(), Date.now()];
await page.waitForTimeout(seconds * 1000);
const [task1, cpu1, wall1] = [await task(), chromiumCpuSeconds(), Date.now()];
const wall = (wall1 - wall0) / 1000;
const share = (kind) => (100 * ((cpu1[kind] || 0) - (cpu0[kind] || 0)) / wall).toFixed(1);
const playingRenderer = Number(share('renderer'));
console.log(`the sharp look drawn with ${await page.evaluate(() => window.vorlanStatus.drawing === 'webgl' ? 'WebGL' : 'a 2D canvas the browser scales')}`);
console.log(`CPU while playing (${seconds} s of S0): page main thread ${(100 * (task1 - task0) / wall).toFixed(1)} % of a core; ` +
  `processes: ${Object.keys(cpu1).filter((k) => !['all', 'threads'].includes(k)).map((k) => `${k} ${share(k)} %`).join(', ')}; ` +
  `all ${share('all')} % (software compositing, --disable-gpu)`);
const threadShare = (name) => (100 * (cpu1.threads[name] - (cpu0.threads[name] || 0)) / wall).toFixed(1);
console.log(`  the renderer's threads: ${Object.keys(cpu1.threads).filter((k) => Number(threadShare(k)) >= 0.1).map((k) => `${k} ${threadShare(k)} %`).join(', ')}`);
console.log(`sound: ${await page.evaluate(() => window.vorlanStatus.played)} samples played`);
await page.click('#pause');
await page.waitForTimeout(500);
const [pausedTask0, pausedCpu0, pausedWall0] = [await task(), chromiumCpuSeconds(), Date.now()];
await page.waitForTimeout(5000);
const [pausedTask1, pausedCpu1, pausedWall1] = [await task(), chromiumCpuSeconds(), Date.now()];
const pausedWall = (pausedWall1 - pausedWall0) / 1000;
console.log(`CPU paused (5 s): page main thread ${(100 * (pausedTask1 - pausedTask0) / pausedWall).toFixed(1)} % of a core, ` +
  `renderer ${(100 * (pausedCpu1.renderer - pausedCpu0.renderer) / pausedWall).toFixed(1)} %, all ${(100 * (pausedCpu1.all - pausedCpu0.all) / pausedWall).toFixed(1)} %`);
await page.click('#pause');
// Hidden and shown again, as a background tab: a second tab brought to the
// front, then this one again; and the event itself where headless Chromium
// does not hide the tab.
const progress = () => page.evaluate(() => [window.vorlanStatus.frame, window.vorlanStatus.played, document.hidden, document.getElementById('status').textContent]);
const other = await page.context().newPage();
await other.bringToFront();
await page.waitForTimeout(1000);
const [frameA, playedA, hiddenA] = await progress();
await page.waitForTimeout(1000);
const [frameB, , , textB] = await progress();
await page.bringToFront();
await other.close();
console.log(`second tab in front: this page hidden ${hiddenA}, frames ${frameA} -> ${frameB} in a second${hiddenA ? ` (status "${textB}")` : ''}`);
const setHidden = (hidden) => page.evaluate((on) => {
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => on });
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (on ? 'hidden' : 'visible') });
  document.dispatchEvent(new Event('visibilitychange'));
}, hidden);
await setHidden(true);
await page.waitForTimeout(300);
const [frame0, played0] = await progress();
await page.waitForTimeout(1000);
const [frame1, played1, , text1] = await progress();
await setHidden(false);
await page.waitForTimeout(1000);
const [frame2, played2, , text2] = await progress();
console.log(`visibilitychange hidden: frames ${frame0} -> ${frame1}, samples ${played0} -> ${played1} in a second, status "${text1}"; ` +
  `shown again: frames -> ${frame2}, samples -> ${played2} in a second, status "${text2}"`);
console.log(`console errors: ${errors.length}${errors.length ? ': ' + errors.join(' | ') : ''}`);
await page.close();
// What this browser costs for any page that animates, to set the figures
// against: one that only asks for animation frames, and one that also puts a
// 320 x 200 picture on a canvas of the same size every frame.
for (const [what, work] of [['only animation frames', ''],
  ['and a new canvas picture every frame', 'for (let i = 0; i < d.data.length; i += 4) { d.data[i] = (i + n) & 255; d.data[i + 3] = 255; } x.putImageData(d, 0, 0);']]) {
  const bare = await (await browser.newContext({ viewport: { width: 960, height: 800 } })).newPage();
  await bare.setContent(`<body style="margin:0;background:#000"><canvas id="c" width="320" height="200" style="width:960px;height:720px;image-rendering:pixelated"></canvas>
<script>const x = c.getContext('2d', { alpha: false }), d = x.createImageData(320, 200); let n = 0;
function t() { ++n; ${work} requestAnimationFrame(t); } t();</script>`);
  await bare.waitForTimeout(1000);
  const [c0, w0] = [chromiumCpuSeconds(), Date.now()];
  await bare.waitForTimeout(5000);
  const [c1, w1] = [chromiumCpuSeconds(), Date.now()];
  const renderer = 100 * (c1.renderer - c0.renderer) / ((w1 - w0) / 1000);
  console.log(`a bare page, ${what}: renderer ${renderer.toFixed(1)} % of a core; the page's playing ${(playingRenderer / renderer).toFixed(2)}x that`);
  await bare.close();
}
await browser.close();
server.close();
