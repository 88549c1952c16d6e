// The page's figures, measured in headless Chromium (not a test: printed only).
//   node web/test/measure.mjs SITE_DIR
// transfer size gzipped, time from the click to the first picture, CPU while
// playing (the page's main thread, from Chromium's own task accounting, and all
// of Chromium's processes from /proc), console errors.
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';

const site = process.argv[2];
if (!site) { console.error('usage: measure.mjs SITE_DIR'); process.exit(2); }
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
let transferred = 0;
const server = http.createServer((request, response) => {
  const name = path.basename(new URL(request.url, 'http://127.0.0.1').pathname) || 'index.html';
  const file = path.join(site, name);
  if (!fs.existsSync(file)) { response.writeHead(404); response.end(); return; }
  const body = zlib.gzipSync(fs.readFileSync(file), { level: 9 });  // as a server would send it
  transferred += body.length;
  response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream', 'Content-Encoding': 'gzip' });
  response.end(body);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const executablePath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
const args = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--no-first-run', '--autoplay-policy=no-user-gesture-required'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await chromium.launch({ executablePath, args, headless: true });

function chromiumCpuSeconds() {  // user + system time of every chromium process
  let ticks = 0;
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      if (!/chrom/.test(name)) continue;
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch (e) { /* gone meanwhile */ }
  }
  return ticks / 100;
}

const page = await browser.newPage({ viewport: { width: 960, height: 800 } });
const errors = [];
page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
page.on('pageerror', (e) => errors.push(String(e)));
await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
await page.waitForFunction(() => window.vorlanStatus && window.vorlanStatus.loaded);
console.log(`transfer: ${(transferred / 1024).toFixed(1)} KiB gzipped`);
await page.click('#start');
await page.waitForFunction(() => window.vorlanStatus.firstPictureMs !== undefined);
console.log(`first picture: ${(await page.evaluate(() => window.vorlanStatus.firstPictureMs)).toFixed(1)} ms after the click`);
await page.waitForTimeout(2000);
const cdp = await page.context().newCDPSession(page);
await cdp.send('Performance.enable');
const task = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
const seconds = 10;
const [task0, cpu0, wall0] = [await task(), chromiumCpuSeconds(), Date.now()];
await page.waitForTimeout(seconds * 1000);
const [task1, cpu1, wall1] = [await task(), chromiumCpuSeconds(), Date.now()];
const wall = (wall1 - wall0) / 1000;
console.log(`CPU while playing: page main thread ${(100 * (task1 - task0) / wall).toFixed(1)} % of a core, ` +
  `all Chromium processes ${(100 * (cpu1 - cpu0) / wall).toFixed(1)} % (software compositing, --disable-gpu)`);
console.log(`sound: ${await page.evaluate(() => window.vorlanStatus.played)} samples played`);
console.log(`console errors: ${errors.length}${errors.length ? ': ' + errors.join(' | ') : ''}`);
await browser.close();
server.close();
