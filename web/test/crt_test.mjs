// SPDX-License-Identifier: MIT
// The page's --look crt in headless Chromium: ?look=crt shows the tube's canvas
// in place of the sharp one, with light on it, dark gaps between its 200 lines
// and dark rounded corners; every pixel it draws of S14's and S17's end
// pictures is within 3 levels of the tube's reference (presenters/crt_look.cpp,
// run in the page's own module), in crt and crt-curved; the bars beside it are
// dark; the Look control takes it back to the exact picture; a browser without
// WebGL says it shows sharp. Screenshots of the looks go to OUT_DIR to look at.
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

// In the page: the end pictures of S14 and S17 (from a module of the test's
// own), each drawn on the tube in crt and crt-curved and compared with the
// reference there; the largest difference and the count beyond 3 levels.
async function againstReference() {
  const m = await createVorlan();
  const endOf = (scene) => {
    m._vorlan_create(0, 0, scene);
    let kept = null, border = 0;
    for (;;) {
      m._vorlan_next_frame(1);
      if (!m._vorlan_has_frame()) { if (m._vorlan_passing()) continue; break; }
      if (m._vorlan_frame_scene() !== scene) break;
      m._vorlan_show_frame(m._vorlan_frame_number());
      const at = m._vorlan_rgba();
      kept = m.HEAPU8.slice(at, at + 320 * 200 * 4);
      border = m._vorlan_frame_border();
    }
    m._vorlan_finish();
    return { kept, border };
  };
  const tube = document.getElementById('tube');
  const look = document.getElementById('look');
  const results = [];
  for (const scene of [14, 17]) {
    const { kept, border } = endOf(scene);
    for (const name of ['crt', 'crt-curved']) {
      look.value = name;
      look.dispatchEvent(new Event('change'));
      window.vorlanCrt.draw(kept, border);
      const w = tube.width, h = tube.height;
      const copy = document.createElement('canvas');
      copy.width = w; copy.height = h;
      const c = copy.getContext('2d');
      c.drawImage(tube, 0, 0);
      const drawn = c.getImageData(0, 0, w, h).data;
      const picture = m._malloc(kept.length), out = m._malloc(w * h * 4);
      m.HEAPU8.set(kept, picture);
      const ok = m._vorlan_crt_reference(picture, border, name === 'crt-curved' ? 1 : 0, w, h, out);
      const want = new Uint32Array(m.HEAPU8.buffer, out, w * h);
      let worst = 0, beyond = 0;
      for (let i = 0; i < w * h; ++i)
        for (let ch = 0; ch < 3; ++ch) {
          const d = Math.abs(drawn[i * 4 + ch] - ((want[i] >> (16 - 8 * ch)) & 255));
          if (d > worst) worst = d;
          if (d > 3) beyond++;
        }
      m._free(picture); m._free(out);
      results.push({ scene, name, w, h, ok, worst, beyond });
    }
  }
  return results;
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
  const bars = await page.evaluate(() => [getComputedStyle(document.getElementById('stage')).backgroundColor,
    getComputedStyle(document.getElementById('border')).display]);
  check(bars[0] === 'rgb(0, 0, 0)' && bars[1] === 'none', `the bars beside the tube are the monitor's dark case (${bars.join(', ')}), not the border colour`);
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
  // The tube against the reference, on a page that has not started its show.
  const still = await browser.newPage({ viewport: { width: 1000, height: 820 } });
  still.on('pageerror', (e) => errors.push(String(e)));
  await still.goto(base + 'index.html?look=crt&mute');
  await still.waitForFunction(() => window.vorlanStatus && window.vorlanStatus.loaded, null, { timeout: 60000 });
  for (const r of await still.evaluate(againstReference))
    check(r.ok && r.beyond === 0, `S${r.scene}'s end picture in ${r.name} at ${r.w}x${r.h}: every pixel within 3 levels of the reference (worst ${r.worst}, ${r.beyond} beyond)`);
  await still.close();
  check(errors.length === 0, `no console errors ${errors.join(' ')}`);
  // A browser without WebGL (every webgl context refused): the page says so and
  // the list shows what it draws.
  const bare = await browser.newPage();
  await bare.addInitScript(() => {
    const get = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) { return /webgl/.test(kind) ? null : get.call(this, kind, ...rest); };
  });
  await bare.goto(base + 'index.html?look=crt&mute');
  await bare.waitForFunction(() => window.vorlanStatus && window.vorlanStatus.loaded, null, { timeout: 60000 });
  const said = await bare.evaluate(() => ({ look: document.getElementById('look').value, note: document.getElementById('look-note').textContent,
    sharp: getComputedStyle(document.getElementById('screen')).display !== 'none', drawing: window.vorlanStatus.drawing }));
  check(said.look === 'sharp' && /crt needs WebGL/.test(said.note) && said.sharp,
    `without WebGL: the list shows sharp, the sharp picture shows and the page says why (${JSON.stringify(said)})`);
  // The sharp look without WebGL, at 3.125 page pixels a CGA pixel: a picture of
  // white and black columns keeps each column's light whole (3.125 pixels' worth,
  // within half a pixel, as the window's sharp scaling gives it), where nearest
  // neighbour would make them 3 or 4 pixels wide.
  await bare.evaluate(() => {
    const c = document.createElement('canvas');
    c.id = 'columns';
    c.style.cssText = 'position: fixed; left: 0; top: 0; width: 1000px; height: 625px; z-index: 10';
    document.body.append(c);
    const rgba = new Uint8Array(320 * 200 * 4);
    for (let i = 0; i < 320 * 200; ++i) {
      const lit = (i % 320) % 2 === 0 ? 255 : 0;
      rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = lit; rgba[4 * i + 3] = 255;
    }
    window.columns = window.vorlanSharp2d(c);
    return new Promise((resolve) => requestAnimationFrame(() => { window.columns.draw(rgba); requestAnimationFrame(resolve); }));
  });
  const shot = await bare.locator('#columns').screenshot();
  const row = await bare.evaluate(async (png) => {
    const image = await createImageBitmap(new Blob([new Uint8Array(png)], { type: 'image/png' }));
    const c = new OffscreenCanvas(image.width, image.height).getContext('2d');
    c.drawImage(image, 0, 0);
    return Array.from(c.getImageData(0, 300, image.width, 1).data.filter((_, i) => i % 4 === 0));
  }, [...shot]);
  let worst = 0;
  for (let column = 0; column < 320; column += 2) {  // the white ones: their light summed over the pixels they cover
    const from = Math.floor(column * 3.125) - 1, to = Math.ceil((column + 1) * 3.125) + 1;
    let light = 0;
    for (let x = Math.max(from, 0); x < Math.min(to, row.length); ++x) light += row[x] / 255;
    worst = Math.max(worst, Math.abs(light - 3.125));
  }
  check(row.length === 1000 && worst <= 0.5, `the sharp look on a 2D canvas: every column of a 1000-pixel-wide picture carries 3.125 pixels of light, within ${worst.toFixed(2)}`);
  await bare.close();
} finally {
  await browser.close();
  server.close();
}
process.exit(failures() ? 1 : 0);
