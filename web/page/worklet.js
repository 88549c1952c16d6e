// SPDX-License-Identifier: MIT
// The speaker's sound at the context's rate: the page posts each frame's samples
// (Float32Array); this plays them in order and reports how many it has played,
// the clock that paces the show. An empty queue plays silence and does not count.
// A restart clears the queue and starts a new count, tagged so that the page
// ignores reports of the count before.
class VorlanSpeaker extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];
    this.head = 0;     // position in queue[0]
    this.played = 0;   // samples played since the start
    this.blocks = 0;
    this.run = 0;
    this.port.onmessage = (event) => {
      if (typeof event.data === 'number') { this.queue = []; this.head = 0; this.played = 0; this.run = event.data; return; }
      this.queue.push(event.data);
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
    // every 8 blocks (21 ms at 48 kHz): the page carries the count forward by the context's clock between reports
    if (++this.blocks % 8 === 0) this.port.postMessage([this.run, this.played]);
    return true;
  }
}
registerProcessor('vorlan-speaker', VorlanSpeaker);
