// SPDX-License-Identifier: MIT
// The clock: frames made ahead of the sound heard (their sound must be queued
// before it is heard), each shown when its sound is heard, the audio clock
// pacing it all (the wall clock where there is no sound, or the browser holds
// it back). Picture, captions, events and the player's state follow the sound,
// not the making. While paused or ended the module works ahead for later seeks,
// within a share of one core, and stops when its index is complete.
'use strict';
(function () {
  const page = window.vorlanPage;
  const leadSeconds = 0.25;      // sound queued ahead of what is heard: a held-back page still has some
  const batchSeconds = 0.07;     // frames made (and their sound posted) at a time: about four
  const reportSeconds = 0.05;    // the worklet's reports of what it has played: 16 blocks (43 ms at 48 kHz), and a margin
  const seekSliceMs = 30;        // unseen run per animation frame while going to a moment
  // Working ahead while paused or ended: a slice, then the page's turn for
  // four times as long: under a quarter of a core with the browser's own share. A slice must
  // reach well past the module's next checkpoint, or it makes no headway.
  const indexSliceMs = 12, indexGapMs = 48;
  const vsyncSeconds = 1 / 60;
  const clock = page.clock = {};

  let made = [], madeFirst = 0, madeCount = 0;
  let ticking = false, waking = 0, idling = false;
  let phase = 0, previous = 0, gathered = new Float32Array(48000), gatheredCount = 0;

  const s = () => page.state;
  const host = () => page.host;
  // Seconds of show time from the first frame of this count to frame `number`'s start.
  const since = (number) => (number - s().firstNumber) * host().numbers.frameClocks / host().numbers.timerHz;

  clock.init = function () {
    s().heardSeconds = clock.heardSeconds;  // for tests: the clock the pictures follow
    s().outputDelay = clock.outputDelay;
    made = Array.from({ length: host().numbers.keptPictures }, () => ({}));
    gathered = new Float32Array(host().numbers.audioRate);
  };
  clock.forgetMade = function () { madeFirst = madeCount = 0; };
  clock.madeCount = () => madeCount;

  // Sound only where the context runs: else the wall clock paces the show.
  const sounding = () => s().audio && s().audio.state === 'running' && s().sound === 'on';

  // Show time heard so far, in seconds: the worklet's count of played samples,
  // carried forward by the context's clock between its reports.
  clock.heardSeconds = function () {
    const st = s();
    if (!sounding()) return st.wallHeld !== null ? st.wallHeld : (performance.now() - st.wallStart) / 1000;
    const carried = Math.min(st.audio.currentTime - st.heardReportedAt, 2 * reportSeconds);
    return st.heardAt / st.audio.sampleRate + Math.max(0, carried);
  };
  // From the worklet's count to the ear: the context's own delay and the output device's.
  clock.outputDelay = () => (sounding() ? (s().audio.baseLatency || 0) + (s().audio.outputLatency || 0) : 0);

  // A new count of what is heard: after a start, a seek, or frames made again.
  clock.restart = function () {
    const st = s();
    if (st.worklet) st.worklet.port.postMessage(++st.run);
    st.heardAt = 0; st.heardReportedAt = st.audio ? st.audio.currentTime : 0;
    st.wallStart = performance.now(); st.wallHeld = host().paused() ? 0 : null;
    st.played = st.posted = st.starved = 0; st.starvedNoted = 0;
    st.firstNumber = -1;
    phase = 0; previous = 0; gatheredCount = 0;
  };
  // The wall clock stands still with the show.
  clock.hold = function (on) {
    const st = s();
    if (on && st.wallHeld === null) st.wallHeld = (performance.now() - st.wallStart) / 1000;
    else if (!on && st.wallHeld !== null) { st.wallStart = performance.now() - st.wallHeld * 1000; st.wallHeld = null; }
  };

  // The frames made past the one shown are dropped with their sound, and made
  // again from the next one: a key for the show counts from the frame shown.
  clock.dropAhead = function () {
    clock.forgetMade();
    clock.restart();
  };

  // ── sound ──
  // The frames' sound at the context's rate (linear steps between the show's
  // samples when it differs), gathered and handed to the worklet a batch of
  // frames at a time: each message wakes the audio thread.
  function gather(samples) {
    const st = s(), rate = host().numbers.audioRate, volume = 1 / 32768;
    const room = Math.ceil((samples.length + 1) * Math.max(1, st.audio.sampleRate / rate)) + 1;
    if (gatheredCount + room > gathered.length) {  // more than a second gathered: only a page held back for long
      const more = new Float32Array(2 * (gatheredCount + room));
      more.set(gathered.subarray(0, gatheredCount));
      gathered = more;
    }
    if (st.audio.sampleRate === rate) {
      for (let i = 0; i < samples.length; ++i) gathered[gatheredCount++] = samples[i] * volume;
    } else {
      const step = rate / st.audio.sampleRate;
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
    s().posted += gatheredCount;
    gatheredCount = 0;
    s().worklet.port.postMessage(out, [out.buffer]);
  }

  // ── frames made ahead, shown when heard ──
  // The module's next frame, its sound queued; false when none came (the end, or
  // still on the way to a frame: host.passing). keep: its picture too.
  function makeFrame(keep) {
    const h = host(), st = s();
    if (!h.nextFrame(keep)) {
      if (!h.passing()) page.runEnded();
      return false;
    }
    if (madeCount === made.length) passFrame();  // only when made faster than shown: the oldest is due anyway
    const frame = Object.assign(made[(madeFirst + madeCount++) % made.length], h.frame());
    frame.keys = st.keysSent;
    st.keysSent = 0;
    st.made = frame.number;
    if (st.firstNumber < 0) {  // frames keep the whole show's numbers: the pace counts from the first one
      st.firstNumber = frame.number;
      if (!sounding()) { st.wallStart = performance.now(); if (st.wallHeld !== null) st.wallHeld = 0; }
    }
    if (sounding()) gather(h.audio());
    return true;
  }
  clock.makeFrame = makeFrame;

  // The oldest frame made becomes the one shown.
  function passFrame() {
    const frame = made[madeFirst];
    madeFirst = (madeFirst + 1) % made.length;
    --madeCount;
    page.frameShown(frame);
  }

  // The frames whose sound is heard by now are shown (all of them: `all`); the
  // newest one's picture is painted. The first frame after a start or a seek
  // is due at once, its sound or not.
  function showDue(all = false) {
    const st = s();
    const heard = all ? Infinity : Math.max(0, clock.heardSeconds() - clock.outputDelay());
    let passed = false;
    while (madeCount && (!st.firstShown || since(made[madeFirst].number) <= heard)) {
      st.firstShown = true;
      passFrame();
      passed = true;
    }
    if (passed && host().showFrame(st.frame) === 1) st.pictureStale = true;
    if (st.runEnded && !madeCount) page.runShownToEnd();
  }
  clock.showDue = showDue;

  // Frames until the sound queued reaches the lead; called on each animation
  // frame and on each of the worklet's reports, so that a page whose animation
  // frames are held back still keeps its sound fed from the audio clock.
  function feed() {
    const st = s();
    if (!host().running() || st.runEnded || st.mode !== 'paced') return;
    const rate = host().numbers.audioRate, frameSeconds = host().numbers.frameClocks / host().numbers.timerHz;
    const queued = () => (st.made < 0 || st.firstNumber < 0 ? 0 : (st.made - st.firstNumber + 1) * frameSeconds);
    const heard = clock.heardSeconds();
    if (st.firstShown && queued() >= heard + leadSeconds - batchSeconds) return;
    const due = heard + leadSeconds, until = performance.now() + 50;
    while (!st.runEnded && queued() < due) {
      if (makeFrame(true)) continue;
      if (!host().passing() || performance.now() >= until) break;  // on the way to a frame: a slice
    }
    if (sounding()) postSound();
  }

  // The unseen run for a slice of time, while the player goes to a moment.
  function stepSeek(ms) {
    const st = s(), until = performance.now() + ms;
    while (performance.now() < until) {
      if (makeFrame(true)) { if (sounding()) postSound(); showDue(); return; }
      if (st.runEnded) return;
    }
  }

  // One loop of animation frames while the show plays or goes somewhere: paused
  // or ended, none (each frame asked for costs the browser a rendering pass).
  clock.schedule = function () {
    const st = s();
    clock.idle();
    if (ticking || !st.started || !host().running()) return;
    clearTimeout(waking);
    waking = 0;
    const wait = st.firstShown ? pictureIn() : 0;
    if (wait === Infinity) return;  // the worklet's next report looks again
    if (wait > vsyncSeconds) { waking = setTimeout(clock.schedule, 1000 * (wait - vsyncSeconds)); return; }
    ticking = true;
    requestAnimationFrame(tick);
  };

  function tick() {
    ticking = false;
    const st = s();
    if (!host().running()) return;
    if (!st.firstShown) {
      if (!st.chapterWait) stepSeek(seekSliceMs);  // else the seek's chapter of the release's index is on its way (page.js)
    } else if (st.mode === 'fast') {
      const until = performance.now() + 8;
      while (performance.now() < until && host().running() && (makeFrame(true) || host().passing())) {}
      showDue(true);
    } else {
      feed();
      showDue();
    }
    page.draw();
    page.refresh();
    clock.schedule();
  }

  // Between animation frames, on each of the worklet's reports: frames made and
  // shown as their sound is heard, and an animation frame asked for only when a
  // new picture is due. A still picture asks for none.
  clock.pump = function () {
    const st = s();
    if (!st.started || !host().running() || !st.firstShown || st.mode !== 'paced') return;
    feed();
    showDue();
    page.refresh();
    clock.schedule();
  };

  // Seconds until an animation frame has work: a new picture to draw (0 when
  // one waits), one due before the worklet's next report; Infinity when none
  // is. A run paced by the wall clock is paced by animation frames: 0.
  function pictureIn() {
    const st = s();
    if (!sounding() || st.pictureStale || st.mode !== 'paced') return 0;
    const heard = clock.heardSeconds() - clock.outputDelay();
    for (let i = 0; i < madeCount; ++i) {
      const frame = made[(madeFirst + i) % made.length];
      if (!frame.changed) continue;
      const wait = since(frame.number) - heard;
      return wait <= reportSeconds ? Math.max(0, wait) : Infinity;
    }
    return Infinity;
  }

  // Paused or ended, the module works ahead for later seeks, a slice at a time
  // with the page's turn between; it stops when its index is complete. Every
  // slice goes on where the one before stopped, however short it is.
  clock.wantIndex = function () { s().indexing = true; };  // after a start or a seek: the index may have more to make
  clock.idle = function () {
    const st = s();
    if (idling || !st.indexing || st.mode !== 'paced' || host().running() || !st.started) return;
    idling = true;
    setTimeout(() => {
      idling = false;
      if (host().running()) return;
      st.indexing = host().indexAhead(indexSliceMs);
      clock.idle();
    }, indexGapMs);
  };

  // The whole show as fast as the page can, in slices that let the page breathe.
  clock.runFast = function () {
    const st = s(), until = performance.now() + 50;
    while (performance.now() < until && !st.runEnded) makeFrame(false);
    showDue(true);
    if (!st.runEnded || madeCount) setTimeout(clock.runFast, 0);
  };

  // The worklet: the show's sound, and the count of it heard that paces the show.
  clock.openAudio = async function () {
    const st = s();
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context || !window.AudioWorkletNode) { page.say('This browser has no Web Audio worklets: playing without sound.'); return; }
    try {
      try { st.audio = new Context({ sampleRate: host().numbers.audioRate, latencyHint: 'interactive' }); } catch (e) { st.audio = new Context(); }
      await st.audio.audioWorklet.addModule('worklet.js');
      st.worklet = new AudioWorkletNode(st.audio, 'vorlan-speaker', { numberOfInputs: 0, outputChannelCount: [1] });
      st.gain = new GainNode(st.audio, { gain: 0 });
      page.applyVolume();
      st.worklet.connect(st.gain).connect(st.audio.destination);
      st.worklet.port.onmessage = (event) => {
        if (event.data[0] !== st.run) return;  // a count from before a restart or a seek
        st.heardAt = event.data[1]; st.heardReportedAt = st.audio.currentTime; st.played = event.data[1]; st.starved = event.data[2];
        clock.pump();
      };
      // Started without a click (autoplay, an embedding page's play): the browser
      // may hold the sound back until one. The show plays on the wall clock meanwhile.
      await Promise.race([st.audio.resume(), new Promise((resolve) => setTimeout(resolve, 300))]);
      st.sound = st.audio.state === 'running' ? 'on' : 'held';
    } catch (e) {
      st.audio = null;
      page.say('No audio output (' + e.message + '): playing without sound.');
    }
  };

  // The sound let out (a click, a key): from the frame shown on, the show is
  // paced by it, the frames after it made again with their sound. The show
  // stays where it is.
  clock.letSoundOut = async function () {
    const st = s();
    if (!st.audio || st.sound !== 'held') return;
    await st.audio.resume();
    if (st.audio.state !== 'running' || st.sound !== 'held') return;
    st.sound = 'on';
    if (host().paused()) st.audio.suspend();
    if (host().remakeAfterShown() || st.firstShown) clock.dropAhead();
    page.say('');
    clock.schedule();
  };
})();
