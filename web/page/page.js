// SPDX-License-Identifier: MIT
// The page's presenter: the show's frames on a canvas, its sound through an
// AudioWorklet, keys and taps into its keyboard buffer; the audio clock paces it.
// Frames are made ahead of the sound heard (their sound must be queued first)
// and each is shown when its sound is heard: picture, captions, events and the
// state stay in step with the sound, not with the making.
// A player around it: a scrubber with the scenes as chapters, the window's seek
// keys, deep links and window.vorlan for pages that embed it.
// ?program=vorlan-alt picks the program, ?start=S8 the scene it starts at (the
// show before it runs unseen, then every frame is the whole show's), ?t=143.25
// or ?t=2:23.25 the moment; ?trace runs the show as fast as the page can and
// keeps the trace (window.vorlanTrace); ?fast plays without pacing (tests);
// ?mute plays without sound; ?webgl draws the sharp look with WebGL even where it
// is rendered in software (tests); ?look=crt is crt_gl.js's. A value the page
// cannot use is named in one line and the default taken. The trace's events so
// far can be downloaded at any moment.
'use strict';
(function () {
  const rate = 48000;                  // the show's samples per second
  const inputHz = 1193182;             // the PC's input clock
  const frameClocks = 19912;           // one CGA frame of show time
  const frameSamples = rate * frameClocks / inputHz;
  const leadSeconds = 0.25;            // sound queued ahead of what is heard: a held-back page still has some
  const batchSeconds = 0.07;           // frames made (and their sound posted) at a time: about four
  const reportSeconds = 0.05;          // the worklet's reports of what it has played: 16 blocks (43 ms at 48 kHz), and a margin
  const keptPictures = 64;             // frames the module keeps pictures of (web_host.cpp): more than the lead's
  const positionMs = 250;              // the time under the picture while playing: as often as a player's (each change costs a layout)
  const scenes = 20;
  const keyboardBuffer = 15;           // the BIOS's keyboard buffer: a key pressed when it is full is forgotten
  const noteMs = 3000;                 // a note stays three seconds, as in the window
  const seekSliceMs = 30;              // unseen run per animation frame while going to a moment
  // Work ahead for later seeks while paused or ended, a slice at a time with the
  // page's turn between: a slice must be long enough to reach the module's next
  // checkpoint, or it makes no headway.
  // Working ahead for later seeks: a few ms at a time, more while nothing plays.
  const indexSliceMs = 3, pausedIndexSliceMs = 12, indexGapMs = 16;
  const looks = ['sharp', 'crt', 'crt-curved'];
  const query = new URLSearchParams(location.search);
  const $ = (id) => document.getElementById(id);
  const stored = (name) => { try { return localStorage.getItem('vorlan.' + name); } catch (e) { return null; } };
  const store = (name, value) => { try { localStorage.setItem('vorlan.' + name, value); } catch (e) { /* private mode */ } };

  // A flag is on when present, unless its value says no: ?trace=0 is no trace.
  const flag = (name) => query.has(name) && !/^(0|false|no|off)$/i.test(query.get(name));

  // What the address asks for; each value the page cannot use is named once.
  const refused = [];
  function asked(name, parse, allowed) {
    if (!query.has(name)) return null;
    const value = parse(query.get(name));
    if (value === null) refused.push(`?${name}=${query.get(name)} (${allowed})`);
    return value;
  }
  function parseTime(text) {  // 143.25, 2:23.25 or 1:02:23.25: seconds
    const m = /^(?:(?:(\d+):)?(\d+):)?(\d+(?:\.\d*)?)$/.exec(text.trim());
    if (!m) return null;
    const [h, mm, s] = [Number(m[1] || 0), Number(m[2] || 0), Number(m[3])];
    if ((m[2] !== undefined && s >= 60) || (m[1] !== undefined && mm >= 60)) return null;
    return h * 3600 + mm * 60 + s;
  }
  const askedProgram = asked('program', (v) => (['vorlan', 'vorlan-alt'].includes(v) ? v : null), 'vorlan or vorlan-alt');
  const askedScene = asked('start', (v) => {
    const m = /^[Ss]?(\d{1,2})$/.exec(v);
    return m && Number(m[1]) < scenes ? Number(m[1]) : null;
  }, 'S0 to S19');
  const askedTime = asked('t', parseTime, 'seconds such as 143.25 or 2:23.25');
  const askedLook = asked('look', (v) => (looks.includes(v) ? v : null), looks.join(', '));

  // The sharp look, whole blocks blended at their edges (crt_gl.js): WebGL on a
  // GPU, else a 2D canvas (WebGL rendered in software costs far more).
  const canvas = $('screen');
  const sharpGl = window.vorlanSharpGl(canvas, query.has('webgl'));
  const sharp2d = sharpGl ? null : window.vorlanSharp2d(canvas);
  // The picture where the module paints it, viewed in place: made once, and
  // again only when the module's memory grows (its old buffer is then detached).
  let rgba = null;
  // frame: the frame shown (heard); made: the last one the module made; ended: the end shown, runEnded: made.
  const status = { scene: -1, frame: -1, made: -1, firstNumber: -1, played: 0, posted: 0, starved: 0, ended: false, runEnded: false,
    started: false, errors: [], firstFrame: {}, seeking: false, drawing: sharpGl ? 'webgl' : '2d' };  // how the sharp look draws
  window.vorlanStatus = status;
  let vorlan = null, audio = null, worklet = null, gain = null;
  let paused = false, hiddenPause = false, program = askedProgram || 'vorlan';
  let wallStart = 0, heardAt = 0, heardReportedAt = 0, traceUrl = null, run = 0, pictureStale = false, shownBorder = -1, ticking = false;
  let muted = false, seekTarget = -1, seekFrom = -1, keysSent = 0, noteTimer = 0, starvedNoted = 0, shownScene = -1;
  let indexing = true;  // the module has more of its seek index to make
  // While playing, the module works ahead for seeks only once the viewer seeks or
  // reaches for the scrubber: a show watched through costs no more than itself.
  let seeksWanted = false, positionShownAt = -Infinity, pausedHeard = 0;
  let sceneStartFrames = [], lastFrame = 0;  // chapters of the program's run without keys

  function say(text) { $('message').textContent = text; }
  // The show cannot run: the card says why in place of its choices.
  function cannotRun(text) {
    $('card-message').textContent = text;
    $('card').classList.add('failed');
    $('card').style.display = '';
    $('controls').hidden = true;  // nothing there would work
    $('seekbar').hidden = true;
  }
  if (typeof WebAssembly !== 'object') { cannotRun('This browser has no WebAssembly: the show cannot run here.'); return; }
  if (refused.length) say('Not understood, the default taken: ' + refused.join('; ') + '.');
  $('program').value = program;
  for (let scene = 0; scene < scenes; ++scene) $('first-scene').add(new Option('S' + scene, scene));
  let firstScene = askedScene === null ? 0 : askedScene;
  $('first-scene').value = firstScene;

  // The look and the volume as the viewer left them, unless the address names a look.
  const look = $('look');
  const keptLook = askedLook || (looks.includes(stored('look')) ? stored('look') : null);
  if (look && keptLook && look.value !== keptLook) { look.value = keptLook; look.dispatchEvent(new Event('change')); }
  // The volume is the percent of the program's --volume, 0 to 100.
  const volumeLevel = () => Number($('volume').value) / 100;
  const showVolume = () => { $('volume-shown').textContent = $('volume').value + ' %'; };
  const keptVolume = Number(stored('volume'));
  if (stored('volume') !== null && Number.isInteger(keptVolume) && keptVolume >= 0 && keptVolume <= 100) $('volume').value = keptVolume;
  showVolume();

  const secondsOf = (frame) => frame * frameClocks / inputHz;
  const frameAt = (seconds) => Math.max(0, Math.floor(seconds * inputHz / frameClocks + 1e-9));
  function clock(seconds) {
    const m = Math.floor(seconds / 60), s = seconds - m * 60;
    return m + ':' + s.toFixed(2).padStart(5, '0');
  }
  // The scene a frame of the run without keys lies in.
  function sceneOf(frame) {
    let scene = 0;
    while (scene + 1 < scenes && sceneStartFrames[scene + 1] <= frame) ++scene;
    return scene;
  }

  // The scrubber's chapters: a mark at each scene's first frame.
  function layChapters() {
    const programIndex = program === 'vorlan' ? 0 : 1;
    sceneStartFrames = [];
    for (let scene = 0; scene <= scenes; ++scene) sceneStartFrames.push(Math.floor(vorlan._vorlan_scene_start(programIndex, scene) / frameClocks));
    lastFrame = sceneStartFrames[scenes];
    const marks = $('chapters');
    marks.textContent = '';
    for (let scene = 0; scene < scenes; ++scene) {
      const mark = document.createElement('span');
      mark.className = 'chapter';
      mark.style.left = (100 * sceneStartFrames[scene] / lastFrame) + '%';
      mark.title = 'S' + scene + ' at ' + clock(secondsOf(sceneStartFrames[scene]));
      marks.append(mark);
    }
    showPosition();
  }

  // The scrubber and the time under the picture.
  function showPosition(pointed = -1) {
    if (!lastFrame) return;
    const frame = pointed >= 0 ? pointed : seekTarget >= 0 ? seekTarget : Math.max(0, status.frame);
    const at = Math.min(1, frame / lastFrame);
    $('played').style.transform = `scaleX(${at})`;
    const bar = $('scrub');
    bar.setAttribute('aria-valuenow', secondsOf(frame).toFixed(2));
    bar.setAttribute('aria-valuemax', secondsOf(lastFrame).toFixed(2));
    const scene = pointed >= 0 || seekTarget >= 0 ? sceneOf(frame) : status.scene >= 0 ? status.scene : 0;
    const text = `${clock(secondsOf(frame))} / ${clock(secondsOf(lastFrame))}  S${scene}  frame ${frame}`;
    bar.setAttribute('aria-valuetext', text);
    if ($('time').textContent !== text) $('time').textContent = text;
  }

  function create(scene = firstScene) {
    if (!vorlan._vorlan_create(program === 'vorlan' ? 0 : 1, 1, scene)) {
      say('The show cannot start: ' + vorlan.UTF8ToString(vorlan._vorlan_message()));
      return false;
    }
    status.ended = status.runEnded = false; status.played = status.posted = 0; heardAt = 0; status.firstFrame = {}; status.firstNumber = -1;
    status.made = -1; forgetMade();
    indexing = true;
    // A host that seeks: the run keeps checkpoints as it plays (not ?trace's run;
    // a run from a later scene starts its index with its first seek).
    if (!flag('trace') && scene === 0) vorlan._vorlan_index_ahead(0);
    if (traceUrl) { URL.revokeObjectURL(traceUrl); traceUrl = null; }
    $('trace').removeAttribute('href');
    return true;
  }

  // ── frames made ahead, shown when heard ──
  // What the page needs of a frame made, kept until it is shown: a ring as long as
  // the module's kept pictures, made once.
  const made = Array.from({ length: keptPictures }, () => ({ number: 0, scene: 0, border: 0, caption: 0, waiting: 0, reads: 0, keys: 0, changed: false }));
  let madeFirst = 0, madeCount = 0, firstShown = false;
  function forgetMade() { madeFirst = madeCount = 0; firstShown = false; }

  // The module's next frame, its sound queued; false when none came (the end, or
  // still on the way to the first frame: vorlan_passing). keep: its picture too.
  function makeFrame(keep) {
    vorlan._vorlan_next_frame(keep ? 1 : 0);
    if (!vorlan._vorlan_has_frame()) {
      if (!vorlan._vorlan_passing()) runEnded();
      return false;
    }
    if (madeCount === keptPictures) passFrame();  // only when made faster than shown: the oldest is due anyway
    const frame = made[(madeFirst + madeCount++) % keptPictures];
    frame.number = status.made = vorlan._vorlan_frame_value(0);
    frame.scene = vorlan._vorlan_frame_value(1);
    frame.border = vorlan._vorlan_frame_value(3);
    frame.waiting = vorlan._vorlan_frame_value(6);
    frame.reads = vorlan._vorlan_frame_value(7);
    frame.caption = vorlan._vorlan_caption();  // static text in the module: its address names it
    frame.changed = vorlan._vorlan_frame_value(5) === 1;
    frame.keys = keysSent;
    keysSent = 0;
    if (status.firstNumber < 0) {  // frames keep the whole show's numbers: the pace counts from the first one
      status.firstNumber = frame.number;
      if (!audio) wallStart = performance.now();  // the unseen run before it took no show time here
    }
    postFrameSound();
    return true;
  }

  // The oldest frame made becomes the one shown: the state, the events, the
  // captions, the notes (its picture is painted by showDue, for the newest only).
  function passFrame() {
    const frame = made[madeFirst];
    madeFirst = (madeFirst + 1) % keptPictures;
    --madeCount;
    status.frame = frame.number;
    status.scene = frame.scene;
    status.border = frame.border;
    if (!firstShown) {
      firstShown = true;
      if (seekTarget >= 0) seekDone();
      else hideProgress();
    }
    if (!(status.scene in status.firstFrame)) status.firstFrame[status.scene] = status.frame;
    noteKeptKeys(frame);
    showCaption(frame.caption);
    tell('frame');
    if (status.scene !== shownScene) { shownScene = status.scene; tell('scene'); }
  }

  // The frames whose sound is heard by now are shown (all of them: `all`); the
  // newest one's picture is painted. The first frame after a start or a seek
  // is due at once, its sound or not.
  function showDue(all = false) {
    const heard = all ? Infinity : Math.max(0, heardSeconds() - outputDelay());
    let passed = false;
    while (madeCount && (!firstShown || secondsOf(made[madeFirst].number - status.firstNumber) <= heard)) {
      passFrame();
      passed = true;
    }
    if (passed && vorlan._vorlan_show_frame(status.frame) === 1) pictureStale = true;
    if (status.runEnded && !madeCount) showEnd();
  }

  // The text screens' words under the picture when asked for, and to screen
  // readers always: the region hidden from sight, not from them.
  let shownCaption = -1;
  function showCaption(caption) {
    if (caption === shownCaption) return;
    shownCaption = caption;
    const text = vorlan.UTF8ToString(caption);
    const box = $('caption');
    box.hidden = text === '';
    box.replaceChildren();
    if (text) {
      const line = document.createElement('span');
      line.textContent = text;
      box.append(line);
    }
    status.caption = text;
  }
  function setCaptions(on) {
    $('captions').checked = on;
    $('caption').classList.toggle('off', !on);
    store('captions', on ? '1' : '0');
  }

  // Frames made since the start (or the restart, or the seek).
  function framesDone() { return status.made < 0 || status.firstNumber < 0 ? 0 : status.made - status.firstNumber + 1; }

  function draw() {
    const now = performance.now();
    if (paused || now - positionShownAt >= positionMs) { positionShownAt = now; showPosition(); }
    if (!pictureStale) return;  // the canvas shows this picture already
    pictureStale = false;
    if (status.startedAt !== undefined && status.firstPictureMs === undefined) status.firstPictureMs = performance.now() - status.startedAt;
    showPicture();
    // A new border colour only: setting one restyles (and the style reads back
    // as rgb(), never as the hex written).
    const border = status.border;
    if (border !== shownBorder) {
      shownBorder = border;
      $('border').style.background = '#' + border.toString(16).padStart(6, '0');
    }
  }

  // The module's picture on the shown canvas: the tube (--look crt) or the sharp one.
  function showPicture() {
    if (!rgba || rgba.buffer !== vorlan.HEAPU8.buffer) {
      const at = vorlan._vorlan_rgba(), bytes = 320 * 200 * 4;
      rgba = new Uint8Array(vorlan.HEAPU8.buffer, at, bytes);
    }
    if (window.vorlanCrt.draw(rgba, status.border)) return;
    (sharpGl || sharp2d).draw(rgba);
  }

  // The module has made the last frame: the trace and the WAV are kept now.
  function runEnded() {
    if (status.runEnded) return;
    status.runEnded = true;
    const kept = vorlan._vorlan_finish();
    const message = vorlan.UTF8ToString(vorlan._vorlan_message());
    if (message) say(message);
    if (kept) {
      const bytes = vorlan.FS.readFile('/show.jsonl');
      window.vorlanTrace = new TextDecoder().decode(bytes);
      traceUrl = URL.createObjectURL(new Blob([bytes], { type: 'application/jsonl' }));
      $('trace').href = traceUrl;
    }
  }

  // The last frame is shown (and heard).
  function showEnd() {
    if (status.ended) return;
    status.ended = true;
    $('status').textContent = 'The end.';
    $('pause').disabled = true;  // nothing left to pause; a seek or Restart plays again
    paused = false;
    $('pause').textContent = 'Pause';
    $('paused-card').hidden = true;
    positionShownAt = -Infinity;
    announce('The end.');
    tell('ended');
  }

  // ── going to a moment ──
  // The module goes on from its nearest checkpoint unseen to the frame; a way
  // longer than one slice shows its progress over the picture, dimmed.
  function seekFrame(frame) {
    if (!ready || status.mode === 'trace') return;
    const target = Math.max(0, Math.min(Math.round(frame), lastFrame));
    if (!vorlan._vorlan_seek(target)) { say('Cannot go there: ' + vorlan.UTF8ToString(vorlan._vorlan_message())); return; }
    seekFrom = status.frame;
    seekTarget = target;
    indexing = seeksWanted = true;
    status.seeking = true; status.ended = status.runEnded = false; status.firstNumber = -1; status.firstFrame = {};
    forgetMade();
    if (traceUrl) { URL.revokeObjectURL(traceUrl); traceUrl = null; }
    $('trace').removeAttribute('href');
    $('pause').disabled = false;
    restartClock();
    showPosition();
    schedule();
  }
  function seekSeconds(seconds) { seekFrame(frameAt(seconds)); }
  function seekDone() {
    const from = seekFrom;
    seekTarget = -1;
    status.seeking = false;
    hideProgress();
    announce('At ' + clock(secondsOf(status.frame)) + ', S' + status.scene);
    tell('seek', { from, to: status.frame });
  }
  // The picture dimmed under the way to a moment (or to a later first scene).
  function showProgress(text) {
    $('progress-text').textContent = text;
    $('progress').hidden = false;
    $('stage').classList.add('dimmed');
  }
  function hideProgress() {
    $('progress').hidden = true;
    $('stage').classList.remove('dimmed');
  }

  // The unseen run for a slice of time; the progress from the frame it has reached.
  function stepSeek(ms) {
    const until = performance.now() + ms;
    while (seekTarget >= 0 && performance.now() < until) {
      if (makeFrame(true)) { if (audio) postSound(); showDue(); return; }
      if (status.runEnded) return;
    }
    if (seekTarget < 0) return;
    const reached = vorlan._vorlan_frame_value(0);
    const from = sceneStartFrames[sceneOf(seekTarget)], share = (reached - from) / Math.max(1, seekTarget - from);
    showProgress(`Going to ${clock(secondsOf(seekTarget))}\u2026` +
      (reached >= 0 ? ` ${Math.round(100 * Math.min(1, Math.max(0, share)))} %` : ''));
  }
  // Where each seek key goes from the frame shown now.
  function seekKey(e) {
    const here = seekTarget >= 0 ? seekTarget : Math.max(0, status.frame);
    const scene = seekTarget >= 0 ? sceneOf(seekTarget) : Math.max(0, status.scene);
    const step = e.shiftKey ? 1 : 5;
    switch (e.key) {
      case 'ArrowLeft': return here - frameAt(step);
      case 'ArrowRight': return here + frameAt(step);
      // Within a second of a scene's start, Page Up goes to the one before, as a player's previous chapter does.
      case 'PageUp': return sceneStartFrames[here - sceneStartFrames[scene] < frameAt(1) ? Math.max(0, scene - 1) : scene];
      case 'PageDown': return scene + 1 < scenes ? sceneStartFrames[scene + 1] : lastFrame;
      case 'Home': return 0;
      default: return null;
    }
  }

  // ── notes over the picture ──
  function note(text) {
    $('note').textContent = text;
    $('note').hidden = false;
    clearTimeout(noteTimer);
    noteTimer = setTimeout(() => { $('note').hidden = true; }, noteMs);
  }
  // Keys the show will not look at soon wait in its keyboard buffer for the next
  // timed scene: the viewer is told, so that a scene ending early later is no surprise.
  function noteKeptKeys({ keys, waiting, reads }) {
    if (!keys || reads || waiting === 0) return;
    if (waiting >= keyboardBuffer) note(`keyboard buffer full (${waiting} keys): more are forgotten`);
    else note(`key kept: it will end the next timed scene (${waiting} waiting)`);
  }
  function announce(text) { $('live').textContent = text; }

  // ── sound ──
  // The frames' sound at the context's rate (linear steps between the show's
  // samples when it differs), gathered and handed to the worklet a batch of
  // frames at a time: each message wakes the audio thread.
  let phase = 0, previous = 0, gathered = new Float32Array(rate), gatheredCount = 0;
  function gather(samples) {
    const volume = 1 / 32768;
    const room = Math.ceil((samples.length + 1) * Math.max(1, audio.sampleRate / rate)) + 1;
    if (gatheredCount + room > gathered.length) {  // more than a second gathered: only a page held back for long
      const more = new Float32Array(2 * (gatheredCount + room));
      more.set(gathered.subarray(0, gatheredCount));
      gathered = more;
    }
    if (audio.sampleRate === rate) {
      for (let i = 0; i < samples.length; ++i) gathered[gatheredCount++] = samples[i] * volume;
    } else {
      const step = rate / audio.sampleRate;
      for (; phase < samples.length; phase += step) {
        const i = Math.floor(phase), f = phase - i;
        const a = i === 0 ? previous : samples[i - 1], b = samples[i];
        gathered[gatheredCount++] = (a + (b - a) * f) * volume;
      }
      phase -= samples.length; previous = samples[samples.length - 1];
    }
  }
  function postSound() {
    if (!gatheredCount) return;
    const out = gathered.slice(0, gatheredCount);
    status.posted += gatheredCount;
    gatheredCount = 0;
    worklet.port.postMessage(out, [out.buffer]);
  }

  function postFrameSound() {
    if (!audio) return;
    const pointer = vorlan._vorlan_audio(), count = vorlan._vorlan_audio_count();
    gather(vorlan.HEAP16.subarray(pointer >> 1, (pointer >> 1) + count));
  }

  // Show time heard so far, in seconds: the worklet's count of played samples,
  // carried forward by the context's clock between its reports.
  function heardSeconds() {
    if (!audio) return (performance.now() - wallStart) / 1000;
    const since = Math.min(audio.currentTime - heardReportedAt, 2 * reportSeconds);
    return heardAt / audio.sampleRate + Math.max(0, since);
  }
  // From the worklet's count to the ear: the context's own delay and the output device's.
  function outputDelay() { return audio ? (audio.baseLatency || 0) + (audio.outputLatency || 0) : 0; }

  // A new count of what is heard: after a restart or a seek.
  function restartClock() {
    if (worklet) worklet.port.postMessage(++run);
    heardAt = 0; heardReportedAt = audio ? audio.currentTime : 0; wallStart = performance.now(); status.played = 0; status.posted = 0;
    phase = 0; previous = 0; gatheredCount = 0; starvedNoted = status.starved = 0;
  }

  // Frames until the sound queued reaches the lead; called on each animation
  // frame and on each of the worklet's reports, so that a page whose animation
  // frames are held back still keeps its sound fed from the audio clock.
  // Frames are made a batch at a time: when the sound queued is a batch short of the lead.
  function feed() {
    if (!status.started || paused || status.runEnded || seekTarget >= 0 || query.has('fast') || flag('trace')) return;
    const heard = heardSeconds(), queued = framesDone() * frameSamples / rate;
    if (firstShown && queued >= heard + leadSeconds - batchSeconds) return;
    const due = heard + leadSeconds, until = performance.now() + 50;
    while (!status.runEnded && seekTarget < 0 && framesDone() * frameSamples / rate < due) {
      if (makeFrame(true)) continue;
      if (!vorlan._vorlan_passing() || performance.now() >= until) break;  // on the way to the first scene: a slice
    }
    if (audio) postSound();
  }

  // One loop of animation frames while the show plays or goes somewhere: paused
  // or ended, none (each frame asked for costs the browser a rendering pass).
  let waking = 0;  // a timer for the animation frame of a picture due later
  function schedule() {
    if (status.started) idle();
    if (ticking || status.ended && seekTarget < 0 || paused && seekTarget < 0) return;
    clearTimeout(waking);
    waking = 0;
    const wait = seekTarget >= 0 || status.runEnded ? 0 : pictureIn();
    if (wait === Infinity) return;  // the worklet's next report looks again
    if (wait > vsyncSeconds) { waking = setTimeout(schedule, 1000 * (wait - vsyncSeconds)); return; }
    ticking = true;
    requestAnimationFrame(tick);
  }

  // While paused or ended, and between frames once the viewer seeks, the module
  // works ahead for later seeks.
  let idling = false;
  function idle() {
    const still = paused || status.ended;
    if (idling || !vorlan || !indexing || status.mode === 'trace' || !(still || seeksWanted)) return;
    idling = true;
    setTimeout(function ahead() {
      idling = false;
      if (seekTarget >= 0 || !ready) return;
      vorlan._vorlan_index_ahead(paused || status.ended ? pausedIndexSliceMs : indexSliceMs);
      status.indexing = indexing = vorlan._vorlan_indexing();
      idle();
    }, indexGapMs);
  }

  function tick() {
    ticking = false;
    if (seekTarget >= 0) {
      stepSeek(seekSliceMs);
      if (seekTarget < 0) draw();
    } else if (!status.ended && !paused) {
      if (query.has('fast')) {
        const until = performance.now() + 8;
        while (performance.now() < until && (makeFrame(true) || vorlan._vorlan_passing()) && seekTarget < 0) {}
        showDue(true);
      } else {
        feed();
        showDue();
      }
      draw();
      showPlaying();
    }
    schedule();
  }

  // Between animation frames, on each of the worklet's reports: frames made and
  // shown as their sound is heard, and an animation frame asked for only when a
  // new picture is due. A still picture asks for none: each costs the browser a
  // rendering pass.
  function pump() {
    if (!status.started || paused || status.ended || seekTarget >= 0) return;
    feed();
    showDue();
    // The time goes with a new picture's animation frame when one comes soon enough.
    const now = performance.now();
    if (now - positionShownAt >= positionMs + 1000 * reportSeconds) { positionShownAt = now; showPosition(); }
    showPlaying();
    schedule();
  }

  // What the status line and the notes say while playing.
  function showPlaying() {
    if (status.ended || paused) return;
    if (audio && status.starved - starvedNoted > rate / 10) {  // a tenth of a second unheard: say why it stuttered
      starvedNoted = status.starved;
      note('the sound ran dry: the browser held the page back');
    }
    const text = status.firstNumber < 0 ? 'Going to S' + firstScene + '\u2026' : 'S' + status.scene;
    if ($('status').textContent !== text) $('status').textContent = text;  // a change only: each one costs a layout
  }

  // Seconds until an animation frame has work: a new picture to draw (0 when
  // one waits), one due before the worklet's next report; Infinity when none
  // is. A run without sound is paced by animation frames alone: 0.
  const vsyncSeconds = 1 / 60;
  function pictureIn() {
    if (!audio || pictureStale || !firstShown || query.has('fast')) return 0;
    const heard = heardSeconds() - outputDelay();
    for (let i = 0; i < madeCount; ++i) {
      const frame = made[(madeFirst + i) % keptPictures];
      if (!frame.changed) continue;
      const wait = secondsOf(frame.number - status.firstNumber) - heard;
      return wait <= reportSeconds ? Math.max(0, wait) : Infinity;
    }
    return Infinity;
  }

  async function openAudio() {
    if (query.has('mute') || query.has('fast')) return;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context || !window.AudioWorkletNode) { say('This browser has no Web Audio worklets: playing without sound.'); return; }
    try {
      try { audio = new Context({ sampleRate: rate, latencyHint: 'interactive' }); } catch (e) { audio = new Context(); }
      await audio.audioWorklet.addModule('worklet.js');
      worklet = new AudioWorkletNode(audio, 'vorlan-speaker', { numberOfInputs: 0, outputChannelCount: [1] });
      status.heardSeconds = heardSeconds; status.outputDelay = outputDelay;  // for tests: the clock the pictures follow
      gain = new GainNode(audio, { gain: muted ? 0 : volumeLevel() });
      worklet.connect(gain).connect(audio.destination);
      worklet.port.onmessage = (event) => {
        if (event.data[0] !== run) return;  // a count from before a restart or a seek
        heardAt = event.data[1]; heardReportedAt = audio.currentTime; status.played = event.data[1]; status.starved = event.data[2];
        pump();
      };
      // Started without a click (an embedding page's play): the browser may hold the
      // sound back until one, and the show, paced by it, waits with it.
      await Promise.race([audio.resume(), new Promise((resolve) => setTimeout(resolve, 500))]);
      if (audio.state !== 'running') {
        say('The browser holds the sound back until a click or a key on the page: the show waits for it.');
        const wake = () => { if (!paused) audio.resume().then(() => say('')); };
        window.addEventListener('pointerdown', wake, { once: true, capture: true });
        window.addEventListener('keydown', wake, { once: true, capture: true });
      }
    } catch (e) {
      audio = null;
      say('No audio output (' + e.message + '): playing without sound.');
    }
  }

  async function start() {
    if (!vorlan) { wantStart = true; return; }
    if (status.started) return;
    status.started = true;
    status.startedAt = performance.now();
    $('card').style.display = 'none';
    program = $('program').value;
    firstScene = Number($('first-scene').value);
    await openAudio();
    layChapters();
    if (!create()) return;
    ready = true;
    if (firstScene > 0) showProgress('Going to S' + firstScene + '\u2026');
    wallStart = performance.now();
    $('pause').disabled = $('restart').disabled = $('copy-link').disabled = false;
    status.mode = flag('trace') ? 'trace' : query.has('fast') ? 'fast' : 'paced';
    if (flag('trace')) return runFast();
    if (startAt !== null) seekSeconds(startAt);
    schedule();
  }
  let startAt = askedTime, ready = false, wantStart = false;  // ready: the run asked for is made

  // The whole show as fast as the page can, in slices that let the page breathe.
  function runFast() {
    const until = performance.now() + 50;
    while (performance.now() < until && !status.runEnded) makeFrame(false);
    showDue(true);
    if (!status.ended) setTimeout(runFast, 0);
  }

  function setPaused(on, why = '') {
    if (on && status.ended) return;
    paused = on;
    $('pause').textContent = on ? 'Play' : 'Pause';
    $('paused-card').hidden = !on;
    $('paused-why').textContent = why;
    if (on) $('status').textContent = (status.scene >= 0 ? 'S' + status.scene + ', paused' : 'Paused') + (why ? ' (' + why + ')' : '');
    if (audio) on ? audio.suspend() : audio.resume();
    if (!audio) {  // the wall clock stands still with the show
      if (on) pausedHeard = heardSeconds();
      else wallStart = performance.now() - pausedHeard * 1000;
    }
    announce(on ? 'Paused' + (why ? ', ' + why : '') : 'Playing');
    tell(on ? 'pause' : 'play');
    if (!on && !flag('trace')) schedule();
    else idle();
  }

  function setVolume(value) {
    $('volume').value = Math.min(100, Math.max(0, value));
    store('volume', $('volume').value);
    showVolume();
    if (muted) setMuted(false);
    else if (gain) gain.gain.value = volumeLevel();
    note('volume ' + $('volume').value + ' %' + (audio ? '' : ' (no sound)'));
  }
  function setMuted(on) {
    muted = on;
    if (gain) gain.gain.value = on ? 0 : volumeLevel();
    $('mute').textContent = on ? 'Unmute' : 'Mute';
    note(on ? 'sound off' : 'sound on');
  }

  // ── keys ──
  // Keys the browser or the page itself uses are not the show's.
  function hostKey(e) {
    if (['Shift', 'Control', 'Alt', 'Meta', 'CapsLock', 'NumLock', 'ScrollLock', 'AltGraph', 'F11', 'Tab'].includes(e.key)) return true;
    return e.ctrlKey || e.metaKey || (e.altKey && e.key === 'Enter');
  }
  // The page's own keys, the window's where the browser lets a page have them:
  // true when the key was one.
  function playerKey(e) {
    const ctrl = e.ctrlKey || e.metaKey;
    if (e.altKey && e.key === 'Enter') { toggleFullscreen(); return true; }
    if (e.key === 'Pause' || (ctrl && (e.key === 'p' || e.key === 'P'))) { if (!status.ended) setPaused(!paused); return true; }
    if (ctrl && (e.key === 'm' || e.key === 'M')) { setMuted(!muted); return true; }
    // As the window's: to the next multiple of 10 %, down or up.
    if (ctrl && (e.key === '-' || e.code === 'NumpadSubtract')) { setVolume(Math.ceil(Number($('volume').value) / 10) * 10 - 10); return true; }
    if (ctrl && (e.key === '=' || e.key === '+' || e.code === 'NumpadAdd')) { setVolume(Math.floor(Number($('volume').value) / 10) * 10 + 10); return true; }
    if (ctrl) return false;
    const target = seekKey(e);
    if (target !== null) { seekFrame(target); return true; }
    if (paused && seekTarget < 0 && (e.key === ',' || e.key === '.')) { stepFrame(e.key === '.' ? 1 : -1); return true; }
    return false;
  }
  // Paused, one frame on or back: a seek (from the run's checkpoint a few frames
  // before), so that the sound queued starts at the frame shown.
  function stepFrame(by) {
    if (by > 0 && status.ended) return;
    seekFrame(Math.max(0, status.frame + by));
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else $('stage').requestFullscreen().catch((e) => say('Fullscreen refused: ' + e.message));
  }

  // A control clicked hands the keyboard back: Space and the arrows are the show's and the player's.
  const isControl = (element) => element instanceof HTMLInputElement || element instanceof HTMLSelectElement || element instanceof HTMLButtonElement ||
    element instanceof HTMLAnchorElement;
  window.addEventListener('keydown', (e) => {
    if (!status.started) {  // the starting key is not the show's; the card's choices keep their own keys
      if (e.altKey && e.key === 'Enter') { toggleFullscreen(); e.preventDefault(); return; }
      if (!hostKey(e) && !(e.target instanceof HTMLSelectElement)) { start(); e.preventDefault(); }
      return;
    }
    // A control reached with Tab keeps Tab and Enter; every other key leaves it.
    if (isControl(e.target)) {
      if (e.key === 'Tab' || e.key === 'Enter') return;
      e.target.blur();
      if ([' ', 'ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Home', 'End'].includes(e.key)) e.preventDefault();
    }
    if (playerKey(e)) { e.preventDefault(); return; }
    if (hostKey(e) || !ready || paused || status.ended || seekTarget >= 0) return;
    vorlan._vorlan_press_key();  // held keys repeat: the browser's own typematic
    ++keysSent;
    e.preventDefault();
  }, true);
  for (const control of document.querySelectorAll('#controls button, #controls select, #controls input, #controls a'))
    control.addEventListener(control instanceof HTMLInputElement || control instanceof HTMLSelectElement ? 'change' : 'click', () => control.blur());
  if (look) look.addEventListener('change', () => { store('look', look.value); if (rgba) showPicture(); });
  canvas.addEventListener('pointerdown', () => {
    if (ready && !paused && !status.ended && seekTarget < 0) { vorlan._vorlan_press_key(); ++keysSent; }
  });
  $('paused-card').addEventListener('click', () => setPaused(false));
  $('card').addEventListener('click', start);
  $('program').addEventListener('click', (e) => e.stopPropagation());
  $('program').addEventListener('change', () => { program = $('program').value; if (vorlan) layChapters(); });
  $('first-scene').addEventListener('click', (e) => e.stopPropagation());
  $('pause').addEventListener('click', () => setPaused(!paused));
  $('mute').addEventListener('click', () => setMuted(!muted));
  $('captions').addEventListener('change', () => setCaptions($('captions').checked));
  setCaptions(query.has('captions') ? flag('captions') : stored('captions') === '1');
  $('fullscreen').addEventListener('click', toggleFullscreen);
  $('volume').addEventListener('input', () => {
    store('volume', $('volume').value);
    showVolume();
    if (gain && !muted) gain.gain.value = volumeLevel();
  });
  $('restart').addEventListener('click', () => {
    seekTarget = -1; status.seeking = false; $('progress').hidden = true; $('stage').classList.remove('dimmed');
    if (create()) {
      restartClock(); status.frame = -1;
      $('pause').disabled = false;
      if (paused) setPaused(false);
      schedule();
    }
  });
  // The scrubber: where it is pressed, the time shown; where it is let go, the show goes.
  const bar = $('scrub');
  const frameUnder = (e) => {
    const box = bar.getBoundingClientRect();
    return Math.round(Math.min(1, Math.max(0, (e.clientX - box.left) / box.width)) * lastFrame);
  };
  let dragging = false;
  // A pointer over the scrubber or the keyboard on it: seeks are near, the module works ahead.
  const wantSeeks = () => { if (!seeksWanted) { seeksWanted = true; idle(); } };
  bar.addEventListener('pointerenter', wantSeeks);
  bar.addEventListener('focus', wantSeeks);
  bar.addEventListener('pointerdown', (e) => {
    if (!ready || !lastFrame) return;
    dragging = true; bar.setPointerCapture(e.pointerId); e.preventDefault();
    showPosition(frameUnder(e));
  });
  bar.addEventListener('pointermove', (e) => {
    if (dragging) showPosition(frameUnder(e));
    else if (lastFrame) bar.title = clock(secondsOf(frameUnder(e))) + ' S' + sceneOf(frameUnder(e));
  });
  bar.addEventListener('pointerup', (e) => { if (dragging) { dragging = false; seekFrame(frameUnder(e)); } });
  bar.addEventListener('pointercancel', () => { dragging = false; showPosition(); });

  // The address of this moment, with the program and the look.
  function momentLink() {
    const url = new URL(location.href);
    url.search = '';
    const frame = seekTarget >= 0 ? seekTarget : Math.max(0, status.frame);
    url.searchParams.set('t', (Math.ceil(secondsOf(frame) * 1000) / 1000).toFixed(3));  // rounded up: the same frame again
    if (program !== 'vorlan') url.searchParams.set('program', program);
    if (look && look.value !== 'sharp') url.searchParams.set('look', look.value);
    return url.href;
  }
  $('copy-link').addEventListener('click', () => {
    const link = momentLink();
    status.copiedLink = link;
    const shown = () => say('The link to this moment: ' + link);
    if (navigator.clipboard && navigator.clipboard.writeText) navigator.clipboard.writeText(link).then(() => note('link copied'), shown);
    else shown();
  });
  // The trace at any moment: the whole run's once kept, otherwise its events so far.
  $('trace').addEventListener('click', (e) => {
    if (traceUrl) return;
    e.preventDefault();
    const name = status.started ? vorlan.UTF8ToString(vorlan._vorlan_trace_so_far()) : '';
    if (!name) { say('The trace begins when the show starts.'); return; }
    const url = URL.createObjectURL(new Blob([vorlan.FS.readFile(name)], { type: 'application/jsonl' }));
    const link = document.createElement('a');
    link.href = url; link.download = 'vorlan-trace-so-far.jsonl';
    link.click();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  });
  // A background tab pauses, as a video would, and says so.
  document.addEventListener('visibilitychange', () => {
    if (!status.started || status.ended) return;
    if (document.hidden && !paused) { hiddenPause = true; setPaused(true, 'page hidden'); }
    else if (!document.hidden && hiddenPause) { hiddenPause = false; setPaused(false); }
  });
  // The frame on the canvas now, for tests: its number, picture digest and RGBA pixels.
  window.vorlanFrame = () => {
    const rgba = vorlan._vorlan_rgba();
    return { number: status.frame, digest: vorlan.UTF8ToString(vorlan._vorlan_digest()),
      rgba: vorlan.HEAPU8.slice(rgba, rgba + 320 * 200 * 4) };
  };
  window.addEventListener('error', (e) => status.errors.push(String(e.message)));

  // ── for pages that embed this one ──
  // window.vorlan: play(), pause(), seek(seconds), state(), and the events frame,
  // scene, ended (also seek, play, pause) with the state as detail. In a frame of
  // another page, postMessage({vorlan: 'play' | 'pause' | 'seek' | 'state', seconds})
  // does the same, and scene, ended, seek and state come back as {vorlan: type, state}.
  function state() {
    const frame = status.frame;
    return { program, frame, time: frame < 0 ? 0 : secondsOf(frame), scene: status.scene,
      digest: frame < 0 || !vorlan ? '' : vorlan.UTF8ToString(vorlan._vorlan_kept_digest(frame)), paused, ended: status.ended,
      seeking: seekTarget >= 0 };
  }
  const api = new EventTarget();
  api.play = () => { if (!status.started) start(); else if (paused) setPaused(false); };
  api.pause = () => { if (ready && !paused) setPaused(true); };
  api.seek = (seconds) => {
    if (typeof seconds !== 'number' || !(seconds >= 0)) throw new TypeError('seek takes the show time in seconds, 0 or more');
    if (ready) seekSeconds(seconds);
    else startAt = seconds;  // the moment the start goes to
  };
  api.state = state;
  api.events = api;
  window.vorlan = api;
  const embedded = window.parent !== window;
  // Frames come by the thousand: their state (a digest of the picture each) is made only when listened for.
  let frameListeners = 0;
  const listen = api.addEventListener.bind(api), unlisten = api.removeEventListener.bind(api);
  api.addEventListener = (type, ...rest) => { if (type === 'frame') ++frameListeners; listen(type, ...rest); };
  api.removeEventListener = (type, ...rest) => { if (type === 'frame') frameListeners = Math.max(0, frameListeners - 1); unlisten(type, ...rest); };
  function tell(type, extra = {}) {
    if (type === 'frame' && !frameListeners) return;
    const detail = { ...state(), ...extra };
    api.dispatchEvent(new CustomEvent(type, { detail }));
    if (embedded && type !== 'frame') window.parent.postMessage({ vorlan: type, state: detail }, '*');
  }
  window.addEventListener('message', (e) => {
    const asked = e.data && e.data.vorlan;
    if (typeof asked !== 'string' || e.source !== window.parent) return;
    if (asked === 'play') api.play();
    else if (asked === 'pause') api.pause();
    else if (asked === 'seek' && typeof e.data.seconds === 'number') api.seek(e.data.seconds);
    if (asked === 'state' || asked === 'seek') e.source.postMessage({ vorlan: 'state', state: state() }, '*');
  });

  createVorlan().then((module) => {
    window.vorlanTubeGlsl = module.UTF8ToString(module._vorlan_crt_glsl());  // the tube the window draws, for crt_gl.js
    vorlan = module;
    status.loaded = true;
    document.getElementById('version').textContent = vorlan.UTF8ToString(vorlan._vorlan_version());
    // The first picture under the start card.
    if (create(0) && makeFrame(true)) { showDue(true); draw(); }
    layChapters();  // the chapters of the program chosen, under the start card too
    status.frame = -1;
    shownScene = -1;
    create();
    if (query.has('autostart') || wantStart) start();
  }, (e) => cannotRun('The show could not be loaded: ' + e));
})();
