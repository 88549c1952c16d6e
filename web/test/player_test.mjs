// SPDX-License-Identifier: MIT
// The page as a player in headless Chromium, driven through window.vorlan as a
// page that embeds it would: deep links land on the frame the whole show has at
// that time (its digest as in the trace), the seek keys and the scrubber go
// where they say, a seek back forgets the keys after it, an embedding page's
// messages, sound fed while rendering is held back, controls give the keyboard
// back, the pause, mute and volume keys,
// the key-kept note, the end, bad query values named, the look and volume kept.
//   node web/test/player_test.mjs SITE_DIR OUT_DIR TRACE_DIR
// OUT_DIR gets a screenshot: paused at ?t=200.
// TRACE_DIR holds vorlan.jsonl and vorlan-alt.jsonl, whole-show traces with
// frames (vorlan --headless --trace FILE --trace-frames).
import fs from 'node:fs';
import path from 'node:path';

import { checks, launchChromium, serveSite } from './harness.mjs';

const [site, out, traces] = process.argv.slice(2);
if (!site || !out || !traces) { console.error('usage: player_test.mjs SITE_DIR OUT_DIR TRACE_DIR'); process.exit(2); }

// A frame is 19 912 clocks of the PC's 1 193 182 Hz input clock: frame n covers [n, n + 1) frames of show time.
const frameOf = (seconds) => Math.floor(seconds * 1193182 / 19912);
const shows = {};
for (const program of ['vorlan', 'vorlan-alt']) {
  const events = fs.readFileSync(path.join(traces, program + '.jsonl'), 'utf8').split('\n').filter((l) => l).map((l) => JSON.parse(l));
  const digests = new Map(events.filter((e) => e.event === 'frame').map((e) => [e.number, e.digest]));
  const sceneFirst = events.filter((e) => e.event === 'scene').map((e) => Math.floor(e.start / 19912));
  const captions = events.filter((e) => e.event === 'caption');
  shows[program] = { digests, sceneFirst, captions, last: Math.max(...digests.keys()) };
}

const { server, base } = await serveSite(site);
const browser = await launchChromium();
const { check, failures } = checks();

// What window.vorlan tells, kept in window.heard; with pauseOnSeek the page
// pauses on arriving, so the frame sought stays to be looked at.
function listen(pauseOnSeek) {
  let api;
  window.heard = [];
  Object.defineProperty(window, 'vorlan', { configurable: true, get: () => api, set: (v) => {
    api = v;
    for (const type of ['seek', 'scene', 'ended', 'pause', 'play'])
      v.addEventListener(type, (e) => { window.heard.push({ type, ...e.detail }); if (type === 'seek' && pauseOnSeek) v.pause(); });
  } });
}

async function open(query, { pauseOnSeek = false, start = true, context = null } = {}) {
  const page = await (context || browser).newPage({ viewport: { width: 960, height: 800 } });
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.addInitScript(listen, pauseOnSeek);
  await page.goto(base + 'index.html' + query);
  await page.waitForFunction(() => window.vorlanStatus && (window.vorlanStatus.loaded || document.getElementById('card-message').textContent));
  if (start) await page.click('#start');
  return { page, errors };
}
const state = (page) => page.evaluate(() => window.vorlan.state());
// The next seek's arrival: the state it reports, once the page has the frame.
async function arrival(page, count) {
  await page.waitForFunction((n) => window.heard.filter((e) => e.type === 'seek').length > n, count, { timeout: 120000, polling: 20 });
  return page.evaluate((n) => window.heard.filter((e) => e.type === 'seek')[n], count);
}
const seeks = (page) => page.evaluate(() => window.heard.filter((e) => e.type === 'seek').length);

try {
  // Deep links: the frame there is the whole show's, and the link copied there leads back to it.
  for (const { query, program, frame } of [
    { query: '?t=200', program: 'vorlan', frame: frameOf(200) },
    { query: '?t=2:23.25&program=vorlan-alt', program: 'vorlan-alt', frame: frameOf(143.25) },
    { query: '?t=1:02&program=vorlan', program: 'vorlan', frame: frameOf(62) },
    { query: '?t=0', program: 'vorlan-alt', frame: 0 },
    { query: '?t=99999', program: 'vorlan', frame: shows.vorlan.last },  // past the end: the last frame
  ]) {
    const q = program === 'vorlan-alt' && !query.includes('program') ? query + '&program=vorlan-alt' : query;
    const { page, errors } = await open(q + '&mute', { pauseOnSeek: true });
    const at = await arrival(page, 0);
    if (frame === frameOf(200)) await page.screenshot({ path: path.join(out, 'player-paused-at-200.png') });
    const now = await state(page);
    check(at.frame === frame && at.digest === shows[program].digests.get(frame) && (now.paused || now.ended) && now.frame === frame && now.program === program,
      `${q}: arrives at frame ${at.frame} (${at.digest}), the ${program} trace's frame ${frame} is ${shows[program].digests.get(frame)}`);
    // A link's moment later than the first checkpoint of the release's index arrives from one of its chapter's.
    if (frame >= 64) {
      const carried = await page.evaluate(() => window.vorlanStatus.carried);
      check(carried.files > 0 && carried.taken > 0,
        `${q}: the run took checkpoints of the release's index (${carried.taken} of ${carried.offered} offered: the rest its own already)`);
    }
    await page.click('#copy-link');
    const link = new URL(await page.evaluate(() => window.vorlanStatus.copiedLink));
    const t = Number(link.searchParams.get('t'));
    check(frameOf(t) === frame && (link.searchParams.get('program') || 'vorlan') === program,
      `${q}: the link to this moment ${link.search} names frame ${frameOf(t)} of ${program}`);
    check(errors.length === 0, `${q}: no console errors ${errors.join(' ')}`);
    await page.close();
  }

  // Captions: the text screens' words under the picture, from the trace's own
  // caption events, in a region screen readers announce; gone when the text is.
  {
    const { page, errors } = await open('?t=0&mute&captions', { pauseOnSeek: true });
    await arrival(page, 0);
    const [first, cleared] = shows.vorlan.captions;
    const shown = () => page.evaluate(() => ({ text: document.getElementById('caption').textContent,
      hidden: document.getElementById('caption').hidden, live: document.getElementById('caption').getAttribute('aria-live'),
      off: document.getElementById('caption').classList.contains('off') }));
    let seen = await shown();
    check(seen.text === first.text && !seen.hidden && !seen.off && seen.live === 'polite',
      `captions: S0's words under the picture at frame 0 (${JSON.stringify(seen.text)}), announced politely`);
    await page.evaluate((t) => window.vorlan.seek(t), (cleared.at + 19912) / 1193182);
    await arrival(page, 1);
    await page.evaluate((t) => window.vorlan.seek(t), 0);
    await arrival(page, 2);
    seen = await shown();
    check(seen.text === first.text, `captions: back at frame 0 after a seek past them (${cleared.at} clocks), the words again`);
    // Sought straight to a moment inside S7: its word, though the run passed over where it was told.
    const orim = shows.vorlan.captions.find((c) => c.scene === 'S7');
    await page.evaluate((t) => window.vorlan.seek(t), (orim.at + 30 * 19912) / 1193182);
    await arrival(page, 3);
    seen = await shown();
    check(seen.text === orim.text, `captions: sought into S7, its words (${JSON.stringify(seen.text)})`);
    check(errors.length === 0, `captions: no console errors ${errors.join(' ')}`);
    await page.close();
  }

  // The shared table of seek cases (tests/data/seek_cases.tsv, worked out
  // from the rules apart from the player's code): paused at `frame` (sought
  // there), the action's key lands on `expected`, the whole show's frame there.
  const keyOf = { back: 'ArrowLeft', forward: 'ArrowRight', back_fine: 'Shift+ArrowLeft', forward_fine: 'Shift+ArrowRight',
    scene_back: 'PageUp', scene_next: 'PageDown', show_start: 'Home', show_end: 'End', frame_back: ',', frame_next: '.' };
  const cases = fs.readFileSync(new URL('../../tests/data/seek_cases.tsv', import.meta.url), 'utf8').split('\n')
    .filter((l) => l && !l.startsWith('#')).map((l) => l.split('\t')).map(([program, frame, action, expected]) => ({ program, frame: Number(frame), action, expected: Number(expected) }));
  for (const program of ['vorlan', 'vorlan-alt']) {
    const { page, errors } = await open(`?program=${program}&mute&t=0`, { pauseOnSeek: true });
    await arrival(page, 0);
    let wrong = 0, run = 0;
    for (const c of cases.filter((c) => c.program === program)) {
      let count = await seeks(page);
      await page.evaluate((f) => window.vorlan.seek('f' + f), c.frame);
      await arrival(page, count);
      count = await seeks(page);
      await page.keyboard.press(keyOf[c.action]);
      const at = await arrival(page, count);
      const ok = at.frame === c.expected && at.digest === shows[program].digests.get(c.expected) && (at.paused || at.ended);
      if (!ok) { ++wrong; console.log(`  ${program} frame ${c.frame} ${c.action} (${keyOf[c.action]}): frame ${at.frame}, not ${c.expected}`); }
      ++run;
    }
    check(run > 0 && wrong === 0, `${program}: ${run} seek cases of the shared table through the page's keys, ${wrong} land elsewhere`);
    check(errors.length === 0, `${program} seek cases: no console errors ${errors.join(' ')}`);
    await page.close();
  }

  {
    const { page, errors } = await open('?t=100&mute', { pauseOnSeek: true });
    await arrival(page, 0);
    const { sceneFirst } = shows.vorlan;
    for (const key of ['ArrowRight', 'PageDown', 'Home']) {
      const count = await seeks(page);
      await page.keyboard.press(key);
      await arrival(page, count);
    }
    // The trace so far tells each seek, from the frame shown to the one gone to.
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#trace')]);
    const traced = fs.readFileSync(await download.path(), 'utf8').split('\n').filter((l) => l.startsWith('{"event":"seek"')).map((l) => JSON.parse(l));
    const visited = await page.evaluate(() => window.heard.filter((e) => e.type === 'seek').map((e) => [e.from, e.to]));
    check(traced.length === visited.length && traced.every((e, i) => e.to === visited[i][1]),
      `the trace so far holds a seek event for each of the ${visited.length} seeks, to the frames gone to`);
    // The scrubber: a click on S8's chapter mark goes to S8, within the width of a pixel of the bar.
    const mark = (await page.locator('.chapter').all())[8];
    const box = await mark.boundingBox();
    const bar = await page.locator('#scrub').boundingBox();
    const count = await seeks(page);
    await page.mouse.click(box.x + box.width / 2, bar.y + bar.height / 2);
    const at = await arrival(page, count);
    const pixel = shows.vorlan.last / bar.width;
    check(Math.abs(at.frame - sceneFirst[8]) <= pixel + 1 && at.digest === shows.vorlan.digests.get(at.frame),
      `a click on S8's chapter mark goes to frame ${at.frame} (S8 begins at ${sceneFirst[8]}), the trace's picture there`);
    const chapters = await page.locator('.chapter').count();
    check(chapters === 20, `the scrubber has a chapter mark per scene: ${chapters}`);
    // The API's own seek, in seconds, and the scene event it brings.
    const before = await seeks(page);
    await page.evaluate(() => window.vorlan.seek(290));
    const api = await arrival(page, before);
    const scenes = await page.evaluate(() => window.heard.filter((e) => e.type === 'scene').map((e) => e.scene));
    check(api.frame === frameOf(290) && api.digest === shows.vorlan.digests.get(frameOf(290)) && scenes.at(-1) === 19,
      `vorlan.seek(290) goes to frame ${api.frame}, the scene event says S${scenes.at(-1)}`);
    check(errors.length === 0, `seek keys: no console errors ${errors.join(' ')}`);
    await page.close();
  }

  // A key ends S3 early; a seek back to before it forgets it, so the show from
  // there is the whole show without keys again: S4 a little way in is the trace's.
  {
    const { page, errors } = await open('?fast');
    await page.waitForFunction(() => window.vorlan.state().scene === 3, null, { timeout: 120000, polling: 10 });
    await page.keyboard.press('a');
    await page.waitForFunction(() => window.vorlan.state().scene >= 4, null, { timeout: 120000, polling: 10 });
    const keyedS4 = await page.evaluate(() => window.vorlanStatus.firstFrame[4]);
    const unkeyedS4 = shows.vorlan.sceneFirst[4];
    await page.evaluate(() => window.vorlan.pause());
    for (const frame of [100, unkeyedS4 + 10]) {
      const count = await seeks(page);
      await page.evaluate((seconds) => window.vorlan.seek(seconds), frame * 19912 / 1193182 + 0.001);
      const at = await arrival(page, count);
      check(keyedS4 < unkeyedS4 && at.frame === frame && at.digest === shows.vorlan.digests.get(frame),
        `after a key ended S3 (S4 from frame ${keyedS4}, not ${unkeyedS4}), a seek back to 100 forgets it: frame ${at.frame} is the keyless trace's (${at.digest})`);
    }
    check(errors.length === 0, `a key, then a seek back: no console errors ${errors.join(' ')}`);
    await page.close();
  }

  // Controls give the keyboard back: a clicked button or slider keeps no key.
  {
    const { page, errors } = await open('?mute');
    await page.waitForFunction(() => window.vorlan.state().frame > 10, null, { timeout: 30000 });
    await page.click('#pause');
    const focusAfterClick = await page.evaluate(() => document.activeElement.id);
    await page.keyboard.press(' ');
    const afterSpace = await state(page);
    check(afterSpace.paused && focusAfterClick !== 'pause', `Pause clicked, then Space: still paused, the focus on "${focusAfterClick}"`);
    await page.click('#volume');
    const volume = Number(await page.locator('#volume').inputValue());
    const count = await seeks(page);
    await page.keyboard.press('ArrowRight');
    await page.waitForTimeout(300);
    const moved = Number(await page.locator('#volume').inputValue());
    check(moved === volume + 1 && await seeks(page) === count,
      `the volume slider clicked, then Right: the volume goes from ${volume} to ${moved}, no seek`);
    // The pause keys, the PAUSED card and the mute key.
    for (const key of ['Pause', 'Pause', 'Control+p', 'Control+p']) {
      const was = (await state(page)).paused;
      await page.keyboard.press(key);
      const now = await state(page);
      const card = await page.locator('#paused-card').isVisible();
      check(now.paused === !was && card === now.paused, `${key}: ${was ? 'paused, plays' : 'playing, pauses'}; the PAUSED card ${card ? 'shown' : 'hidden'}`);
    }
    const offered = await page.locator('#mute').textContent();  // ?mute: muted, the button offers Unmute
    await page.keyboard.press('Control+m');
    const now = await page.locator('#mute').textContent();
    check(offered === 'Unmute' && now === 'Mute', `?mute, then Ctrl+M: the sound on again (the button offered ${offered}, now ${now})`);
    // The volume keys go to the next multiple of 10 % (from the default 44 %), as the window's do, and unmute.
    for (const [key, percent] of [['Control+=', 50], ['Control+-', 40], ['Control+-', 30], ['Control+=', 40]]) {
      await page.keyboard.press(key);
      const [value, shown, mute] = await page.evaluate(() => ['volume', 'volume-shown', 'mute'].map((id) => {
        const e = document.getElementById(id);
        return e.value !== undefined && id === 'volume' ? e.value : e.textContent;
      }));
      check(value === String(percent) && shown === percent + ' %' && mute === 'Mute', `${key}: volume ${value} ("${shown}"), the button offers ${mute}`);
    }
    check(errors.length === 0, `controls: no console errors ${errors.join(' ')}`);
    await page.close();
  }

  // A key during S0, which reads none, is kept for the next timed scene, and the page says so.
  {
    const { page } = await open('?mute');
    await page.waitForFunction(() => window.vorlan.state().frame > 5, null, { timeout: 30000 });
    await page.keyboard.press('a');
    await page.waitForFunction(() => !document.getElementById('note').hidden, null, { timeout: 5000 }).catch(() => {});
    const note = await page.locator('#note').textContent();
    check(/key kept.*next timed scene \(1 waiting\)/.test(note), `a key in S0: "${note}"`);
    await page.close();
  }

  // The end: the ended event comes, the button offers Play, and Play starts the show again, as a video's.
  {
    const last = shows['vorlan-alt'].last;
    const { page, errors } = await open(`?program=vorlan-alt&fast&t=${((last - 30) * 19912 / 1193182).toFixed(3)}`);
    await page.waitForFunction(() => window.heard.some((e) => e.type === 'ended'), null, { timeout: 60000, polling: 50 });
    const end = await page.evaluate(() => ({ offers: document.getElementById('pause').textContent, state: window.vorlan.state() }));
    check(end.offers === 'Play' && end.state.ended && end.state.frame === last, `at the end (frame ${end.state.frame}) the button offers ${end.offers}`);
    await page.click('#pause');
    await page.waitForFunction(() => window.vorlan.state().state === 'playing', null, { timeout: 60000 });
    const again = await state(page);
    check(again.frame < 300, `Play at the end starts the show again: frame ${again.frame}`);
    check(errors.length === 0, `the end: no console errors ${errors.join(' ')}`);
    await page.close();
  }

  // A query value the page cannot use is named in one line, and the default taken.
  for (const { query, names, mode } of [
    { query: '?start=S99', names: ['?start: "S99"'] },
    { query: '?look=xyz&program=xyz', names: ['?look: "xyz"', '?program: "xyz"'] },
    { query: '?t=soon', names: ['?t: "soon"'] },
    { query: '?t=1:75', names: ['?t: "1:75"'] },
    { query: '?trace=0&mute', names: [], mode: 'paced' },
    { query: '?start=20&fast', names: ['?start: "20"'], mode: 'fast' },
  ]) {
    const { page, errors } = await open(query, { start: false });
    const message = await page.locator('#message').textContent();
    const choices = await page.evaluate(() => [document.getElementById('program').value, document.getElementById('first-scene').value,
      document.getElementById('look').value]);
    let ran = mode;
    if (mode) {
      await page.click('#start');
      ran = await page.evaluate(() => window.vorlanStatus.mode);
    }
    check(names.every((name) => message.includes(name)) && (names.length > 0) === (message !== '') && !message.includes('\n') &&
      choices.join() === 'vorlan,0,sharp' && ran === mode,
      `${query}: "${message}"; program, scene, look ${choices.join(', ')}${mode ? ', runs ' + ran : ''}`);
    check(errors.length === 0, `${query}: no console errors ${errors.join(' ')}`);
    await page.close();
  }

  // Embedded in another page's iframe: postMessage plays and seeks, and the
  // arrival comes back as a message with the frame's state.
  {
    const page = await browser.newPage({ viewport: { width: 960, height: 800 } });
    await page.setContent(`<iframe id="show" src="${base}index.html?mute" width="800" height="600"></iframe>
      <script>window.got = []; window.addEventListener('message', (e) => window.got.push(e.data));</script>`);
    const frame = page.frame({ url: /index\.html/ });
    await frame.waitForFunction(() => window.vorlan && window.vorlanStatus);
    await page.evaluate(() => {
      const show = document.getElementById('show').contentWindow;
      show.postMessage({ vorlan: 'play' }, '*');
      show.postMessage({ vorlan: 'seek', seconds: 62 }, '*');
    });
    await page.waitForFunction(() => window.got.some((m) => m.vorlan === 'seek'), null, { timeout: 60000 });
    const arrived = await page.evaluate(() => window.got.find((m) => m.vorlan === 'seek').state);
    check(arrived.frame === frameOf(62) && arrived.digest === shows.vorlan.digests.get(frameOf(62)),
      `in an iframe, postMessage seek 62 s: the parent hears it arrive at frame ${arrived.frame} (${arrived.digest})`);
    await page.close();
  }

  // Animation frames held back to two or three a second: the sound is fed from
  // the audio clock and never runs dry, and the show keeps its pace with it.
  {
    const { page, errors } = await open('', { start: false });
    await page.evaluate(() => {
      const animate = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (callback) => setTimeout(() => animate(callback), 400);
    });
    await page.click('#start');
    await page.waitForFunction(() => window.vorlanStatus.played > 48000 / 2, null, { timeout: 30000 });
    const early = await page.evaluate(() => ({ ...window.vorlanStatus }));
    await page.waitForFunction(() => window.vorlanStatus.played > 48000 * 3, null, { timeout: 30000 });
    const later = await page.evaluate(() => ({ ...window.vorlanStatus }));
    const heardFrames = Math.floor(later.played / (48000 * 19912 / 1193182));
    check(later.starved === early.starved && later.made >= heardFrames,
      `rendering held back: ${later.played - early.played} samples played, ${later.starved - early.starved} of them silence for want of sound; ` +
      `frame ${later.made} made with frame ${heardFrames} heard`);
    check(errors.length === 0, `held back: no console errors ${errors.join(' ')}`);
    await page.close();
  }

  // The picture shown is the frame whose sound is heard: frames are made a lead
  // ahead (their sound queued first), and each waits for its sound. Measured at
  // animation frames against the page's clock of the sound heard (the worklet's
  // count carried forward) less the context's output delay: never ahead of it,
  // and behind by at most a frame (16.7 ms) and an animation frame, or, while
  // the picture stands still (no animation frame asked for), a report (43 ms).
  {
    const { page, errors } = await open('');
    await page.waitForFunction(() => window.vorlanStatus.played > 48000, null, { timeout: 30000 });
    const offsets = await page.evaluate(() => new Promise((resolve) => {
      const found = [];
      const look = () => {
        const s = window.vorlanStatus;
        const heard = s.heardSeconds() - s.outputDelay();
        found.push((s.frame - s.firstNumber) * 19912 / 1193182 - heard);
        if (found.length < 60) requestAnimationFrame(look); else resolve(found);
      };
      requestAnimationFrame(look);
    }));
    const most = Math.max(...offsets), least = Math.min(...offsets);
    check(most <= 0.005 && least >= -0.08,
      `picture and sound in step: the frame shown is ${(1000 * least).toFixed(0)} to ${(1000 * most).toFixed(0)} ms from the sound heard`);
    check(errors.length === 0, `in step: no console errors ${errors.join(' ')}`);
    await page.close();
  }

  // The look and the volume are kept for the next visit; the address's look wins.
  {
    const context = await browser.newContext();
    const first = await open('', { start: false, context });
    await first.page.selectOption('#look', 'crt');
    await first.page.locator('#volume').fill('20');
    await first.page.close();
    const again = await open('', { start: false, context });
    const kept = await again.page.evaluate(() => [document.getElementById('look').value, document.getElementById('volume').value]);
    await again.page.close();
    const named = await open('?look=sharp', { start: false, context });
    const overruled = await named.page.evaluate(() => document.getElementById('look').value);
    await named.page.close();
    check(kept.join() === 'crt,20' && overruled === 'sharp', `the next visit has look ${kept[0]} and volume ${kept[1]}; with ?look=sharp, ${overruled}`);
    await context.close();
  }
} finally {
  await browser.close();
  server.close();
}
process.exit(failures() ? 1 : 0);
