// SPDX-License-Identifier: MIT
// The page's presenter: the show's frames on a canvas, its sound through an
// AudioWorklet, keys and taps into its keyboard buffer; the audio clock paces it.
// ?program=vorlan-alt picks the program, ?start=S8 the scene it starts at (the
// show before it runs unseen, then every frame is the whole show's); ?trace runs
// the show as fast as the page can and keeps the trace (window.vorlanTrace);
// ?fast plays without pacing (tests); ?mute plays without sound; ?webgl draws
// the sharp look with WebGL even where it is rendered in software (tests). The
// trace's events so far can be downloaded at any moment.
'use strict';
(function () {
  const rate = 48000;                  // the show's samples per second
  const frameSamples = rate * 19912 / 1193182;
  const leadSeconds = 0.06;            // sound queued ahead of what is heard
  const query = new URLSearchParams(location.search);
  const $ = (id) => document.getElementById(id);
  // The sharp look: WebGL on a GPU scaling whole blocks (crt_gl.js), else a 2D
  // canvas of the picture's own size that the browser scales (index.html):
  // WebGL rendered in software costs far more than the browser's own scaling.
  const canvas = $('screen');
  const sharpGl = window.vorlanSharpGl ? window.vorlanSharpGl(canvas, query.has('webgl')) : null;
  const context2d = sharpGl ? null : canvas.getContext('2d', { alpha: false });
  // The picture where the module paints it, viewed in place: made once, and
  // again only when the module's memory grows (its old buffer is then detached).
  let rgba = null, picture = null;
  const status = { scene: -1, frame: -1, firstNumber: -1, played: 0, posted: 0, ended: false, started: false, errors: [], firstFrame: {},
    drawing: sharpGl ? 'webgl' : '2d' };  // how the sharp look draws
  window.vorlanStatus = status;
  let vorlan = null, audio = null, worklet = null, gain = null;
  let paused = false, hiddenPause = false, program = query.get('program') === 'vorlan-alt' ? 'vorlan-alt' : 'vorlan';
  let wallStart = 0, heardAt = 0, heardReportedAt = 0, traceUrl = null, run = 0, pictureStale = false, shownBorder = -1, ticking = false;

  function say(text) { $('message').textContent = text; }
  // The show cannot run: the card says why in place of its choices.
  function cannotRun(text) {
    $('card-message').textContent = text;
    $('card').classList.add('failed');
    $('card').style.display = '';
    $('controls').hidden = true;  // nothing there would work
  }
  if (typeof WebAssembly !== 'object') { cannotRun('This browser has no WebAssembly: the show cannot run here.'); return; }
  $('program').value = program;
  for (let scene = 0; scene < 20; ++scene) $('first-scene').add(new Option('S' + scene, scene));
  const asked = /^[Ss]?(\d{1,2})$/.exec(query.get('start') || '');
  let firstScene = asked && Number(asked[1]) < 20 ? Number(asked[1]) : 0;
  $('first-scene').value = firstScene;

  function create(scene = firstScene) {
    if (!vorlan._vorlan_create(program === 'vorlan' ? 0 : 1, 1, scene)) {
      say('The show cannot start: ' + vorlan.UTF8ToString(vorlan._vorlan_message()));
      return false;
    }
    status.ended = false; status.played = status.posted = 0; heardAt = 0; status.firstFrame = {}; status.firstNumber = -1;
    if (traceUrl) { URL.revokeObjectURL(traceUrl); traceUrl = null; }
    $('trace').removeAttribute('href');
    return true;
  }

  function nextFrame(paint) {
    vorlan._vorlan_next_frame(paint ? 1 : 0);
    if (!vorlan._vorlan_has_frame()) {
      if (!vorlan._vorlan_passing()) finish();  // otherwise still on the way to the first scene
      return false;
    }
    status.frame = vorlan._vorlan_frame_value(0);
    status.scene = vorlan._vorlan_frame_value(1);
    if (status.firstNumber < 0) {  // frames keep the whole show's numbers: the pace counts from the first one
      status.firstNumber = status.frame;
      if (!audio) wallStart = performance.now();  // the unseen run before a later scene took no show time here
    }
    if (vorlan._vorlan_frame_value(5)) pictureStale = true;
    if (!(status.scene in status.firstFrame)) status.firstFrame[status.scene] = status.frame;
    return true;
  }

  // Frames handed over since the start (or the restart).
  function framesDone() { return status.frame < 0 || status.firstNumber < 0 ? 0 : status.frame - status.firstNumber + 1; }

  function draw() {
    if (!pictureStale) return;  // the canvas shows this picture already
    pictureStale = false;
    if (status.startedAt !== undefined && status.firstPictureMs === undefined) status.firstPictureMs = performance.now() - status.startedAt;
    showPicture();
    // A new border colour only: setting one restyles and repaints the whole page
    // (and the style reads back as rgb(), never as the hex written).
    const border = vorlan._vorlan_frame_value(3);
    if (border !== shownBorder) {
      shownBorder = border;
      $('stage').style.background = document.body.style.background = '#' + border.toString(16).padStart(6, '0');
    }
  }

  // The module's picture on the shown canvas: the tube (--look crt) or the sharp one.
  function showPicture() {
    if (!rgba || rgba.buffer !== vorlan.HEAPU8.buffer) {
      const at = vorlan._vorlan_rgba(), bytes = 320 * 200 * 4;
      rgba = new Uint8Array(vorlan.HEAPU8.buffer, at, bytes);
      if (context2d) picture = new ImageData(new Uint8ClampedArray(vorlan.HEAPU8.buffer, at, bytes), 320, 200);
    }
    if (window.vorlanCrt && window.vorlanCrt.draw(rgba)) return;
    if (sharpGl) sharpGl.draw(rgba);
    else context2d.putImageData(picture, 0, 0);
  }

  function finish() {
    if (status.ended) return;
    status.ended = true;
    const kept = vorlan._vorlan_finish();
    const message = vorlan.UTF8ToString(vorlan._vorlan_message());
    if (message) say(message);
    if (kept) {
      const bytes = vorlan.FS.readFile('/show.jsonl');
      window.vorlanTrace = new TextDecoder().decode(bytes);
      traceUrl = URL.createObjectURL(new Blob([bytes], { type: 'application/jsonl' }));
      $('trace').href = traceUrl;
    }
    $('status').textContent = 'The end.';
  }

  // The sound of a frame at the context's rate (linear steps between the show's samples when it differs).
  let phase = 0, previous = 0;
  function post(samples) {
    const volume = 1 / 32768;
    let out;
    if (audio.sampleRate === rate) {
      out = new Float32Array(samples.length);
      for (let i = 0; i < samples.length; ++i) out[i] = samples[i] * volume;
    } else {
      const step = rate / audio.sampleRate, n = Math.floor((samples.length - phase) / step) + 1;
      out = new Float32Array(Math.max(0, n));
      let k = 0;
      for (; phase < samples.length && k < out.length; phase += step, ++k) {
        const i = Math.floor(phase), f = phase - i;
        const a = i === 0 ? previous : samples[i - 1], b = samples[i];
        out[k] = (a + (b - a) * f) * volume;
      }
      out = out.subarray(0, k);
      phase -= samples.length; previous = samples[samples.length - 1];
    }
    status.posted += out.length;  // before the transfer empties it
    worklet.port.postMessage(out, [out.buffer]);
  }

  // Show time heard so far, in seconds: the worklet's count of played samples,
  // carried forward by the context's clock between its reports.
  function heardSeconds() {
    if (!audio) return (performance.now() - wallStart) / 1000;
    const since = Math.min(audio.currentTime - heardReportedAt, 0.05);
    return heardAt / audio.sampleRate + Math.max(0, since);
  }

  // One loop of animation frames while the show plays: paused or ended, none
  // (each frame asked for costs the browser a rendering pass).
  function schedule() {
    if (ticking || paused || status.ended) return;
    ticking = true;
    requestAnimationFrame(tick);
  }

  function tick() {
    ticking = false;
    if (!status.ended && !paused) {
      if (query.has('fast')) {
        const until = performance.now() + 8;
        let last = false;
        while (performance.now() < until && ((last = nextFrame(true)) || vorlan._vorlan_passing())) {}
        if (status.frame >= 0) draw();
      } else {
        const due = heardSeconds() + leadSeconds, passUntil = performance.now() + 50;
        let shown = false;
        while (!status.ended && framesDone() * frameSamples / rate < due) {
          if (!nextFrame(true)) {
            if (vorlan._vorlan_passing() && performance.now() < passUntil) continue;  // on the way to the first scene
            break;
          }
          if (audio) {
            const pointer = vorlan._vorlan_audio(), count = vorlan._vorlan_audio_count();
            post(vorlan.HEAP16.subarray(pointer >> 1, (pointer >> 1) + count));
          }
          shown = true;
        }
        if (shown) draw();
      }
      const text = status.ended ? 'The end.' : status.firstNumber < 0 ? 'Going to S' + firstScene + '\u2026' : 'S' + status.scene;
      if ($('status').textContent !== text) $('status').textContent = text;  // a change only: each one costs a layout
    }
    schedule();
  }

  async function openAudio() {
    if (query.has('mute') || query.has('fast')) return;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context || !window.AudioWorkletNode) { say('This browser has no Web Audio worklets: playing without sound.'); return; }
    try {
      try { audio = new Context({ sampleRate: rate, latencyHint: 'interactive' }); } catch (e) { audio = new Context(); }
      await audio.audioWorklet.addModule('worklet.js');
      worklet = new AudioWorkletNode(audio, 'vorlan-speaker', { numberOfInputs: 0, outputChannelCount: [1] });
      gain = new GainNode(audio, { gain: Number($('volume').value) / 100 });  // the percent of the program's --volume
      worklet.connect(gain).connect(audio.destination);
      worklet.port.onmessage = (event) => {
        if (event.data[0] !== run) return;  // a count from before a restart
        heardAt = event.data[1]; heardReportedAt = audio.currentTime; status.played = event.data[1];
      };
      await audio.resume();
    } catch (e) {
      audio = null;
      say('No audio output (' + e.message + '): playing without sound.');
    }
  }

  async function start() {
    if (status.started || !vorlan) return;
    status.started = true;
    status.startedAt = performance.now();
    $('card').style.display = 'none';
    program = $('program').value;
    firstScene = Number($('first-scene').value);
    await openAudio();
    if (!create()) return;
    wallStart = performance.now();
    $('pause').disabled = $('restart').disabled = false;
    if (query.has('trace')) return runFast();
    schedule();
  }

  // The whole show as fast as the page can, in slices that let the page breathe.
  function runFast() {
    const until = performance.now() + 50;
    while (performance.now() < until) if (!nextFrame(false) && status.ended) return;
    setTimeout(runFast, 0);
  }

  function setPaused(on) {
    paused = on;
    $('pause').textContent = on ? 'Play' : 'Pause';
    if (on && !status.ended) $('status').textContent = (status.scene >= 0 ? 'S' + status.scene + ', paused' : 'Paused');  // playing again, the next tick writes the scene
    if (audio) on ? audio.suspend() : audio.resume();
    if (!on && !audio) wallStart = performance.now() - framesDone() * frameSamples / rate * 1000;
    if (!on && !query.has('trace')) schedule();
  }

  // Keys the browser or the page itself uses are not the show's.
  function hostKey(e) {
    if (['Shift', 'Control', 'Alt', 'Meta', 'CapsLock', 'NumLock', 'ScrollLock', 'AltGraph', 'F11', 'Tab'].includes(e.key)) return true;
    return e.ctrlKey || e.metaKey || (e.altKey && e.key === 'Enter');
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else $('stage').requestFullscreen().catch((e) => say('Fullscreen refused: ' + e.message));
  }

  window.addEventListener('keydown', (e) => {
    if (e.altKey && e.key === 'Enter') { toggleFullscreen(); e.preventDefault(); return; }
    if (!status.started) {  // the starting key is not the show's; the card's choices keep their own keys
      if (!hostKey(e) && !(e.target instanceof HTMLSelectElement)) { start(); e.preventDefault(); }
      return;
    }
    if (e.target instanceof HTMLInputElement || e.target instanceof HTMLSelectElement || e.target instanceof HTMLButtonElement) return;
    if (hostKey(e) || paused || status.ended) return;
    vorlan._vorlan_press_key();  // held keys repeat: the browser's own typematic
    e.preventDefault();
  });
  canvas.addEventListener('pointerdown', () => { if (status.started && !paused && !status.ended) vorlan._vorlan_press_key(); });
  $('card').addEventListener('click', start);
  $('program').addEventListener('click', (e) => e.stopPropagation());
  $('first-scene').addEventListener('click', (e) => e.stopPropagation());
  $('pause').addEventListener('click', () => setPaused(!paused));
  $('fullscreen').addEventListener('click', toggleFullscreen);
  // Another look shows the picture on its own canvas (crt_gl.js has switched them).
  if ($('look')) $('look').addEventListener('change', () => { if (rgba) showPicture(); });
  $('volume').addEventListener('input', () => {
    $('volume-shown').textContent = $('volume').value + ' %';
    if (gain) gain.gain.value = Number($('volume').value) / 100;
  });
  $('restart').addEventListener('click', () => {
    const wasEnded = status.ended;
    if (create()) {
      if (worklet) worklet.port.postMessage(++run);
      heardAt = 0; heardReportedAt = audio ? audio.currentTime : 0; wallStart = performance.now(); status.frame = -1;
      phase = 0; previous = 0;
      if (paused) setPaused(false);
      schedule();
    }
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
  // A background tab pauses, as a video would.
  document.addEventListener('visibilitychange', () => {
    if (!status.started || status.ended) return;
    if (document.hidden && !paused) { hiddenPause = true; setPaused(true); }
    else if (!document.hidden && hiddenPause) { hiddenPause = false; setPaused(false); }
  });
  // The frame on the canvas now, for tests: its number, picture digest and RGBA pixels.
  window.vorlanFrame = () => {
    const rgba = vorlan._vorlan_rgba();
    return { number: status.frame, digest: vorlan.UTF8ToString(vorlan._vorlan_digest()),
      rgba: vorlan.HEAPU8.slice(rgba, rgba + 320 * 200 * 4) };
  };
  window.addEventListener('error', (e) => status.errors.push(String(e.message)));

  createVorlan().then((module) => {
    vorlan = module;
    status.loaded = true;
    document.getElementById('version').textContent = vorlan.UTF8ToString(vorlan._vorlan_version());
    // The first picture under the start card.
    if (create(0) && nextFrame(true)) draw();
    status.frame = -1;
    create();
    if (query.has('autostart')) start();
  }, (e) => cannotRun('The show could not be loaded: ' + e));
})();
