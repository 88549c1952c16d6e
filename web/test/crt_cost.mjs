// SPDX-License-Identifier: MIT
// What the page's tube costs beside its sharp look, in headless Chromium with
// WebGL rendered in software (SwiftShader): each look plays S0 on for SECONDS
// (default 10) in a browser of its own, one after the other; the CPU of all the
// browser's processes and of its GPU process, per look, and the tube's as a
// multiple of sharp's. Not a test: printed only (run pinned, e.g. taskset -c 2,3).
//   node web/test/crt_cost.mjs SITE_DIR [SECONDS]
import { chromiumCpuSeconds, launchChromium, serveSite } from './harness.mjs';

const [site, secondsArg] = process.argv.slice(2);
if (!site) { console.error('usage: crt_cost.mjs SITE_DIR [SECONDS]'); process.exit(2); }
const seconds = Number(secondsArg || 10);
const { server, base } = await serveSite(site);

const figures = {};
try {
  for (const look of ['sharp', 'crt', 'crt-curved']) {
    const browser = await launchChromium({ webgl: true });
    try {
      const page = await browser.newPage({ viewport: { width: 1280, height: 1000 } });
      await page.goto(`${base}index.html?mute&autostart&look=${look}`);
      await page.waitForFunction(() => window.vorlanStatus && window.vorlanStatus.frame > 30, null, { timeout: 60000 });
      const a = chromiumCpuSeconds(), t0 = Date.now();
      await page.waitForTimeout(seconds * 1000);
      const b = chromiumCpuSeconds(), wall = (Date.now() - t0) / 1000;
      const share = (k) => 100 * ((b[k] || 0) - (a[k] || 0)) / wall;
      figures[look] = { all: share('all'), gpu: share('gpu-process'), renderer: share('renderer') };
      console.log(`${look}: all processes ${share('all').toFixed(1)} % of a core, GPU process ${share('gpu-process').toFixed(1)} %, renderer ${share('renderer').toFixed(1)} %`);
    } finally {
      await browser.close();
    }
  }
  for (const look of ['crt', 'crt-curved'])
    console.log(`${look} / sharp: all ${(figures[look].all / figures.sharp.all).toFixed(2)}x, GPU process ${(figures[look].gpu / Math.max(figures.sharp.gpu, 0.1)).toFixed(2)}x`);
} finally {
  server.close();
}
