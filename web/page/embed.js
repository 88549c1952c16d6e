// SPDX-License-Identifier: MIT
// The embedding API, as a <video> element has it: window.vorlan with play(),
// pause(), seek(moment) and state(), and the events play, pause, seek, scene,
// ended (and frame, when listened for) with the state as detail. In a frame of
// another page, postMessage({vorlan: 'play' | 'pause' | 'seek' | 'state',
// moment}) does the same (seek takes `seconds` too); the events come back as
// {vorlan: type, state}, and a message the page cannot follow as
// {vorlan: 'error', error: what is wrong}. A moment is show time in seconds or
// one by name (S8, 2:23.25, f8391); a bad one is refused with the reason.
'use strict';
(function () {
  const page = window.vorlanPage;
  const embed = page.embed = {};
  const s = () => page.state;

  function state() {
    const st = s(), h = page.host;
    const frame = st.frame;
    return { program: st.program, frame, time: frame < 0 || !h ? 0 : h.frameSeconds(frame), scene: st.scene,
      digest: frame < 0 || !h ? '' : h.keptDigest(frame), state: h ? h.stateName() : 'loading',
      paused: !!h && h.paused() && h.stateName() !== 'ended', ended: !!h && h.stateName() === 'ended',
      seeking: !!h && h.stateName() === 'seeking', muted: st.muted,
      sound: st.sound };  // 'on', 'held' (the browser waits for a click or a key) or 'none'
  }

  // A moment asked for: undefined when it is taken, else what is wrong with it.
  function seek(moment) {
    if (typeof moment === 'number') {
      if (!Number.isFinite(moment) || moment < 0) return page.host.refusal('seek', String(moment), 'a show time in seconds, 0 or more');
      if (!s().started) return page.seekMoment(Math.min(moment, 1e6).toFixed(3), 'seek') ? undefined : page.host.message();
      page.seekSeconds(moment);
      return undefined;
    }
    if (typeof moment !== 'string') return `seek: ${typeof moment} is not a moment (a show time in seconds, or S8, 2:23.25, f8391)`;
    if (!page.seekMoment(moment, 'seek')) return page.host.message();
    return undefined;
  }

  const api = new EventTarget();
  api.play = () => page.play();
  api.pause = () => page.pause();
  api.seek = (moment) => {
    const wrong = page.host ? seek(moment) : 'seek: the show is still loading';
    if (wrong) throw new TypeError(wrong);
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
  embed.tell = function (type, extra = {}) {
    const detail = { ...state(), ...extra };
    api.dispatchEvent(new CustomEvent(type, { detail }));
    if (embedded) window.parent.postMessage({ vorlan: type, state: detail }, '*');
  };
  page.tellFrame = () => { if (frameListeners) api.dispatchEvent(new CustomEvent('frame', { detail: state() })); };

  embed.listen = function () {
    window.addEventListener('message', (e) => {
      if (e.source !== window.parent || !e.data || typeof e.data !== 'object' || !('vorlan' in e.data)) return;
      const reply = (message) => e.source.postMessage(message, '*');
      const asked = e.data.vorlan;
      let wrong;
      try {
        if (!page.host) wrong = 'the show is still loading';
        else if (asked === 'play') api.play();
        else if (asked === 'pause') api.pause();
        else if (asked === 'seek') wrong = seek('moment' in e.data ? e.data.moment : e.data.seconds);
        else if (asked !== 'state') wrong = page.host.refusal('vorlan', String(asked), 'play, pause, seek or state');
      } catch (error) {
        wrong = String(error && error.message || error);
      }
      if (wrong) reply({ vorlan: 'error', asked: typeof asked === 'string' ? asked.slice(0, 40) : typeof asked, error: wrong });
      else if (asked === 'state' || asked === 'seek') reply({ vorlan: 'state', state: state() });
    });
  };
})();
