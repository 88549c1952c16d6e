// SPDX-License-Identifier: MIT
// Lighthouse on the page, on a phone and a desktop: accessibility 100 and a
// layout shift under 0.1 as it loads (Debian's chromium, as CHROME_PATH gives it or PATH has it).
//   node web/test/lighthouse_test.mjs SITE_DIR
import { execFileSync } from 'node:child_process';
import * as chromeLauncher from 'chrome-launcher';
import lighthouse from 'lighthouse';
import desktop from 'lighthouse/core/config/desktop-config.js';

import { checks, serveSite } from './harness.mjs';

const [site] = process.argv.slice(2);
if (!site) { console.error('usage: lighthouse_test.mjs SITE_DIR'); process.exit(2); }
const chromePath = process.env.CHROME_PATH || execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
const { server, base } = await serveSite(site);
const { check, failures } = checks();
const flags = ['--headless=new', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update'];
if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
const chrome = await chromeLauncher.launch({ chromePath, chromeFlags: flags });
try {
  for (const [name, config] of [['mobile', undefined], ['desktop', desktop]]) {
    const result = await lighthouse(base + 'index.html', { port: chrome.port, output: 'json', logLevel: 'error',
      onlyCategories: ['accessibility', 'performance'] }, config);
    const { categories, audits } = result.lhr;
    const accessibility = Math.round(categories.accessibility.score * 100);
    const failing = Object.values(audits).filter((a) => a.scoreDisplayMode === 'binary' && a.score === 0 &&
      categories.accessibility.auditRefs.some((r) => r.id === a.id)).map((a) => a.id);
    const shift = audits['cumulative-layout-shift'].numericValue;
    check(accessibility === 100, `Lighthouse, ${name}: accessibility ${accessibility} ${failing.join(' ')}`);
    check(shift < 0.1, `Lighthouse, ${name}: layout shift ${shift.toFixed(3)}`);
  }
} finally {
  await chrome.kill();
  server.close();
}
process.exit(failures() ? 1 : 0);
