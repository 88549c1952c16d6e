// SPDX-License-Identifier: MIT
// The web page in headless Chromium, for both programs: the whole show's trace
// (?trace) written to OUT_DIR for tools/golden_check.py, a key ending a timed
// scene, the audio worklet receiving the show's samples, a start at S8 with the
// trace downloaded in the middle of the show, no console errors, the picture
// 4:3 and exactly the frame drawn both ways (a 2D canvas, WebGL), fitting in
// wide and tall windows, a hidden page pausing, what the page
// says without WebAssembly or Web Audio, and screenshots of the start card, a
// scene, fullscreen and a phone-sized page.
//   node web/test/page_test.mjs SITE_DIR OUT_DIR
import fs from 'node:fs';
import path from 'node:path';

import { checks, launchChromium, serveSite } from './harness.mjs';

const [site, out] = process.argv.slice(2);
if (!site || !out) { console.error('usage: page_test.mjs SITE_DIR OUT_DIR'); process.exit(2); }
const { server, base } = await serveSite(site);

const browser = await launchChromium();
const { check, failures } = checks();

async function open(query, viewport = { width: 960, height: 800 }, init = null) {
  const page = await browser.newPage({ viewport });
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  if (init) await page.addInitScript(init);
  await page.goto(base + 'index.html' + query);
  await page.waitForFunction(() => (window.vorlanStatus || document.getElementById('card-message').textContent) && document.querySelector('#screen'));
  return { page, errors };
}

try {
  for (const program of ['vorlan', 'vorlan-alt']) {
    // The whole show, as fast as the page runs it; its trace to compare.
    const { page, errors } = await open(`?program=${program}&trace&autostart`);
    await page.waitForFunction(() => window.vorlanTrace !== undefined, null, { timeout: 600000, polling: 500 });
    fs.writeFileSync(path.join(out, program + '.web.jsonl'), await page.evaluate(() => window.vorlanTrace));
    check(errors.length === 0, `${program}: no console errors in the whole show ${errors.join(' ')}`);
    await page.close();

    // A key ends a timed scene: S3 at full speed, one key, the trace says it ended early.
    // Started at S3 (the show before it runs unseen): no wait on a busy machine's pace.
    const keyed = await open(`?program=${program}&fast`);
    await keyed.page.selectOption('#first-scene', '3');
    await keyed.page.click('#start');
    await keyed.page.waitForFunction(() => window.vorlanStatus.scene === 3, null, { timeout: 120000, polling: 10 });
    await keyed.page.keyboard.press('a');
    await keyed.page.waitForFunction(() => window.vorlanStatus.scene >= 4, null, { timeout: 120000, polling: 10 });
    const keyedS4 = await keyed.page.evaluate(() => window.vorlanStatus.firstFrame[4]);
    const trace = fs.readFileSync(path.join(out, program + '.web.jsonl'), 'utf8');
    const s3 = JSON.parse(trace.split('\n').find((line) => line.startsWith('{"event":"scene","scene":"S3"')));
    const unkeyedS4 = Math.floor(s3.end / 19912);
    check(keyedS4 < unkeyedS4 - 10, `${program}: a key sent to the page ended S3 early (S4 from frame ${keyedS4}, not ${unkeyedS4})`);
    await keyed.page.close();
  }

  // Sound: the worklet plays the show's samples, paced by the audio clock.
  const { page, errors } = await open('?program=vorlan');
  await page.screenshot({ path: path.join(out, 'start-card.png') });
  await page.click('#start');
  await page.waitForFunction(() => window.vorlanStatus.played > 48000 / 2, null, { timeout: 30000 });
  const heard = await page.evaluate(() => ({ ...window.vorlanStatus }));
  check(heard.played > 0 && heard.posted >= heard.played, `the worklet played ${heard.played} samples of ${heard.posted} posted`);
  await page.screenshot({ path: path.join(out, 'S0-playing.png') });
  await page.click('#fullscreen');
  await page.waitForTimeout(500);
  await page.screenshot({ path: path.join(out, 'fullscreen.png') });
  check(errors.length === 0, 'no console errors while playing ' + errors.join(' '));
  await page.close();

  // S7, started there (the show before it runs unseen) and played at its pace
  // to be paused inside it, drawn both ways: the browser scaling a
  // 2D canvas (where WebGL is rendered in software, as here) and WebGL (?webgl).
  // The canvas at 4:3, the centre of each of the picture's blocks the frame's
  // colour, and the frame the one the pinned trace has at that number; at 5:6
  // (1600 x 1200) every pixel of each block is the frame's colour. 960 x 830 leaves
  // 960 x 720 above the scrubber and the controls: three device pixels a block.
  const altTrace = fs.readFileSync(path.join(out, 'vorlan-alt.web.jsonl'), 'utf8').split('\n');
  for (const { query, viewport, every, name } of [
    { query: '', viewport: { width: 960, height: 830 }, every: false, name: 'S7.png' },
    { query: '&webgl', viewport: { width: 960, height: 830 }, every: false, name: 'S7-webgl.png' },
    { query: '', viewport: { width: 1600, height: 1300 }, every: true },
    { query: '&webgl', viewport: { width: 1600, height: 1300 }, every: true },
  ]) {
    const scene = await open(`?program=vorlan-alt${query}`, viewport);
    await scene.page.selectOption('#first-scene', '7');
    await scene.page.click('#start');
    await scene.page.waitForFunction(() => window.vorlanStatus.scene === 7, null, { timeout: 120000, polling: 5 });
    await scene.page.click('#pause');
    if (name) await scene.page.screenshot({ path: path.join(out, name) });
    await scene.page.evaluate(() => { document.getElementById('paused-card').hidden = true; });  // over the picture, not in it
    const box = await scene.page.locator('#screen').boundingBox();
    const what = `${query || 'the 2D canvas'}, ${viewport.width} x ${viewport.height}`;
    check(Math.abs(box.width * 3 - box.height * 4) <= 4 && (!every || (box.width === 1600 && box.height === 1200)),
      `${what}: the picture is 4:3 (${box.width} x ${box.height})`);
    const shot = await scene.page.locator('#screen').screenshot();
    const seen = await scene.page.evaluate(async ([base64, every]) => {
      const image = new Image();
      image.src = 'data:image/png;base64,' + base64;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width; canvas.height = image.height;
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      const pixels = context.getImageData(0, 0, image.width, image.height).data;
      const frame = window.vorlanFrame();
      const differs = (sx, sy, x, y) => {
        const a = (sy * image.width + sx) * 4, b = (y * 320 + x) * 4;
        return pixels[a] !== frame.rgba[b] || pixels[a + 1] !== frame.rgba[b + 1] || pixels[a + 2] !== frame.rgba[b + 2];
      };
      let differing = 0;
      if (every) {
        for (let sy = 0; sy < image.height; ++sy)
          for (let sx = 0; sx < image.width; ++sx)
            if (differs(sx, sy, Math.floor(sx * 320 / image.width), Math.floor(sy * 200 / image.height))) ++differing;
      } else {
        for (let y = 0; y < 200; ++y)
          for (let x = 0; x < 320; ++x)
            if (differs(Math.floor((x + 0.5) * image.width / 320), Math.floor((y + 0.5) * image.height / 200), x, y)) ++differing;
      }
      return { differing, number: frame.number, digest: frame.digest, width: image.width, height: image.height,
        webgl: window.vorlanStatus.drawing === 'webgl' };
    }, [shot.toString('base64'), every]);
    check(seen.differing === 0 && seen.webgl === (query === '&webgl'),
      `${what}: the S7 screenshot (${seen.width} x ${seen.height}${seen.webgl ? ', WebGL' : ''}) shows frame ${seen.number}'s pixels ` +
      `(${seen.differing} ${every ? 'pixels' : 'block centres'} differ)`);
    const pinnedLine = altTrace.find((line) => line.startsWith(`{"event":"frame","number":${seen.number},`));
    check(pinnedLine && pinnedLine.includes(`"digest":"${seen.digest}"`), `${what}: frame ${seen.number} is the pinned show's (${seen.digest})`);
    check(scene.errors.length === 0, `${what}: no console errors ${scene.errors.join(' ')}`);
    await scene.page.close();
  }
  // Started at S8 from the card: the show before it runs unseen in the page's
  // module, then the frames are the pinned show's; the trace so far downloads
  // in the middle of the show and is a stretch of the whole show's trace.
  const late = await open('?program=vorlan-alt&fast');
  await late.page.selectOption('#first-scene', '8');
  await late.page.click('#start');
  await late.page.waitForFunction(() => window.vorlanStatus.scene >= 9, null, { timeout: 120000, polling: 5 });
  await late.page.click('#pause');
  const lateStatus = await late.page.evaluate(() => ({ first: window.vorlanStatus.firstNumber, s8: window.vorlanStatus.firstFrame[8],
    scenes: Object.keys(window.vorlanStatus.firstFrame).map(Number), frame: window.vorlanFrame() }));
  const altLines = fs.readFileSync(path.join(out, 'vorlan-alt.web.jsonl'), 'utf8').split('\n').filter((line) => line);
  const s8 = JSON.parse(altLines.find((line) => line.startsWith('{"event":"scene","scene":"S8"')));
  const firstPinned = altLines.map((line) => JSON.parse(line)).find((e) => e.event === 'frame' && e.end > s8.start);
  check(lateStatus.first === firstPinned.number && lateStatus.s8 === firstPinned.number && Math.min(...lateStatus.scenes) === 8,
    `started at S8: the first frame is ${lateStatus.first}, the pinned show's first frame of S8 ${firstPinned.number}`);
  const lateLine = altLines.find((line) => line.startsWith(`{"event":"frame","number":${lateStatus.frame.number},`));
  check(lateLine && lateLine.includes(`"digest":"${lateStatus.frame.digest}"`),
    `started at S8: frame ${lateStatus.frame.number} on the canvas is the pinned show's (${lateStatus.frame.digest})`);
  const [download] = await Promise.all([late.page.waitForEvent('download'), late.page.click('#trace')]);
  const soFar = fs.readFileSync(await download.path(), 'utf8').split('\n').filter((line) => line);
  const at = altLines.indexOf(soFar[0]);
  const contiguous = at >= 0 && soFar.every((line, i) => altLines[at + i] === line);
  check(soFar.length > 100 && contiguous && soFar.at(-1).startsWith(`{"event":"frame","number":${lateStatus.frame.number},`),
    `the trace downloaded in the middle of the show: ${soFar.length} lines, a stretch of the whole show's up to frame ${lateStatus.frame.number}`);
  check(late.errors.length === 0, 'no console errors starting at S8 ' + late.errors.join(' '));
  await late.page.close();

  const phone = await open('?program=vorlan', { width: 390, height: 844 });
  await phone.page.screenshot({ path: path.join(out, 'phone.png') });
  await phone.page.close();

  // The picture is the largest 4:3 box in the space above the controls, whether
  // the window's width or its height bounds it.
  for (const viewport of [{ width: 960, height: 800 }, { width: 1200, height: 500 }, { width: 390, height: 844 }]) {
    const fit = await open('', viewport);
    const [screen, stage] = await fit.page.evaluate(() => ['screen', 'stage'].map((id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height };
    }));
    const inside = screen.x >= stage.x - 0.5 && screen.y >= stage.y - 0.5 && screen.x + screen.width <= stage.x + stage.width + 0.5 &&
      screen.y + screen.height <= stage.y + stage.height + 0.5;
    const fills = Math.abs(screen.width - stage.width) <= 1 || Math.abs(screen.height - stage.height) <= 1;
    check(Math.abs(screen.width * 3 - screen.height * 4) <= 4 && inside && fills,
      `${viewport.width} x ${viewport.height}: the picture ${screen.width} x ${screen.height} is 4:3 and fits the stage ${stage.width} x ${stage.height}`);
    await fit.page.close();
  }

  // A background tab pauses: hidden, no frame and no sound advance and the
  // status says so; shown again, the show goes on.
  const tab = await open('?program=vorlan');
  await tab.page.click('#start');
  await tab.page.waitForFunction(() => window.vorlanStatus.played > 4800, null, { timeout: 30000 });
  const setHidden = (hidden) => tab.page.evaluate((on) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => on });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (on ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  const progress = () => tab.page.evaluate(() => ({ frame: window.vorlanStatus.frame, played: window.vorlanStatus.played,
    text: document.getElementById('status').textContent }));
  await setHidden(true);
  await tab.page.waitForTimeout(200);
  const hidden0 = await progress();
  await tab.page.waitForTimeout(600);
  const hidden1 = await progress();
  await setHidden(false);
  await tab.page.waitForFunction((frame) => window.vorlanStatus.frame > frame + 10, hidden1.frame, { timeout: 10000 }).catch(() => {});
  const shown = await progress();
  check(hidden1.frame === hidden0.frame && hidden1.played === hidden0.played && /paused/.test(hidden1.text) &&
    shown.frame > hidden1.frame + 10 && shown.played > hidden1.played && !/paused/.test(shown.text),
    `hidden, the show stays at frame ${hidden1.frame} ("${hidden1.text}"); shown again, it goes on to frame ${shown.frame} ("${shown.text}")`);
  check(tab.errors.length === 0, 'no console errors hidden and shown again ' + tab.errors.join(' '));
  await tab.page.close();

  // Without WebAssembly the card says the show cannot run; without Web Audio
  // the page says it plays silently, and plays.
  const missing = [
    { what: 'WebAssembly', init: () => { delete window.WebAssembly; }, where: '#card-message', says: /no WebAssembly/, plays: false },
    { what: 'Web Audio', init: () => { delete window.AudioContext; delete window.webkitAudioContext; delete window.AudioWorkletNode; },
      where: '#message', says: /no Web Audio.*without sound/, plays: true },
  ];
  for (const { what, init, where, says, plays } of missing) {
    const bare = await open('?program=vorlan', { width: 960, height: 800 }, init);
    if (plays) {
      await bare.page.waitForFunction(() => window.vorlanStatus.loaded);
      await bare.page.click('#start');
      await bare.page.waitForFunction(() => window.vorlanStatus.frame > 60, null, { timeout: 10000 }).catch(() => {});
    }
    const text = await bare.page.locator(where).textContent();
    const visible = await bare.page.locator(where).isVisible();
    const frame = await bare.page.evaluate(() => window.vorlanStatus ? window.vorlanStatus.frame : -1);
    check(says.test(text) && visible && (plays ? frame > 60 : !(await bare.page.locator('#start').isVisible())),
      `without ${what} the page says "${text}"${plays ? ` and plays (frame ${frame})` : ', and offers no start'}`);
    check(bare.errors.length === 0, `no console errors without ${what} ${bare.errors.join(' ')}`);
    await bare.page.close();
  }
} finally {
  await browser.close();
  server.close();
}
process.exit(failures() ? 1 : 0);
