// SPDX-License-Identifier: MIT
// The page's --look crt in headless Chromium: ?look=crt shows the tube's canvas
// in place of the sharp one, with light on it, dark gaps between its 200 lines
// and dark rounded corners; the Look control takes it back to the exact
// picture. Screenshots of both looks (and crt-curved) go to OUT_DIR to look at.
//   node web/test/crt_test.mjs SITE_DIR OUT_DIR
import fs from 'node:fs';
import path from 'node:path';

import { checks, launchChromium, serveSite } from './harness.mjs';

const [site, out] = process.argv.slice(2);
if (!site || !out) { console.error('usage: crt_test.mjs SITE_DIR OUT_DIR'); process.exit(2); }
const { server, base } = await serveSite(site);

const browser = await launchChromium({ webgl: true });
const { check, failures } = checks();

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
process.exit(failures() ? 1 : 0);
