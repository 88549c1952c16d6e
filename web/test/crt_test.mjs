// The page's --look crt in headless Chromium: ?look=crt shows the tube's canvas
// in place of the sharp one, with light on it, dark gaps between its 200 lines
// and dark rounded corners; the Look control takes it back to the exact
// picture. Screenshots of both looks (and crt-curved) go to OUT_DIR to look at.
//   node web/test/crt_test.mjs SITE_DIR OUT_DIR
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const [site, out] = process.argv.slice(2);
if (!site || !out) { console.error('usage: crt_test.mjs SITE_DIR OUT_DIR'); process.exit(2); }
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = http.createServer((request, response) => {
  const name = path.basename(new URL(request.url, 'http://127.0.0.1').pathname) || 'index.html';
  const file = path.join(site, name);
  if (!fs.existsSync(file)) { response.writeHead(404); response.end(); return; }
  response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
  response.end(fs.readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const base = `http://127.0.0.1:${server.address().port}/`;

const executablePath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
// No GPU here: WebGL on Chromium's software rasteriser.
const args = ['--headless', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run', '--autoplay-policy=no-user-gesture-required'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await chromium.launch({ executablePath, args, headless: true });
let failures = 0;
function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) failures++;
}

// Light on the tube's canvas: the mean level of every window row across the
// middle, and the corner pixel.
function measureTube() {
  const tube = document.getElementById('tube');
  const copy = document.createElement('canvas');
  copy.width = tube.width; copy.height = tube.height;
  const c = copy.getContext('2d');
  c.drawImage(tube, 0, 0);
  const { data } = c.getImageData(0, 0, copy.width, copy.height);
  const rows = [];
  for (let y = 0; y < copy.height; ++y) {
    let sum = 0;
    for (let x = 0; x < copy.width; ++x) { const i = (y * copy.width + x) * 4; sum += data[i] + data[i + 1] + data[i + 2]; }
    rows.push(sum / copy.width / 3);
  }
  return { width: copy.width, height: copy.height, rows, corner: data[0] + data[1] + data[2] };
}

try {
  const page = await browser.newPage({ viewport: { width: 1000, height: 820 } });
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(base + 'index.html?look=crt&mute&autostart');
  await page.waitForFunction(() => window.vorlanStatus && window.vorlanStatus.frame > 60, null, { timeout: 60000 });
  const shown = await page.evaluate(() => ({
    tube: getComputedStyle(document.getElementById('tube')).display !== 'none',
    sharp: getComputedStyle(document.getElementById('screen')).display !== 'none',
    look: document.getElementById('look').value }));
  check(shown.tube && !shown.sharp && shown.look === 'crt', `?look=crt: the tube's canvas in place of the sharp one (${JSON.stringify(shown)})`);
  const m = await page.evaluate(measureTube);
  const lit = m.rows.filter((v) => v > 4).length;
  check(lit > m.height / 4, `light on the tube: ${lit} of ${m.height} rows lit`);
  // Scanlines: over S0's text the rows' levels rise and fall once per CGA line.
  let turns = 0;
  for (let y = 2; y < m.height; ++y) if ((m.rows[y] - m.rows[y - 1]) * (m.rows[y - 1] - m.rows[y - 2]) < 0) turns++;
  check(turns > 100, `dark gaps between the lines: the rows' level turns ${turns} times over ${m.height} rows`);
  check(m.corner === 0, `the tube's rounded corner is dark (${m.corner})`);
  await page.screenshot({ path: path.join(out, 'crt.png') });
  await page.selectOption('#look', 'crt-curved');
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(out, 'crt-curved.png') });
  await page.selectOption('#look', 'sharp');
  await page.waitForTimeout(300);
  const back = await page.evaluate(() => getComputedStyle(document.getElementById('screen')).display !== 'none' &&
    getComputedStyle(document.getElementById('tube')).display === 'none');
  check(back, 'the Look control takes the page back to the sharp picture');
  await page.screenshot({ path: path.join(out, 'sharp.png') });
  check(errors.length === 0, `no console errors ${errors.join(' ')}`);
} finally {
  await browser.close();
  server.close();
}
process.exit(failures ? 1 : 0);
