// SPDX-License-Identifier: MIT
// The page as anyone uses it, in headless Chromium: the texts in step with the
// frame shown through a random run of plays, pauses, seeks and steps (the
// time typed back as ?t= opening the same frame); a key for the show counted
// at the frame shown; every control worked by the keyboard alone; axe-core's
// audit on the start card, playing and paused, on a desktop and a phone with
// touch; no layout shift at load; the embedding options and events; and an
// iframe of another origin under the browser's own autoplay rule.
//   node web/test/access_test.mjs SITE_DIR
import fs from 'node:fs';
import { createRequire } from 'node:module';

import { checks, launchChromium, serveSite } from './harness.mjs';

const [site] = process.argv.slice(2);
if (!site) { console.error('usage: access_test.mjs SITE_DIR'); process.exit(2); }
const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
// A frame is 19 912 clocks of the PC's 1 193 182 Hz input clock.
const frameAtStart = (seconds) => Math.round(seconds * 1193182 / 19912);

const { server, base } = await serveSite(site);
const other = await serveSite(site);  // another origin: the same files on another port
const browser = await launchChromium();
const { check, failures } = checks();

function listen() {
  let api;
  window.heard = [];
  Object.defineProperty(window, 'vorlan', { configurable: true, get: () => api, set: (v) => {
    api = v;
    for (const type of ['seek', 'scene', 'ended', 'pause', 'play']) v.addEventListener(type, (e) => window.heard.push({ type, ...e.detail }));
  } });
}
async function open(query, { viewport = { width: 1280, height: 800 }, touch = false, start = true } = {}) {
  const context = await browser.newContext({ viewport, hasTouch: touch, isMobile: touch });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  await page.addInitScript(listen);
  await page.goto(base + 'index.html' + query);
  await page.waitForFunction(() => window.vorlanStatus && window.vorlanStatus.loaded);
  if (start) await page.click('#start');
  return { page, errors, context };
}
const state = (page) => page.evaluate(() => window.vorlan.state());
const settled = (page) => page.waitForFunction(() => { const s = window.vorlan.state(); return s.frame >= 0 && !s.seeking; }, null, { timeout: 120000, polling: 20 });
// What the page says, all at once.
const texts = (page) => page.evaluate(() => ({ state: window.vorlan.state(), status: document.getElementById('status').textContent,
  time: document.getElementById('time-now').textContent, now: Number(document.getElementById('scrub').getAttribute('aria-valuenow')),
  valuetext: document.getElementById('scrub').getAttribute('aria-valuetext') }));

try {
  // Texts in step: a random run of actions, the same run every time (a seeded generator).
  {
    const { page, errors, context } = await open('?mute');
    await settled(page);
    let seed = 27;
    const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
    const actions = [['Pause'], ['ArrowRight'], ['Shift+ArrowLeft'], ['PageDown'], ['PageUp'], ['.'], [','], ['seek'], ['End'], ['Home']];
    const typedBack = [];
    let wrong = 0;
    for (let step = 0; step < 24; ++step) {
      const [action] = actions[Math.floor(random() * actions.length)];
      if (action === 'seek') await page.evaluate((t) => window.vorlan.seek(t), Math.floor(random() * 300));
      else await page.keyboard.press(action);
      await settled(page);
      const now = await state(page);
      if (!now.paused && !now.ended) await page.keyboard.press('Pause');  // a still frame to read the texts against
      await settled(page);
      const t = await texts(page);
      const paused = t.state.ended ? t.status === 'The end.' : t.status === `S${t.state.scene}, paused`;
      const ok = paused && frameAtStart(t.now) === t.state.frame && t.valuetext.startsWith(t.time) && t.valuetext.endsWith('S' + t.state.scene);
      if (!ok) { ++wrong; console.log(`  after ${action}: ${JSON.stringify(t)}`); }
      if (step % 4 === 0) typedBack.push([t.time, t.state.frame]);
    }
    check(wrong === 0, `texts in step: after 24 random actions the status, the time, aria-valuenow and state() agree (${wrong} not)`);
    await context.close();
    for (const [time, frame] of typedBack) {
      const again = await open(`?mute&t=${encodeURIComponent(time)}`);
      await settled(again.page);
      const at = (await state(again.page)).frame;
      check(at === frame, `the time shown "${time}" typed back as ?t= opens frame ${at}, the frame it was shown at (${frame})`);
      await again.context.close();
    }
    check(errors.length === 0, `texts in step: no console errors ${errors.join(' ')}`);
  }

  // A key for the show counts at the frame shown, though frames are made a quarter of a second ahead.
  {
    const { page, errors, context } = await open('?mute&t=S3');
    await settled(page);
    await page.waitForTimeout(500);
    const shown = await page.evaluate(() => {
      const frame = window.vorlan.state().frame;
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', code: 'KeyA', bubbles: true }));
      return frame;
    });
    await page.waitForFunction(() => window.vorlan.state().scene >= 4, null, { timeout: 30000 });
    const s4 = await page.evaluate(() => window.vorlanStatus.firstFrame[4]);
    // The same key in a module of the test's own, pressed with nothing made past the frame shown, as the window presses it.
    const reference = await page.evaluate(async (at) => {
      const m = await createVorlan();
      m._vorlan_create(0, 0, 0);
      m._vorlan_start();
      do m._vorlan_next_frame(0); while (!m._vorlan_has_frame() || m._vorlan_frame_number() < at);
      m._vorlan_player_frame_shown(at, m._vorlan_frame_scene(), 0);
      m._vorlan_press_show_key();
      for (;;) {
        m._vorlan_next_frame(0);
        if (m._vorlan_has_frame() && m._vorlan_frame_scene() === 4) return m._vorlan_frame_number();
      }
    }, shown);
    check(s4 === reference, `a key pressed at frame ${shown}, a quarter of a second of frames made past it: S4 from frame ${s4}, as with none made past it (${reference})`);
    check(errors.length === 0, `show key: no console errors ${errors.join(' ')}`);
    await context.close();
  }

  // Every control by the keyboard alone: Tab to it, then its own keys.
  {
    const { page, errors, context } = await open('?mute', { start: false });
    const focusOn = async (id) => {
      for (let i = 0; i < 40; ++i) {
        if (await page.evaluate(() => document.activeElement && document.activeElement.id) === id) return true;
        await page.keyboard.press('Tab');
      }
      return false;
    };
    const got = (fn) => page.evaluate(fn);
    check(await focusOn('start'), 'Tab reaches the start button');
    await page.keyboard.press('Enter');
    await settled(page);
    check((await state(page)).state === 'playing', 'Enter on the start button starts the show');
    const results = [];
    const tryControl = async (id, key, effect) => {
      const reached = await focusOn(id);
      const before = await page.evaluate(effect);
      await page.keyboard.press(key);
      await page.waitForTimeout(250);
      await settled(page);
      const after = await page.evaluate(effect);
      results.push(`${id} ${key}: ${JSON.stringify(before)} -> ${JSON.stringify(after)}`);
      check(reached && JSON.stringify(before) !== JSON.stringify(after), `keyboard alone: ${id} with ${key} (${JSON.stringify(before)} -> ${JSON.stringify(after)})`);
      return after;
    };
    const value = (id) => `document.getElementById('${id}')`;
    await tryControl('pause', ' ', () => window.vorlan.state().paused);
    await tryControl('pause', 'Enter', () => window.vorlan.state().paused);
    await tryControl('scrub', 'End', () => window.vorlan.state().frame);
    await tryControl('scrub', 'Home', () => window.vorlan.state().frame);
    await tryControl('scrub', 'PageDown', () => window.vorlan.state().frame);
    await tryControl('scrub', 'ArrowUp', () => window.vorlan.state().frame);  // a slider goes on with Up
    await tryControl('scrub', 'ArrowLeft', () => window.vorlan.state().frame);
    await tryControl('mute', ' ', () => document.getElementById('mute').textContent);
    await tryControl('volume', 'ArrowLeft', () => [document.getElementById('volume').value, window.vorlan.state().frame]);
    await tryControl('captions', ' ', () => document.getElementById('captions').checked);
    await tryControl('captions', 'Enter', () => document.getElementById('captions').checked);
    await tryControl('look', 'ArrowDown', () => [document.getElementById('look').value, window.vorlan.state().frame]);
    await tryControl('chapter', 'ArrowDown', () => window.vorlan.state().scene);
    await page.keyboard.press('Pause');  // playing again, for the show's key
    await settled(page);
    await tryControl('key', 'Enter', () => window.vorlanStatus.keysSent + ':' + document.getElementById('note').textContent);
    await tryControl('restart', 'Enter', () => window.vorlan.state().frame < 30);
    await tryControl('copy-link', 'Enter', () => window.vorlanStatus.copiedLink || '');
    const [download] = await Promise.all([page.waitForEvent('download', { timeout: 10000 }).catch(() => null), focusOn('trace').then(() => page.keyboard.press('Enter'))]);
    check(download !== null, 'keyboard alone: Enter on "Download the trace" downloads it');
    await tryControl('fullscreen', 'Enter', () => !!document.fullscreenElement);
    const volumeMoved = await got(() => document.getElementById('volume').value);
    check(volumeMoved === '43', `the volume slider's Left is its own: ${volumeMoved} %`);
    // The focus is plain to see: an outline on the focused control.
    await focusOn('mute');
    const outline = await got(() => getComputedStyle(document.activeElement).outlineStyle + ' ' + getComputedStyle(document.activeElement).outlineWidth);
    check(outline.startsWith('solid') && parseFloat(outline.split(' ')[1]) >= 2, `the focused control has an outline (${outline})`);
    check(errors.length === 0, `keyboard alone: no console errors ${errors.join(' ')}`);
    await context.close();
  }

  // axe-core on the start card, playing and paused; a desktop and a phone with touch.
  // Every target 24 x 24 CSS px at least; no layout shift as the page loads and starts.
  for (const [name, viewport, touch] of [['1280 x 800', { width: 1280, height: 800 }, false], ['390 x 844 touch', { width: 390, height: 844 }, true]]) {
    const { page, errors, context } = await open('?mute', { viewport, touch, start: false });
    await page.evaluate(() => {
      window.shifted = 0;
      new PerformanceObserver((list) => { for (const e of list.getEntries()) if (!e.hadRecentInput) window.shifted += e.value; })
        .observe({ type: 'layout-shift', buffered: true });
    });
    const audit = async (when) => {
      await page.addScriptTag({ content: axeSource });
      const result = await page.evaluate(() => window.axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice'] } }));
      const found = result.violations.map((v) => `${v.id} (${v.impact}: ${v.nodes.map((n) => n.target.join(' ')).slice(0, 3).join(', ')})`);
      check(found.length === 0, `axe-core, ${name}, ${when}: ${found.length} violations ${found.join('; ')}`);
    };
    await audit('the start card');
    if (touch) await page.tap('#start'); else await page.click('#start');
    await settled(page);
    await page.waitForTimeout(500);
    await audit('playing');
    await page.keyboard.press('Pause');
    await settled(page);
    await audit('paused');
    const small = await page.evaluate(() => [...document.querySelectorAll('button, select, input, [role=slider], a[href]')]
      .filter((e) => e.offsetParent !== null).map((e) => [e.id || e.tagName, e.getBoundingClientRect()])
      .filter(([, r]) => r.width < 24 || r.height < 24).map(([id, r]) => `${id} ${r.width}x${r.height}`));
    check(small.length === 0, `${name}: every control is 24 x 24 CSS px or more ${small.join(', ')}`);
    const shifted = await page.evaluate(() => window.shifted);
    check(shifted < 0.1, `${name}: layout shift ${shifted.toFixed(3)} as the page loads, starts and pauses`);
    check(errors.length === 0, `${name}: no console errors ${errors.join(' ')}`);
    await context.close();
  }

  // The embedding options and events, as a video's.
  {
    const big = 'x'.repeat(10000);
    const { page, errors, context } = await open(`?mute=0&t=200&program=${big}`, { start: false });
    const card = await page.locator('#start').textContent();
    check(card === 'Start at 3:20.00', `?t=200: the start card says "${card}"`);
    const message = await page.locator('#message').textContent();
    const width = await page.evaluate(() => document.documentElement.scrollWidth);
    check(message.length < 400 && message.includes('?program') && width <= 1280, `a 10 kB bad value is named shortened (${message.length} characters), the page ${width} px wide`);
    await page.click('#start');
    await settled(page);
    await page.waitForTimeout(1000);
    const s = await state(page);
    check(!s.muted && await page.locator('#mute').textContent() === 'Mute', `?mute=0: the sound is on (muted ${s.muted})`);
    const heard = await page.evaluate(() => window.heard.map((e) => e.type + (e.type === 'scene' ? e.scene : '')));
    const scenes = heard.filter((e) => e.startsWith('scene'));
    check(heard[0] === 'play' && heard.filter((e) => e === 'play').length === 1 && new Set(scenes).size === scenes.length,
      `the first start: ${heard.join(' ')} (one play, each scene once)`);
    const thrown = await page.evaluate(() => { try { window.vorlan.seek(NaN); return ''; } catch (e) { return e.message; } });
    check(/NaN/.test(thrown), `vorlan.seek(NaN) is refused: "${thrown}"`);
    check(errors.length === 0, `options: no console errors ${errors.join(' ')}`);
    await context.close();
    const muted = await open('?muted&autoplay&loop=false', { start: false });
    await settled(muted.page);
    const m = await state(muted.page);
    check(m.muted && m.state === 'playing' && await muted.page.locator('#mute').textContent() === 'Unmute', `?muted&autoplay: plays muted (${m.state}, muted ${m.muted})`);
    await muted.context.close();
    const looped = await open('?loop&mute&t=f18600');
    await looped.page.waitForFunction(() => window.heard.some((e) => e.type === 'ended') && window.heard.filter((e) => e.type === 'seek').length >= 2 &&
      window.vorlan.state().state === 'playing', null, { timeout: 60000 });
    const again = await looped.page.evaluate(() => ({ heard: window.heard.map((e) => e.type).join(' '), frame: window.vorlan.state().frame }));
    check(again.frame < 300, `?loop: at the end it starts again (${again.heard}; frame ${again.frame})`);
    await looped.context.close();
  }

  // An iframe of another origin under the browser's default autoplay rule:
  // autoplay plays (the sound held back), the click that lets it out keeps
  // the show as it is (no key for the show), and messages and events go both ways.
  {
    const strict = await launchChromium({ autoplayRule: true });
    const page = await strict.newPage({ viewport: { width: 960, height: 800 } });
    // Headless Chromium lets an AudioContext run without a click even so: the
    // rule as a desktop Chromium keeps it, in every frame (no sound before the frame's first click or key).
    await page.addInitScript(() => {
      if (!window.AudioContext) return;
      const Real = window.AudioContext, resume = Real.prototype.resume;
      const allowed = () => navigator.userActivation.hasBeenActive;
      window.AudioContext = class extends Real { constructor(...a) { super(...a); if (!allowed()) this.suspend(); } };
      window.AudioContext.prototype.resume = function () { return allowed() ? resume.call(this) : Promise.resolve(); };
    });
    const parent = other.base.replace('127.0.0.1', 'localhost');
    await page.goto(parent + 'index.html?unused');  // a page of the other origin to hold the frame
    await page.evaluate((src) => {
      document.body.innerHTML = `<iframe id="show" src="${src}" width="800" height="600" allow="fullscreen"></iframe>`;
      window.got = [];
      window.addEventListener('message', (e) => window.got.push(e.data));
    }, base + 'index.html?autoplay&loop&t=S3');
    const frame = await (await page.waitForSelector('#show')).contentFrame();
    // Read through messages only until the click: a script the test runs in the frame counts as a click there.
    const post = (message) => page.evaluate((m) => document.getElementById('show').contentWindow.postMessage(m, '*'), message);
    const asked = async () => {
      const n = await page.evaluate(() => window.got.filter((m) => m.vorlan === 'state').length);
      await post({ vorlan: 'state' });
      await page.waitForFunction((k) => window.got.filter((m) => m.vorlan === 'state').length > k, n, { timeout: 10000 });
      return page.evaluate(() => window.got.filter((m) => m.vorlan === 'state').pop().state);
    };
    await page.waitForFunction(() => window.got.some((m) => m.vorlan === 'seek'), null, { timeout: 60000 });
    await page.waitForTimeout(1000);
    const before = await asked();
    await page.mouse.click(400, 250);
    await page.waitForTimeout(1000);
    const after = await asked();
    after.keys = await frame.evaluate(() => window.vorlanStatus.keysSent);
    check(before.sound === 'held' && before.state === 'playing' && after.sound === 'on' && after.frame > before.frame && after.scene === before.scene && after.keys === 0,
      `cross-origin iframe: autoplay plays with the sound held (${before.sound}, ${before.state}, frame ${before.frame}); the click lets it out (${after.sound}) and the show goes on (frame ${after.frame}, S${after.scene}, ${after.keys} keys)`);
    await post({ vorlan: 'pause' });
    await post({ vorlan: 'seek', seconds: NaN });
    await post({ vorlan: 'seek', moment: 'S5' });
    await page.waitForFunction(() => window.got.some((m) => m.vorlan === 'seek' && m.state.scene === 5), null, { timeout: 60000 });
    await post({ vorlan: 'play' });
    await page.waitForTimeout(500);
    const got = await page.evaluate(() => window.got.map((m) => m.vorlan + (m.vorlan === 'scene' ? m.state.scene : '') + (m.error ? ': ' + m.error : '')));
    const error = got.find((m) => m.startsWith('error'));
    const seek = await page.evaluate(() => window.got.find((m) => m.vorlan === 'seek' && m.state.scene === 5).state);
    check(got.includes('play') && got.includes('pause') && got.includes('scene5') && /NaN/.test(error || '') && seek.scene === 5 && seek.paused,
      `cross-origin iframe: the parent hears ${got.join(', ')}`);
    await strict.close();
  }
} finally {
  await browser.close();
  server.close();
  other.server.close();
}
process.exit(failures() ? 1 : 0);
