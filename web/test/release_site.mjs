// SPDX-License-Identifier: MIT
// A released site, unpacked into a new folder and served as any static file
// server would: the page loads, names its release, starts on a click and plays
// (frames go by, the audio worklet gets samples), with no console error; a
// screenshot of it playing goes to OUT_PNG, one of the start card beside it
// (OUT-card.png).
//   node web/test/release_site.mjs SITE_DIR VERSION OUT_PNG
import { checks, launchChromium, serveSite } from './harness.mjs';

const [site, version, shot] = process.argv.slice(2);
if (!site || !version || !shot) { console.error('usage: release_site.mjs SITE_DIR VERSION OUT_PNG'); process.exit(2); }
const { server, base } = await serveSite(site);
const browser = await launchChromium();
const { check, failures } = checks();
try {
  const page = await browser.newPage({ viewport: { width: 960, height: 800 } });
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(base + 'index.html');
  await page.waitForFunction(() => window.vorlanStatus && window.vorlanStatus.loaded, null, { timeout: 30000 });
  const named = await page.textContent('h1');  // the heading that stays, over the controls
  check(named.trim() === `vorlan ${version}`, `the page's heading names the release: "${named.trim()}"`);
  await page.screenshot({ path: shot.replace(/\.png$/, '') + '-card.png' });
  await page.click('#start');
  await page.waitForFunction(() => window.vorlanStatus.frame > 120, null, { timeout: 30000 });
  const status = await page.evaluate(() => ({ frame: window.vorlanStatus.frame, played: window.vorlanStatus.played }));
  check(status.frame > 120, `it plays: frame ${status.frame}`);
  check(status.played > 0, `the audio worklet got ${status.played} samples`);
  check(errors.length === 0, 'no console errors' + (errors.length ? ': ' + errors.join('; ') : ''));
  await page.screenshot({ path: shot });
} finally {
  await browser.close();
  server.close();
}
const failed = failures();
console.log(failed ? `release site: ${failed} failed` : 'release site: all passed');
process.exit(failed ? 1 : 0);
