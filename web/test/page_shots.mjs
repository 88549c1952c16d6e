// SPDX-License-Identifier: MIT
// Screenshots of the page as a user sees it, in headless Chromium, to look at
// (docs/web/ holds the last ones): the start card, S7 playing, after the
// Fullscreen button, a phone, the crt look, paused, and the messages without
// WebAssembly and without Web Audio. Prints what it saw beside each.
//   node web/test/page_shots.mjs SITE_DIR OUT_DIR
import fs from 'node:fs';
import path from 'node:path';

import { checks, launchChromium, serveSite } from './harness.mjs';

const [site, out] = process.argv.slice(2);
if (!site || !out) { console.error('usage: page_shots.mjs SITE_DIR OUT_DIR'); process.exit(2); }
fs.mkdirSync(out, { recursive: true });
const { server, base } = await serveSite(site);

const browser = await launchChromium({ webgl: true });
const desk = { viewport: { width: 800, height: 640 } };
let errorsSeen = 0;

async function open(query, options = desk, init = null) {
  const context = await browser.newContext(options);
  if (init) await context.addInitScript(init);
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(base + 'index.html' + query);
  await page.waitForFunction(() => window.vorlanStatus !== undefined || document.querySelector('#message').textContent);
  return { page, errors, context };
}

// In CSS pixels, but the phone's in its device pixels (three to each), to show
// the picture as sharp as the phone has it.
async function shot(name, { page, errors }, note = '', scale = 'css') {
  await page.screenshot({ path: path.join(out, name + '.png'), scale });
  const seen = await page.evaluate(() => {
    const box = (id) => { const e = document.getElementById(id); if (!e || !e.offsetParent) return null; const r = e.getBoundingClientRect(); return `${Math.round(r.width)}x${Math.round(r.height)}`; };
    return { screen: box('screen'), tube: box('tube'), status: document.getElementById('status').textContent,
      message: document.getElementById('message').textContent, window: `${innerWidth}x${innerHeight}`,
      scrolls: document.documentElement.scrollHeight > innerHeight || document.documentElement.scrollWidth > innerWidth };
  });
  errorsSeen += errors.length;
  console.log(`${name}.png: window ${seen.window}, canvas ${seen.screen ?? '-'}, tube ${seen.tube ?? '-'}, status "${seen.status}"` +
    `${seen.message ? `, message "${seen.message}"` : ''}${seen.scrolls ? ', SCROLLS' : ''}${note}` +
    `${errors.length ? ', console errors: ' + errors.join(' | ') : ''}`);
}

async function atScene(page, scene, settle = 1500) {
  await page.waitForFunction((s) => window.vorlanStatus.scene === s && window.vorlanStatus.firstPictureMs !== undefined, scene, { timeout: 60000 });
  await page.waitForTimeout(settle);
}

try {
  const card = await open('');
  await card.page.waitForFunction(() => window.vorlanStatus.loaded);
  await shot('start-card', card);

  // S7 through the card's choice.
  await card.page.selectOption('#first-scene', '7');
  await card.page.click('#start');
  await atScene(card.page, 7);
  await shot('S7', card);

  await card.page.click('#pause');
  await card.page.waitForTimeout(300);
  await shot('paused', card);
  await card.page.click('#pause');

  await card.page.click('#fullscreen');
  await card.page.waitForTimeout(800);
  const full = await card.page.evaluate(() => document.fullscreenElement ? document.fullscreenElement.id : 'none');
  await shot('fullscreen', card, `, fullscreen element: ${full}`);
  await card.context.close();

  const phone = await open('?start=S7', { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  await phone.page.waitForFunction(() => window.vorlanStatus.loaded);
  await shot('phone-card', phone, '', 'device');
  await phone.page.tap('#start');
  await atScene(phone.page, 7);
  await shot('phone', phone, '', 'device');
  await phone.context.close();

  const crt = await open('?look=crt&start=S7');
  await crt.page.waitForFunction(() => window.vorlanStatus.loaded);
  await crt.page.click('#start');
  await atScene(crt.page, 7);
  await shot('crt', crt);
  await crt.context.close();

  const noWasm = await open('', desk, () => { delete window.WebAssembly; });
  await noWasm.page.waitForTimeout(500);
  await shot('no-webassembly', noWasm);
  await noWasm.context.close();

  const noAudio = await open('?start=S7', desk, () => { delete window.AudioContext; delete window.webkitAudioContext; delete window.AudioWorkletNode; });
  await noAudio.page.waitForFunction(() => window.vorlanStatus.loaded);
  await noAudio.page.click('#start');
  await atScene(noAudio.page, 7);
  await shot('no-audio', noAudio);
  await noAudio.context.close();
} finally {
  await browser.close();
  server.close();
}
console.log(`console errors: ${errorsSeen}`);
