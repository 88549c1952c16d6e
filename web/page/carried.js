// SPDX-License-Identifier: MIT
// The release's index: checkpoints the page's own module made at build time
// (web/release_index.mjs, under node), a file per chapter (scene), fetched when
// a seek wants one. Each checkpoint is the module's carried bytes
// (show_carry_checkpoint, show/run.h); the module takes one only where it holds
// in this run and tries it before resuming from it, so a file that does not fit
// this page (another build, the run's state elsewhere) makes seeks no slower
// than without it, and never wrong.
//
// A chapter's file, gzipped: for each checkpoint its byte count (u32, little
// endian), then its bytes in blocks of 1024, each block a byte 0 (the same as
// the block there in the checkpoint before it) or 1 and the block's bytes. Most
// of a moment stays as it was 64 frames before (a sweep's remembered passes, the
// sound queue, much of the picture): gzip alone sees only the last 32 kB.
'use strict';
(function (root) {
  const blockBytes = 1024;
  const carried = root.vorlanCarried = {};
  carried.spacing = 32;  // frames between the checkpoints shipped: the index's own
  carried.fileName = (program, scene) => `index-${program}-S${scene}.bin`;

  // Checkpoints (Uint8Arrays) in the file's form, before gzip.
  carried.encode = function (checkpoints) {
    const parts = [];
    let before = new Uint8Array(0);
    for (const bytes of checkpoints) {
      const count = new Uint8Array(4);
      new DataView(count.buffer).setUint32(0, bytes.length, true);
      parts.push(count);
      for (let at = 0; at < bytes.length; at += blockBytes) {
        const block = bytes.subarray(at, Math.min(at + blockBytes, bytes.length));
        const same = at + block.length <= before.length && block.every((b, i) => b === before[at + i]);
        parts.push(Uint8Array.of(same ? 0 : 1));
        if (!same) parts.push(block);
      }
      before = bytes;
    }
    const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (const p of parts) { out.set(p, at); at += p.length; }
    return out;
  };

  // The file's form back to checkpoints, one at a time (only the one before
  // is held meanwhile); throws on a file cut short.
  carried.decode = function* (data) {
    const view = new DataView(data.buffer, data.byteOffset, data.byteLength);
    let before = new Uint8Array(0), at = 0;
    while (at < data.length) {
      const bytes = new Uint8Array(view.getUint32(at, true));
      at += 4;
      for (let to = 0; to < bytes.length; to += blockBytes) {
        const length = Math.min(blockBytes, bytes.length - to);
        if (data[at++] === 0) {
          if (to + length > before.length) throw new Error('a block the checkpoint before has not');
          bytes.set(before.subarray(to, to + length), to);
        } else {
          if (at + length > data.length) throw new Error('cut short');
          bytes.set(data.subarray(at, at + length), to);
          at += length;
        }
      }
      yield bytes;
      before = bytes;
    }
  };
})(typeof window !== 'undefined' ? window : globalThis);
