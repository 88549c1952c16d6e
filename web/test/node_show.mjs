// SPDX-License-Identifier: MIT
// The page's WebAssembly module under node: the whole headless show of one
// program, its trace (with frames) and WAV written to OUT_DIR for comparison
// with the pinned show (tools/golden_check.py).
//   node web/test/node_show.mjs build-web/site vorlan OUT_DIR
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';

const [site, program, out] = process.argv.slice(2);
if (!site || !['vorlan', 'vorlan-alt'].includes(program) || !out) {
  console.error('usage: node_show.mjs SITE_DIR vorlan|vorlan-alt OUT_DIR');
  process.exit(2);
}
const require = createRequire(import.meta.url);
const createVorlan = require(path.resolve(site, 'vorlan.js'));
// Given the module's bytes: this emscripten's loader would fetch() a file path under node.
const vorlan = await createVorlan({ wasmBinary: fs.readFileSync(path.resolve(site, 'vorlan.wasm')) });
if (!vorlan._vorlan_create(program === 'vorlan' ? 0 : 1, 3, 0)) {
  console.error(program + ': ' + vorlan.UTF8ToString(vorlan._vorlan_message()));
  process.exit(1);
}
const started = Date.now();
let frames = 0;
for (vorlan._vorlan_next_frame(0); vorlan._vorlan_has_frame(); vorlan._vorlan_next_frame(0)) ++frames;
const kept = vorlan._vorlan_finish();
const message = vorlan.UTF8ToString(vorlan._vorlan_message());
if (!kept) {
  console.error(program + ': the show did not end cleanly' + (message ? ': ' + message : ''));
  process.exit(1);
}
fs.writeFileSync(path.join(out, program + '.jsonl'), vorlan.FS.readFile('/show.jsonl'));
fs.writeFileSync(path.join(out, program + '.wav'), vorlan.FS.readFile('/show.wav'));
console.log(`${program}: ${frames} frames in ${((Date.now() - started) / 1000).toFixed(1)} s under node`);
