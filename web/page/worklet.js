// SPDX-License-Identifier: MIT
// The speaker's sound at the context's rate: the page posts each frame's samples
// (Float32Array); this plays them in order and reports how many it has played,
// the clock that paces the show, and how many it had to play as silence since
// the first came (the page was held back). Each report also asks the page for
// more, so the sound is fed from the audio clock even when the page's animation
// frames are held back. A restart or a seek clears the queue and starts a new
// count, tagged so that the page ignores reports of the count before.
class VorlanSpeaker extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];
    this.head = 0;     // position in queue[0]
    this.played = 0;   // samples played since the start
    this.starved = 0;  // samples of silence played for want of any since the first came
    this.fed = false;
    this.blocks = 0;
    this.run = 0;
    this.port.onmessage = (event) => {
      if (typeof event.data === 'number') {
        this.queue = []; this.head = 0; this.played = 0; this.starved = 0; this.fed = false; this.run = event.data;
        return;
      }
      this.queue.push(event.data);
      this.fed = true;
    };
  }
  process(inputs, outputs) {
    const out = outputs[0][0];
    let at = 0;
    while (at < out.length && this.queue.length) {
      const chunk = this.queue[0];
      const n = Math.min(out.length - at, chunk.length - this.head);
      out.set(chunk.subarray(this.head, this.head + n), at);
      at += n; this.head += n; this.played += n;
      if (this.head === chunk.length) { this.queue.shift(); this.head = 0; }
    }
    out.fill(0, at);
    if (this.fed) this.starved += out.length - at;
    // every 16 blocks (43 ms at 48 kHz): the page carries the count forward by the context's clock between reports
    if (++this.blocks % 16 === 0) this.port.postMessage([this.run, this.played, this.starved]);
    return true;
  }
}
registerProcessor('vorlan-speaker', VorlanSpeaker);
