// SPDX-License-Identifier: MIT
// The release's index under node: every chapter's checkpoints (carried.js)
// taken by a run made as the page makes it, and seeks resumed from them give
// the whole show's frames, pictures and samples from there on, as the
// module's own whole run gives them (which tools/ci_platforms.sh checks
// against the pinned show). A run of the other program takes none of them.
//   node web/test/carried_test.mjs SITE_DIR
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { checks } from './harness.mjs';
import '../page/carried.js';

const site = process.argv[2];
if (!site) { console.error('usage: carried_test.mjs SITE_DIR'); process.exit(2); }
const carried = globalThis.vorlanCarried;
const require = createRequire(import.meta.url);
const createVorlan = require(path.resolve(site, 'vorlan.js'));
const wasmBinary = fs.readFileSync(path.resolve(site, 'vorlan.wasm'));
const { check, failures } = checks();

// What a viewer gets of a frame: its number, scene, picture and samples.
function print(m) {
  const at = m._vorlan_audio() >> 1, count = m._vorlan_audio_count();
  let sound = 2166136261;
  for (const sample of m.HEAP16.subarray(at, at + count)) sound = Math.imul(sound ^ (sample & 0xffff), 16777619) >>> 0;
  const number = m._vorlan_frame_number();
  return `${number} S${m._vorlan_frame_scene()} ${m.UTF8ToString(m._vorlan_kept_digest(number))} ${count}:${sound}`;
}
function nextFrame(m) {
  for (;;) {
    m._vorlan_next_frame(1);
    if (m._vorlan_has_frame()) return true;
    if (!m._vorlan_passing()) return false;
  }
}
// A run made as page.js makes it: the picture under the start card, the run made at load, the one the click makes.
async function pageRun(program) {
  const m = await createVorlan({ wasmBinary });
  m._vorlan_create(program, 1, 0);
  m._vorlan_next_frame(1);
  m._vorlan_create(program, 1, 0);
  m._vorlan_create(program, 1, 0);
  m._vorlan_start();
  return m;
}
function offer(m, name) {
  let offered = 0, taken = 0;
  for (const bytes of carried.decode(zlib.gunzipSync(fs.readFileSync(path.join(site, name))))) {
    const at = m._malloc(bytes.length);
    m.HEAPU8.set(bytes, at);
    ++offered;
    taken += m._vorlan_take_checkpoint(at, bytes.length);
    m._free(at);
  }
  return { offered, taken };
}

for (const [number, program] of ['vorlan', 'vorlan-alt'].entries()) {
  const whole = [];
  {
    const m = await pageRun(number);
    while (nextFrame(m)) whole.push(print(m));
  }
  const m = await pageRun(number);
  const scenes = m._vorlan_scene_count();
  let offered = 0, taken = 0;
  for (let s = 0; s < scenes; ++s) {
    const got = offer(m, carried.fileName(program, s));
    offered += got.offered;
    taken += got.taken;
  }
  // Each chapter's file after the first holds the last checkpoint before it too: the run has it by then.
  const distinct = offered - (scenes - 1);
  check(offered > 0 && taken === distinct, `${program}: the run made as the page makes it takes every checkpoint of the release's index (${taken} of ${distinct})`);
  // A seek a few frames past each checkpoint shipped, the checkpoint tried
  // first, then 40 frames on; from three of them, on to the show's end.
  const last = whole.length - 1;
  const far = new Set([Math.floor(last / 4), Math.floor(last / 2), Math.floor(last * 3 / 4)].map((f) => Math.floor(f / carried.spacing)));
  let seeks = 0, wrong = 0, frames = 0;
  for (let point = carried.spacing; point <= last; point += carried.spacing) {
    const target = Math.min(last, point + (point / carried.spacing) % 7);
    m._vorlan_player_pause(0);
    m._vorlan_seek_frame(target);
    m._vorlan_try_checkpoint(target);
    ++seeks;
    const until = far.has(point / carried.spacing) ? last : Math.min(last, target + 40);
    for (let n = target; n <= until; ++n) {
      ++frames;
      if (!nextFrame(m) || print(m) !== whole[n]) {
        ++wrong;
        console.log(`  ${program}: after a seek to ${target}, frame ${n}: ${m._vorlan_has_frame() ? print(m) : 'none'}, not ${whole[n]}`);
        break;
      }
    }
  }
  check(seeks > 0 && wrong === 0, `${program}: ${seeks} seeks from the release's checkpoints give the whole show's ${frames} frames, pictures and samples (${wrong} differ)`);
  const other = await pageRun(1 - number);
  const refused = offer(other, carried.fileName(program, Math.floor(scenes / 2)));
  check(refused.offered > 0 && refused.taken === 0, `${program}'s checkpoints: a run of the other program takes none (${refused.taken} of ${refused.offered})`);
}
process.exit(failures() ? 1 : 0);
