// SPDX-License-Identifier: MIT
// The controls: the page's keys, buttons, scrubber and card bound to the
// player's actions. Which key does what is the module's table
// (player/controls.h); a focused list, slider or button keeps the keys it
// works with, and the scrubber is a slider of its own. Over the picture in
// fullscreen the controls come with the pointer or a tap and go after a few
// seconds; a tap on the picture never reaches the show ("Press a key" does).
'use strict';
(function () {
  const page = window.vorlanPage;
  const $ = (id) => document.getElementById(id);
  const controls = page.controls = {};
  const hideMs = 3000;  // the controls over the picture go after three seconds without the pointer
  const snapPx = 12;    // a press this near a chapter mark goes to its scene's start
  const s = () => page.state;
  const h = () => page.host;
  const stored = (name) => { try { return localStorage.getItem('vorlan.' + name); } catch (e) { return null; } };
  const store = (name, value) => { try { localStorage.setItem('vorlan.' + name, value); } catch (e) { /* private mode */ } };

  // What the address asks for; each value the page cannot use is named once, shortened.
  const refused = [];
  function asked(name, allowed, check) {
    if (!page.query.has(name)) return null;
    const value = page.query.get(name);
    if (check(value)) return value;
    refused.push(h().refusal('?' + name, value, allowed));
    return null;
  }

  controls.init = function () {
    const { scenes, looks } = h().numbers;
    const program = asked('program', 'vorlan or vorlan-alt', (v) => ['vorlan', 'vorlan-alt'].includes(v));
    const sceneNamed = (v) => { const m = /^[Ss]?(\d{1,2})$/.exec(v); return m && Number(m[1]) < scenes ? Number(m[1]) : null; };
    const scene = asked('start', `a scene (S0 to S${scenes - 1})`, (v) => sceneNamed(v) !== null);
    if (page.query.has('t')) {
      if (h().parseMoment(page.query.get('t'), '?t')) s().moment = page.query.get('t');
      else refused.push(h().message());
    }
    const look = asked('look', looks.join(', '), (v) => looks.includes(v));
    if (refused.length) page.say('Not understood, the default taken: ' + refused.join('; ') + '.');
    s().program = program || 'vorlan';
    $('program').value = s().program;
    for (let n = 0; n < scenes; ++n) $('first-scene').add(new Option('S' + n, String(n)));
    $('first-scene').value = scene === null ? '0' : String(sceneNamed(scene));
    // The look and the volume as the viewer left them, unless the address names a look.
    const keptLook = look || (looks.includes(stored('look')) ? stored('look') : null);
    const list = $('look');
    list.replaceChildren(...looks.map((name) => new Option(name, name)));
    if (list && keptLook && list.value !== keptLook) { list.value = keptLook; list.dispatchEvent(new Event('change')); }
    const keptVolume = Number(stored('volume'));
    if (stored('volume') !== null && Number.isInteger(keptVolume) && keptVolume >= 0 && keptVolume <= 100) $('volume').value = keptVolume;
    showVolume();
    s().muted = page.flag('muted') || page.flag('mute');
    setCaptions(page.query.has('captions') ? page.flag('captions') : stored('captions') === '1');
    listKeys();
    controls.showState();
  };

  // The card's "Start at": the link's moment when it names one, else the scene chosen.
  controls.showCardMoment = function () {
    const list = $('first-scene');
    if (s().moment === null) return;
    h().parseMoment(s().moment, '?t');
    const option = new Option(h().momentLabel(), 't');
    list.add(option, 0);
    list.value = 't';
    $('start').textContent = 'Start at ' + h().momentLabel();
  };
  controls.readCard = function () {
    s().program = $('program').value;
    const chosen = $('first-scene').value;
    s().firstScene = chosen === 't' ? 0 : Number(chosen);
    if (chosen !== 't') s().moment = null;
  };

  // The keys' list on the card and under F1: the module's table, the rows the page has.
  function listKeys() {
    const list = $('keys-list');
    list.replaceChildren();
    for (const row of h().controlRows()) {
      if (!row.inPage) continue;
      const item = document.createElement('li');
      const keys = document.createElement('kbd');
      keys.textContent = row.keys;
      item.append(keys, ' ' + row.about);
      list.append(item);
    }
  }

  // ── the scrubber and the time ──
  let lastFrame = 0;
  controls.layChapters = function () {
    lastFrame = h().lastFrame();
    const marks = $('chapters'), menu = $('chapter');
    marks.replaceChildren();
    menu.replaceChildren();
    for (let scene = 0; scene < h().numbers.scenes; ++scene) {
      const frame = h().chapterFrame(scene);
      const mark = document.createElement('span');
      mark.className = 'chapter';
      mark.dataset.scene = scene;
      mark.style.left = (100 * frame / lastFrame) + '%';
      marks.append(mark);
      menu.add(new Option(`S${scene}  ${h().momentText(frame)}`, String(scene)));
    }
    controls.showPosition();
  };

  // The scrubber at the player's position, the time text, the slider's values:
  // all from the player, in step with the frame shown.
  controls.showPosition = function (pointed = -1) {
    if (!h()) return;
    if (h().lastFrame() !== lastFrame) controls.layChapters();
    const frame = pointed >= 0 ? pointed : h().position();
    $('played').style.transform = `scaleX(${Math.min(1, frame / lastFrame)})`;
    const time = pointed >= 0 ? h().momentText(frame) : h().timeText();
    const scene = h().scene();
    const bar = $('scrub');
    bar.setAttribute('aria-valuenow', h().frameSeconds(frame).toFixed(3));
    bar.setAttribute('aria-valuemax', h().frameSeconds(lastFrame).toFixed(3));
    bar.setAttribute('aria-valuetext', `${time}, S${scene}`);
    if ($('time-now').textContent !== time) $('time-now').textContent = time;
    const rest = ` / ${h().momentText(lastFrame)}  S${scene}`;
    if ($('time-rest').textContent !== rest) $('time-rest').textContent = rest;
  };

  // The buttons as the player stands.
  controls.showState = function () {
    const started = s().started, state = h() ? h().stateName() : 'loading';
    const paused = h() && h().paused() && state !== 'ended';
    setText('pause', paused || state === 'ended' || !started ? 'Play' : 'Pause');
    $('pause').setAttribute('aria-pressed', String(!!paused));
    setText('mute', s().muted ? 'Unmute' : 'Mute');
    for (const id of ['restart', 'copy-link', 'trace']) $(id).disabled = !started;
    $('key').disabled = state !== 'playing';
    if (h() && document.activeElement !== $('chapter')) $('chapter').value = String(h().scene());
  };
  function setText(id, text) { if ($(id).textContent !== text) $(id).textContent = text; }

  // ── sound ──
  function showVolume() { $('volume-shown').textContent = $('volume').value + ' %'; }
  // To the next multiple of 10 %, down or up, as the window's keys go.
  function stepVolume(up) {
    const now = Number($('volume').value);
    setVolume(h().volumeAfterStep(now, up ? 1 : -1));
  }
  function setVolume(value) {
    $('volume').value = Math.min(100, Math.max(0, value));
    store('volume', $('volume').value);
    showVolume();
    if (s().muted) page.setMuted(false);
    else page.applyVolume();
    page.note('volume ' + $('volume').value + ' %' + (s().audio ? '' : ' (no sound)'));
  }
  function toggleMute() {
    page.setMuted(!s().muted);
    page.note(s().muted ? 'sound off' : 'sound on');
  }
  function setCaptions(on) {
    $('captions').checked = on;
    $('caption').classList.toggle('off', !on);
    store('captions', on ? '1' : '0');
  }

  controls.toggleFullscreen = function () {
    if (document.fullscreenElement) document.exitFullscreen();
    else $('player').requestFullscreen().catch((e) => page.say('Fullscreen refused: ' + e.message));
  };

  // What an action of the table does here.
  function perform(action) {
    switch (action) {
      case 'help': {  // the card with the keys' list alone, over the picture while the show runs
        if (!s().started) { $('keys').hidden = !$('keys').hidden; return; }
        const card = $('card');
        card.classList.toggle('help');
        card.hidden = !card.classList.contains('help');
        return;
      }
      case 'fullscreen': controls.toggleFullscreen(); return;
      case 'pause': page.togglePause(); return;
      case 'mute': toggleMute(); return;
      case 'volume_down': stepVolume(false); return;
      case 'volume_up': stepVolume(true); return;
      default: page.seekAction(action);
    }
  }

  // ── keys ──
  // A focused control keeps the keys it works with: a button and a link Space
  // and Enter, a list and a slider their arrows and Page keys too.
  const ownKeys = {
    BUTTON: [' ', 'Enter'], A: ['Enter'], INPUT: [' ', 'Enter', 'ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Home', 'End'],
    SELECT: [' ', 'Enter', 'ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Home', 'End'],
  };
  const modifiersOf = (e) => (e.shiftKey ? 1 : 0) | (e.ctrlKey || e.metaKey ? 2 : 0) | (e.altKey ? 4 : 0);
  function onKey(e) {
    if (!s().loaded || e.isComposing) return;
    const target = e.target instanceof Element ? e.target : document.body;
    const own = ownKeys[target.tagName];
    if (target.type === 'checkbox' && e.key === 'Enter') { target.click(); e.preventDefault(); return; }
    if (own && own.includes(e.key) && !(e.altKey && e.key === 'Enter')) return;
    const modifiers = modifiersOf(e);
    if (!s().started) {  // the starting key is not the show's
      if (e.key === 'Tab' || target.closest('#card') && own) return;
      const action = h().action(e.key, e.code, modifiers, false);
      if (action === 'fullscreen' || action === 'help') { perform(action); e.preventDefault(); return; }
      if (h().isShowKey(e.key, e.code, modifiers)) { page.start(); e.preventDefault(); }
      return;
    }
    if (s().sound === 'held') page.clock.letSoundOut();
    const action = h().action(e.key, e.code, modifiers, target.id === 'scrub');
    if (action !== 'none') {
      e.preventDefault();
      perform(action);
      return;
    }
    if (h().isShowKey(e.key, e.code, modifiers)) {
      e.preventDefault();
      page.pressShowKey();  // held keys repeat: the browser's own typematic
    }
  }
  window.addEventListener('keydown', onKey);

  // ── pointer and touch ──
  // Over the picture (in fullscreen): shown with the pointer's move or a tap, gone after a while.
  let hideTimer = 0;
  function wake() {
    $('player').classList.remove('idle');
    clearTimeout(hideTimer);
    hideTimer = setTimeout(() => $('player').classList.add('idle'), hideMs);
  }
  $('player').addEventListener('pointermove', wake);
  $('player').addEventListener('pointerdown', wake);
  document.addEventListener('fullscreenchange', () => {
    setText('fullscreen', document.fullscreenElement ? 'Exit fullscreen' : 'Fullscreen');
    wake();
  });
  // A tap on the picture shows the controls and lets the sound out; it is no key for the show.
  $('stage').addEventListener('pointerdown', () => { if (s().started && s().sound === 'held') page.clock.letSoundOut(); });

  const bar = $('scrub');
  // The frame under the pointer, a chapter's start when a mark is that near.
  function frameUnder(e) {
    const box = bar.getBoundingClientRect();
    let nearest = null, distance = snapPx;
    for (const mark of $('chapters').children) {
      const x = mark.getBoundingClientRect().left + mark.offsetWidth / 2;
      if (Math.abs(x - e.clientX) <= distance) { distance = Math.abs(x - e.clientX); nearest = Number(mark.dataset.scene); }
    }
    if (nearest !== null) return { frame: h().chapterFrame(nearest), scene: nearest };
    return { frame: h().frameAtShare((e.clientX - box.left) / box.width), scene: -1 };
  }
  let dragging = false;
  bar.addEventListener('pointerdown', (e) => {
    if (!s().started) return;
    dragging = true; bar.setPointerCapture(e.pointerId); e.preventDefault();
    bar.focus({ preventScroll: true });
    controls.showPosition(frameUnder(e).frame);
  });
  bar.addEventListener('pointermove', (e) => {
    if (!h()) return;
    const under = frameUnder(e);
    if (dragging) controls.showPosition(under.frame);
    bar.title = h().momentText(under.frame) + (under.scene >= 0 ? ' S' + under.scene + ' begins' : '');
  });
  bar.addEventListener('pointerup', (e) => {
    if (!dragging) return;
    dragging = false;
    const under = frameUnder(e);
    if (under.scene >= 0) page.seekMoment('S' + under.scene, 'scene');
    else page.seekFrame(under.frame);
  });
  bar.addEventListener('pointercancel', () => { dragging = false; controls.showPosition(); });

  // ── buttons ──
  // A button pressed with the pointer gives the keyboard back to the show; from the keyboard it keeps the focus.
  const byPointer = (handler) => (e) => { handler(e); if (e.detail > 0 && e.currentTarget.blur) e.currentTarget.blur(); };
  $('start').addEventListener('click', () => page.start());
  $('card').addEventListener('click', (e) => {
    if (e.target !== $('card')) return;
    if (s().started) { $('card').classList.remove('help'); $('card').hidden = true; } else page.start();
  });
  $('paused-card').addEventListener('click', () => page.play());
  $('pause').addEventListener('click', byPointer(() => page.togglePause()));
  $('key').addEventListener('click', byPointer(() => page.pressShowKey()));
  $('mute').addEventListener('click', byPointer(toggleMute));
  $('captions').addEventListener('change', () => setCaptions($('captions').checked));
  $('fullscreen').addEventListener('click', byPointer(controls.toggleFullscreen));
  $('restart').addEventListener('click', byPointer(() => page.restart()));
  $('chapter').addEventListener('change', () => page.seekMoment('S' + $('chapter').value, 'scene'));
  $('volume').addEventListener('input', () => {
    store('volume', $('volume').value);
    showVolume();
    page.applyVolume();
  });
  $('program').addEventListener('change', () => { s().program = $('program').value; page.create(); });
  const look = $('look');
  if (look) look.addEventListener('change', () => { store('look', look.value); if (page.host && s().frame >= 0) page.showPicture(); });

  // The address of this moment, with the program and the look.
  function momentLink() {
    const url = new URL(location.href);
    url.search = '';
    url.searchParams.set('t', h().momentSecondsText(h().position()));
    if (s().program !== 'vorlan') url.searchParams.set('program', s().program);
    if (look && look.value !== 'sharp') url.searchParams.set('look', look.value);
    return url.href;
  }
  $('copy-link').addEventListener('click', byPointer(() => {
    const link = momentLink();
    s().copiedLink = link;
    const shown = () => page.say('The link to this moment: ' + link);
    if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(link).then(() => page.note('link copied'), shown);
    else shown();
  }));
  // The trace at any moment: the whole run's once kept, otherwise its events so far.
  $('trace').addEventListener('click', byPointer(() => {
    const name = s().runEnded ? '/show.jsonl' : h().traceSoFar();
    if (!name) { page.say('The trace begins when the show starts.'); return; }
    const url = URL.createObjectURL(new Blob([h().readFile(name)], { type: 'application/jsonl' }));
    const link = document.createElement('a');
    link.href = url; link.download = s().runEnded ? 'vorlan-trace.jsonl' : 'vorlan-trace-so-far.jsonl';
    link.click();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }));
})();
