// SPDX-License-Identifier: MIT
// The page's presenter: the show's frames on a canvas, its sound through an
// AudioWorklet (clock.js paces them), the player's controls (controls.js) and
// window.vorlan for pages that embed it (embed.js). The player itself, its
// state, texts, keys and seeks, is the module's (host.js): this part holds the
// page's one state, loads the module, starts the run and draws what the
// player says.
// ?program=vorlan-alt picks the program, ?start=S8 the scene it starts at (the
// show before it runs unseen), ?t=143.25, ?t=2:23.25, ?t=S8 or ?t=f8391 the
// moment; ?autoplay, ?loop, ?muted (or ?mute) as a video's; ?captions the
// words; ?look=crt the tube. A flag is off with =0 or =false. ?trace runs the
// show as fast as the page can and keeps the trace (window.vorlanTrace); ?fast
// plays without pacing (tests); ?webgl draws the sharp look with WebGL even
// where it is rendered in software (tests). A value the page cannot use is
// named in one line, shortened, and the default taken.
'use strict';
(function () {
  const page = window.vorlanPage;
  const query = new URLSearchParams(location.search);
  const $ = (id) => document.getElementById(id);
  const positionMs = 250;  // the time under the picture while playing: as often as a player's (each change costs a layout)
  const noteMs = 3000;     // a note stays three seconds, as in the window

  // A flag is on when present, unless its value says no: ?mute=0 is sound on.
  page.flag = (name) => query.has(name) && !/^(0|false|no|off)$/i.test(query.get(name));
  page.query = query;

  // The page's one state: what the clock, the controls and the embedding read and change.
  const st = page.state = window.vorlanStatus = {
    loaded: false, started: false, mode: 'paced', program: 'vorlan', firstScene: 0,
    frame: -1, scene: -1, border: 0, caption: '', made: -1, firstNumber: -1, firstShown: false, firstFrame: {},
    runEnded: false, pictureStale: false, indexing: true, keysSent: 0,
    audio: null, worklet: null, gain: null, sound: 'none', run: 0, heardAt: 0, heardReportedAt: 0,
    wallStart: 0, wallHeld: null, played: 0, posted: 0, starved: 0, starvedNoted: 0,
    muted: false, moment: null, errors: [], drawing: '',
  };
  page.say = (text) => { $('message').textContent = text; };
  page.announce = (text) => { $('live').textContent = text; };
  let noteTimer = 0;
  page.note = (text) => {
    $('note').textContent = text;
    $('note').hidden = false;
    clearTimeout(noteTimer);
    noteTimer = setTimeout(() => { $('note').hidden = true; }, noteMs);
  };

  // The show cannot run: the card says why in place of its choices.
  function cannotRun(text) {
    $('card-message').textContent = text;
    $('card').classList.add('failed');
    $('card').hidden = false;
    $('bar').hidden = true;  // nothing there would work
  }
  if (typeof WebAssembly !== 'object') { cannotRun('This browser has no WebAssembly: the show cannot run here.'); return; }

  // The sharp look, whole blocks blended at their edges (crt_gl.js): WebGL on a
  // GPU, else a 2D canvas (WebGL rendered in software costs far more).
  const canvas = $('screen');
  const sharpGl = window.vorlanSharpGl(canvas, query.has('webgl'));
  const sharp2d = sharpGl ? null : window.vorlanSharp2d(canvas);
  st.drawing = sharpGl ? 'webgl' : '2d';
  let rgba = null, shownBorder = -1;

  page.draw = function () {
    if (!st.pictureStale) return;  // the canvas shows this picture already
    st.pictureStale = false;
    if (st.startedAt !== undefined && st.firstPictureMs === undefined) st.firstPictureMs = performance.now() - st.startedAt;
    page.showPicture();
    // A new border colour only: setting one restyles.
    if (st.border !== shownBorder) {
      shownBorder = st.border;
      $('border').style.background = '#' + st.border.toString(16).padStart(6, '0');
    }
  };
  // The module's picture on the shown canvas: the tube (--look crt) or the sharp one.
  page.showPicture = function () {
    const m = page.host.module;
    if (!rgba || rgba.buffer !== m.HEAPU8.buffer) rgba = new Uint8Array(m.HEAPU8.buffer, page.host.rgbaAddress(), 320 * 200 * 4);
    if (window.vorlanCrt.draw(rgba, st.border)) return;
    (sharpGl || sharp2d).draw(rgba);
  };

  // A frame made is shown (its sound heard): the player is told, and the
  // captions, the notes and the events follow. `under`: the picture under the start card, not the player's.
  page.frameShown = function (frame, under = false) {
    st.frame = frame.number;
    st.scene = frame.scene;
    st.border = frame.border;
    if (!(st.scene in st.firstFrame)) st.firstFrame[st.scene] = st.frame;
    showCaption(frame.caption);
    if (under) return;
    page.host.frameShown(frame.number, frame.scene, frame.last);
    noteKeptKeys(frame);
    page.tellEvents();
    page.tellFrame();
  };

  // The text screens' words under the picture when asked for, and to screen
  // readers always: the region hidden from sight, not from them.
  let shownCaption = -1;
  function showCaption(caption) {
    if (caption === shownCaption) return;
    shownCaption = caption;
    const text = page.host.caption(caption);
    const box = $('caption');
    box.hidden = text === '';
    box.replaceChildren();
    if (text) {
      const line = document.createElement('span');
      line.textContent = text;
      box.append(line);
    }
    st.caption = text;
  }

  // Keys the show will not look at soon wait in its keyboard buffer for the next
  // timed scene: the viewer is told, so that a scene ending early later is no surprise.
  function noteKeptKeys({ keys, waiting, reads }) {
    if (!keys || reads || waiting === 0) return;
    if (waiting >= page.host.numbers.keyboardBufferKeys) page.note(`keyboard buffer full (${waiting} keys): more are forgotten`);
    else page.note(`key kept: it will end the next timed scene (${waiting} waiting)`);
  }

  // What the player says, on the page: the status line, the cards, the time,
  // the scrubber. `force`: now (after a seek, a pause, a step); while playing,
  // a few times a second (each change costs a layout).
  let refreshedAt = -Infinity;
  page.refresh = function (force = false) {
    if (!page.host) return;
    const now = performance.now();
    const h = page.host, playing = h.stateName() === 'playing';
    if (!force && playing && now - refreshedAt < positionMs) return;
    refreshedAt = now;
    const set = (id, text) => { if ($(id).textContent !== text) $(id).textContent = text; };
    set('status', h.statusText());
    const card = h.card();
    $('paused-card').hidden = card !== 'paused';
    $('progress').hidden = card !== 'going';
    $('stage').classList.toggle('dimmed', card === 'going');
    if (card === 'going') set('progress-text', h.statusText());
    page.controls.showPosition();
    page.controls.showState();
  };

  // The events the player has for the embedding page, in order.
  page.tellEvents = function () {
    let told = false;
    for (let event = page.host.takeEvent(); event; event = page.host.takeEvent()) {
      told = true;
      if (event.type === 'seek') page.announce('At ' + page.host.momentText(st.frame) + ', S' + st.scene);
      if (event.type === 'ended') page.announce('The end.');
      page.embed.tell(event.type, event.type === 'seek' ? { from: event.from, to: event.to } : {});
      if (event.type === 'ended') page.ended();
    }
    if (told) page.refresh(true);  // the texts in step with what the events say
  };

  // ── the release's index, a chapter at a time (carried.js) ──
  // A seek wants the chapter its target is in: fetched once, its checkpoints
  // offered to each run that wants them; the module takes those that hold in
  // it; the one a seek under way would resume from is tried, and the seek goes
  // on from it.
  const fetched = new Map();  // file name: the promise of the file (null: none there)
  let offered = new Set();    // the files this run has been offered
  st.carried = { offered: 0, taken: 0, files: 0 };
  const chapterOf = (frame) => {
    let scene = 0;
    for (let s = 1; s < page.host.numbers.scenes; ++s) if (page.host.chapterFrame(s) <= frame) scene = s;
    return scene;
  };
  // The promise of a chapter's file as sent (null: none there), fetched once.
  function chapter(name) {
    if (!fetched.has(name)) {
      fetched.set(name, fetch(name).then((response) => {
        if (!response.ok) return null;  // a page built without it: seeks compute their way
        ++st.carried.files;
        return response.blob();  // gzipped: a tenth of its checkpoints' bytes, unpacked when offered
      }).catch(() => null));
    }
    return fetched.get(name);
  }
  const unpacked = (file) => new Response(file.stream().pipeThrough(new DecompressionStream('gzip'))).arrayBuffer();
  const canFetch = () => window.DecompressionStream && window.fetch;
  // The chapter of `frame`, offered to this run once.
  page.fetchChapter = function (frame) {
    const h = page.host;
    if (!canFetch() || !(frame >= 0)) return Promise.resolve();
    const name = window.vorlanCarried.fileName(st.program, chapterOf(frame));
    if (offered.has(name)) return Promise.resolve();
    offered.add(name);
    const forRun = offered;
    return chapter(name).then((file) => (file ? unpacked(file) : null)).then((file) => {
      if (!file || forRun !== offered) return;  // another run by now: it asks for its own
      for (const bytes of window.vorlanCarried.decode(new Uint8Array(file))) {
        ++st.carried.offered;
        st.carried.taken += h.takeCheckpoint(bytes);
      }
      if (h.stateName() === 'seeking') h.tryCheckpoint(h.nextFrameNumber());
    }).catch(() => {});  // a file the page cannot read: seeks compute their way
  };
  // Once loaded, the program's chapters are fetched, one at a time in the
  // page's idle time, so that the first seeks after the start find theirs here.
  const idle = window.requestIdleCallback || ((f) => setTimeout(f, 100));
  function fetchAhead() {
    if (!canFetch()) return;
    let scene = 0;
    const next = () => {
      if (scene < page.host.numbers.scenes) chapter(window.vorlanCarried.fileName(st.program, scene++)).then(() => idle(next));
    };
    idle(next);
  }
  // Once started, every chapter, one at a time in the page's idle time: later
  // seeks find theirs here. A new run (a restart, another program) begins again.
  function fetchEveryChapter() {
    const run = offered;
    let scene = 0;
    const next = () => {
      if (run !== offered || scene >= page.host.numbers.scenes) return;
      page.fetchChapter(page.host.chapterFrame(scene++)).then(() => idle(next));
    };
    idle(next);
  }
  // After a seek began: the chapter of its target, and the checkpoint there
  // tried. The seek waits for the chapter (a second at most) rather than
  // compute its way meanwhile: the chapter's fetch and the computing share
  // the page's one thread, and the chapter is the shorter way.
  const chapterWaitMs = 1000;
  function seekBegan() {
    const target = page.host.nextFrameNumber();
    page.host.tryCheckpoint(target);
    const waiting = st.chapterWait = Promise.race([page.fetchChapter(target), new Promise((done) => setTimeout(done, chapterWaitMs))]);
    waiting.then(() => {
      if (st.chapterWait !== waiting) return;
      st.chapterWait = null;
      page.clock.schedule();
    });
  }

  // ── the run ──
  function create() {
    if (!page.host.create(st.program === 'vorlan-alt' ? 1 : 0, st.firstScene)) {
      page.say('The show cannot start: ' + page.host.message());
      return false;
    }
    st.runEnded = false; st.firstFrame = {}; st.made = -1; st.firstShown = false;
    offered = new Set();
    page.clock.wantIndex();
    page.clock.forgetMade();
    page.clock.restart();
    page.controls.layChapters();
    return true;
  }
  page.create = create;

  page.start = async function () {
    if (!st.loaded) { st.wantStart = true; return; }
    if (st.started) return;
    st.started = true;
    st.startedAt = performance.now();
    $('card').hidden = true;
    page.controls.readCard();
    st.mode = page.flag('trace') ? 'trace' : query.has('fast') ? 'fast' : 'paced';
    if (st.mode === 'paced') await page.clock.openAudio();
    if (!create()) return;
    page.host.start();
    if (st.moment !== null) page.seekMoment(st.moment, '?t');
    page.tellEvents();
    page.clock.restart();
    page.refresh(true);
    if (st.mode === 'trace') return page.clock.runFast();
    fetchEveryChapter();
    page.clock.schedule();
  };

  // The module has made the last frame: the trace and the WAV are kept now.
  page.runEnded = function () {
    if (st.runEnded) return;
    st.runEnded = true;
    const kept = page.host.finish();
    if (page.host.message()) page.say(page.host.message());
    if (kept) window.vorlanTrace = new TextDecoder().decode(page.host.readFile('/show.jsonl'));
  };
  // Every frame made is shown: the player has its last (the `ended` event follows from it).
  page.runShownToEnd = function () { page.refresh(true); };
  page.ended = function () {
    if (st.audio && st.sound === 'on') st.audio.suspend();
    page.refresh(true);
    page.clock.idle();
    if (page.flag('loop')) setTimeout(() => page.play(), 0);
  };

  // ── what the viewer and the embedding page ask for ──
  page.play = function () {
    if (!st.started) return page.start();
    const fromEnd = page.host.stateName() === 'ended';
    if (!page.host.play()) return;
    if (fromEnd) page.host.seekAction('show_start');  // from the end, as a video: again from the start
    resumeClock();
    afterChange(fromEnd);
    page.announce('Playing');
  };
  page.pause = function (hidden = false) {
    if (!page.host.pause(hidden)) return;
    if (st.audio && st.sound === 'on') st.audio.suspend();
    page.clock.hold(true);
    afterChange(false);
    page.announce(hidden ? 'Paused, page hidden' : 'Paused');
  };
  page.togglePause = () => (page.host.paused() ? page.play() : page.pause());  // from the end too: again from the start
  function resumeClock() {
    if (page.host.stateName() === 'seeking') return;  // the seek's arrival starts the clock
    if (st.audio && st.sound === 'on') st.audio.resume();
    page.clock.hold(false);
  }
  // After a seek began, the clock starts again at its target.
  function afterChange(seeked) {
    if (seeked) {
      st.runEnded = false; st.firstFrame = {}; st.firstShown = false;
      page.clock.wantIndex();
      page.clock.forgetMade();
      page.clock.restart();
      if (st.audio && st.sound === 'on') st.audio.resume();  // the target's sound is heard from its first frame
    }
    page.tellEvents();
    page.refresh(true);
    page.clock.schedule();
  }
  // A seek asked for by its action's name ("back", "scene_next" ...), to a frame, or to a moment.
  page.seekAction = (name) => { if (st.started && st.mode !== 'trace' && page.host.seekAction(name)) afterSeek(); };
  page.seekFrame = (frame) => { if (st.started && st.mode !== 'trace' && page.host.seekFrame(frame)) afterSeek(); };
  page.seekSeconds = (seconds) => { if (st.started && st.mode !== 'trace' && page.host.seekSeconds(seconds)) afterSeek(); };
  // A moment by name: true when it is one; the refusal otherwise (page.host.message()).
  page.seekMoment = function (text, label) {
    if (!page.host.parseMoment(text, label)) return false;
    if (st.started && st.mode !== 'trace') { if (page.host.seekMoment()) afterSeek(); }
    else st.moment = text;
    return true;
  };
  function afterSeek() {
    seekBegan();
    if (!page.host.paused() && st.audio && st.sound === 'on') st.audio.resume();
    page.clock.hold(page.host.paused());
    afterChange(true);
  }
  // A fresh run without the keys of the one before, playing from the start.
  page.restart = function () {
    if (!st.started || !page.host.restart()) return;
    offered = new Set();  // a fresh run: its index is empty again
    fetchEveryChapter();
    page.clock.hold(false);
    afterChange(true);
  };
  // A key for the show, from the keyboard or the "Press a key" button: it
  // counts from the frame shown; the frames made past it go with their sound.
  page.pressShowKey = function () {
    const taken = page.host.pressShowKey();
    if (taken < 0) return false;
    ++st.keysSent;
    if (taken === 1) page.clock.dropAhead();
    page.clock.schedule();
    return true;
  };

  // ── sound ──
  page.volumeLevel = () => Number($('volume').value) / 100;
  page.applyVolume = () => { if (st.gain) st.gain.gain.value = st.muted ? 0 : page.volumeLevel(); };
  page.setMuted = function (on) {
    st.muted = on;
    page.applyVolume();
    page.controls.showState();
    if (!on) page.clock.letSoundOut();
  };

  // The frame on the canvas now, for tests: its number, picture digest and RGBA pixels.
  window.vorlanFrame = () => {
    const m = page.host.module, at = page.host.rgbaAddress();
    return { number: st.frame, digest: page.host.digest(), rgba: m.HEAPU8.slice(at, at + 320 * 200 * 4) };
  };
  window.addEventListener('error', (e) => st.errors.push(String(e.message)));

  // A background tab pauses, as a video would, and says so; back in sight, it plays on.
  document.addEventListener('visibilitychange', () => {
    if (!st.started) return;
    if (document.hidden && page.host.stateName() === 'playing') { st.hiddenPause = true; page.pause(true); }
    else if (!document.hidden && st.hiddenPause) { st.hiddenPause = false; if (page.host.stateName() === 'paused') page.play(); }
  });

  page.embed.listen();
  createVorlan().then((module) => {
    page.host = page.wrapHost(module);
    window.vorlanTubeGlsl = page.host.tubeGlsl();  // the tube the window draws, for crt_gl.js
    page.clock.init();
    $('version').textContent = page.host.version();
    page.controls.init();  // the choices the address makes, the card's moment, the keys' list
    // The first picture under the start card.
    if (page.host.create(st.program === 'vorlan-alt' ? 1 : 0, 0) && page.host.nextFrame(true)) {
      page.frameShown(page.host.frame(), true);
      if (page.host.showFrame(st.frame) === 1) st.pictureStale = true;
      page.draw();
    }
    st.frame = -1;
    create();
    page.controls.showCardMoment();
    if (st.moment !== null) chapter(window.vorlanCarried.fileName(st.program, chapterOf(page.host.momentFrame())));  // the link's first
    fetchAhead();
    st.loaded = true;
    page.refresh(true);
    if (page.flag('autoplay') || page.flag('autostart') || st.wantStart) page.start();
  }, (e) => cannotRun('The show could not be loaded: ' + e));
})();
