// SPDX-License-Identifier: MIT
// The host wrapper: the module's named exports as plain calls, its texts as
// strings, and the numbers the page shares with the show, read once. The
// rules (keys, seeks, moments, the player's state and texts) are the module's;
// the other parts of the page call them through here and keep none of their own.
'use strict';
(function () {
  // The page's one state, shared by its parts (clock.js, controls.js, embed.js, page.js).
  const page = window.vorlanPage = { state: null, host: null };

  page.wrapHost = function (m) {
    const text = (pointer) => m.UTF8ToString(pointer);
    const input = (which, value) => m.stringToUTF8(String(value), m._vorlan_input(which), m._vorlan_input_room());
    const numbers = {
      frameClocks: m._vorlan_frame_clocks(), timerHz: m._vorlan_timer_hz(), audioRate: m._vorlan_audio_rate(),
      keptPictures: m._vorlan_kept_pictures(), keyboardBufferKeys: m._vorlan_keyboard_buffer_keys(), scenes: m._vorlan_scene_count(),
      looks: Array.from({ length: m._vorlan_look_count() }, (_, i) => text(m._vorlan_look_name(i))),
    };
    const actionNames = [];
    for (let i = 0; text(m._vorlan_action_name(i)); ++i) actionNames.push(text(m._vorlan_action_name(i)));
    return {
      module: m, numbers, actionNames,
      version: () => text(m._vorlan_version()),
      message: () => text(m._vorlan_message()),
      tubeGlsl: () => text(m._vorlan_crt_glsl()),
      // the run
      create: (program, scene) => m._vorlan_create(program, 1, scene) === 1,
      start: () => m._vorlan_start() === 1,
      restart: () => m._vorlan_restart() === 1,
      nextFrame: (keep) => { m._vorlan_next_frame(keep ? 1 : 0); return m._vorlan_has_frame() === 1; },
      passing: () => m._vorlan_passing() === 1,
      finish: () => m._vorlan_finish() === 1,
      indexAhead: (ms) => { m._vorlan_index_ahead(ms); return m._vorlan_indexing() === 1; },
      indexFrontier: () => m._vorlan_index_frontier(),
      // The release's index (carried.js): a checkpoint's bytes offered to the run, 1 when taken.
      takeCheckpoint: (bytes) => {
        const at = m._malloc(bytes.length);
        if (!at) return 0;
        m.HEAPU8.set(bytes, at);
        const taken = m._vorlan_take_checkpoint(at, bytes.length);
        m._free(at);
        return taken;
      },
      tryCheckpoint: (frame) => m._vorlan_try_checkpoint(frame),
      frame: () => ({ number: m._vorlan_frame_number(), scene: m._vorlan_frame_scene(), last: m._vorlan_frame_last() === 1,
        border: m._vorlan_frame_border(), changed: m._vorlan_frame_changed() === 1, waiting: m._vorlan_frame_keys_waiting(),
        reads: m._vorlan_frame_reads_keys() === 1, caption: m._vorlan_caption() }),  // the caption's address names its text
      nextFrameNumber: () => m._vorlan_next_frame_number(),
      caption: (address) => text(address),
      showFrame: (number) => m._vorlan_show_frame(number),
      rgbaAddress: () => m._vorlan_rgba(),
      digest: () => text(m._vorlan_digest()),
      keptDigest: (number) => text(m._vorlan_kept_digest(number)),
      audio: () => { const at = m._vorlan_audio(); return m.HEAP16.subarray(at >> 1, (at >> 1) + m._vorlan_audio_count()); },
      traceSoFar: () => text(m._vorlan_trace_so_far()),
      readFile: (name) => m.FS.readFile(name),
      // the controls
      action: (key, code, modifiers, onScrubber) => {
        input(0, key); input(1, code);
        return actionNames[m._vorlan_control_action(modifiers, onScrubber ? 1 : 0)];
      },
      volumeAfterStep: (percent, direction) => m._vorlan_volume_after_step(percent, direction),
      isShowKey: (key, code, modifiers) => { input(0, key); input(1, code); return m._vorlan_is_show_key(modifiers, 0) === 1; },
      controlRows: () => Array.from({ length: m._vorlan_control_count() }, (_, i) => ({
        keys: text(m._vorlan_control_keys(i)).trim(), about: text(m._vorlan_control_about(i)), inPage: m._vorlan_control_in_page(i) === 1 })),
      // the player
      play: () => m._vorlan_player_play() === 1,
      pause: (hidden = false) => m._vorlan_player_pause(hidden ? 1 : 0) === 1,
      frameShown: (number, scene, last) => m._vorlan_player_frame_shown(number, scene, last ? 1 : 0),
      stateName: () => text(m._vorlan_player_state_name()),
      paused: () => m._vorlan_player_paused() === 1,
      running: () => m._vorlan_player_running() === 1,
      card: () => ['none', 'paused', 'going'][m._vorlan_player_card()],
      position: () => m._vorlan_player_position(),
      scene: () => m._vorlan_player_scene(),
      statusText: () => text(m._vorlan_player_status_text()),
      timeText: () => text(m._vorlan_player_time_text()),
      takeEvent: () => {
        const kind = m._vorlan_take_event();
        if (kind < 0) return null;
        return { type: text(m._vorlan_event_name(kind)), from: m._vorlan_event_from(), to: m._vorlan_event_to(), scene: m._vorlan_event_scene() };
      },
      // moments and seeks
      momentText: (frame) => text(m._vorlan_moment_text(frame)),
      momentSecondsText: (frame) => text(m._vorlan_moment_seconds_text(frame)),
      frameSeconds: (frame) => m._vorlan_frame_seconds(frame),
      // The moment named (?t=, seek('S8')): true when it is one, else the refusal in message().
      parseMoment: (value, label) => { input(0, value); input(1, label); return m._vorlan_parse_moment() === 1; },
      momentLabel: () => text(m._vorlan_moment_label()),
      momentFrame: () => m._vorlan_moment_frame(),
      refusal: (label, value, allowed) => {
        input(0, value); input(1, label); m.stringToUTF8(allowed, m._vorlan_allowed_input(), 256);
        return text(m._vorlan_refusal());
      },
      seekAction: (name) => m._vorlan_seek_action(actionNames.indexOf(name)) === 1,
      seekFrame: (frame) => m._vorlan_seek_frame(frame) === 1,
      seekMoment: () => m._vorlan_seek_moment() === 1,
      seekSeconds: (seconds) => m._vorlan_seek_seconds(seconds) === 1,
      frameAtShare: (share) => m._vorlan_frame_at_share(share),
      chapterFrame: (scene) => m._vorlan_chapter_frame(scene),
      lastFrame: () => m._vorlan_last_frame(),
      pressShowKey: () => m._vorlan_press_show_key(),
      remakeAfterShown: () => m._vorlan_remake_after_shown() === 1,
    };
  };
})();
