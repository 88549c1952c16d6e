// SPDX-License-Identifier: MIT
// The release's index beside the page's module: the module itself, under node,
// runs each program through the calls the page makes before its first seek
// (so that the run's state stands where it stands in the browser), indexes
// the whole show and writes its checkpoints every carried.spacing frames, a
// file per chapter (the chapter's own and the last one before it), in the
// form carried.js reads. The page takes each only where it holds.
//   node web/release_index.mjs SITE_DIR
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import './page/carried.js';

const site = process.argv[2];
if (!site) { console.error('usage: release_index.mjs SITE_DIR'); process.exit(2); }
const carried = globalThis.vorlanCarried;
const require = createRequire(import.meta.url);
const createVorlan = require(path.resolve(site, 'vorlan.js'));
const wasmBinary = fs.readFileSync(path.resolve(site, 'vorlan.wasm'));
let total = 0;
for (const [number, program] of ['vorlan', 'vorlan-alt'].entries()) {
  const m = await createVorlan({ wasmBinary });
  // page.js: the first picture under the start card, then the run made at
  // load, then the one the click makes.
  m._vorlan_create(number, 1, 0);
  m._vorlan_next_frame(1);
  m._vorlan_create(number, 1, 0);
  m._vorlan_create(number, 1, 0);
  do m._vorlan_index_ahead(1000); while (m._vorlan_indexing());
  const scenes = m._vorlan_scene_count(), last = m._vorlan_last_frame();
  const starts = Array.from({ length: scenes }, (_, s) => m._vorlan_chapter_frame(s));
  // Null where the index holds none: the show's first frame (the run begins there anyway).
  const carry = (frame) => {
    m._vorlan_carry_checkpoint(frame);
    const at = m._vorlan_carried();
    return at ? m.HEAPU8.slice(at, at + m._vorlan_carried_bytes()) : null;
  };
  for (let s = 0; s < scenes; ++s) {
    const end = s + 1 < scenes ? starts[s + 1] : last + 1;
    const frames = [];
    const before = Math.floor((starts[s] - 1) / carried.spacing) * carried.spacing;
    if (before >= 0) frames.push(before);
    for (let f = Math.ceil(starts[s] / carried.spacing) * carried.spacing; f < end; f += carried.spacing) frames.push(f);
    const file = zlib.gzipSync(carried.encode(frames.map(carry).filter((bytes) => bytes)), { level: 9 });
    fs.writeFileSync(path.join(site, carried.fileName(program, s)), file);
    total += file.length;
  }
}
console.log(`the release's index ${(total / 1e6).toFixed(1)} MB`);
