// SPDX-License-Identifier: MIT
// A recording as a browser plays it: headless Chromium loads the .mp4 in a
// <video> element, seeks to a few show times, draws each picture to a canvas and
// checks its pixels against the lossless recording's (decoded by ffmpeg): at the
// centre of sampled CGA pixels the colour must be the lossless one within a
// small tolerance (the YUV round trip), and nearer to it than to any other
// colour of that frame.
//   node web/test/video_play.mjs SHOW.mp4 SHOW.mkv [SECONDS ...]
//   e.g. build/vorlan --record show.mp4 && build/vorlan --record show.mkv && node web/test/video_play.mjs show.mp4 show.mkv
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';

import { checks, launchChromium, listening } from './harness.mjs';

const [video, lossless, ...given] = process.argv.slice(2);
if (!video || !lossless) { console.error('usage: video_play.mjs SHOW.mp4 SHOW.mkv [SECONDS ...]'); process.exit(2); }
const framePeriod = 19912 / 1193182;
// The middle of a frame, so both decoders agree on which picture shows.
const times = (given.length ? given.map(Number) : [10, 75, 150, 200, 290]).map((t) => (Math.floor(t / framePeriod) + 0.5) * framePeriod);
const tolerance = 24;  // per channel, 0..255: the 4:2:0 chroma of a pixel beside an edge, the quantiser, the browser's YUV to RGB
// The sweeps' scattered single dots are where the quantiser shows: a handful of
// them in a frame of S9 may come out off by more (the whole show stays above 40 dB).
const fewWrong = 16;  // of the 64 000 CGA pixels

// The file with byte ranges, as a browser seeks in it.
const size = fs.statSync(video).size;
const page = `<!doctype html><video id="v" src="/show.mp4" muted preload="auto"></video><canvas id="c"></canvas>`;
const server = http.createServer((request, response) => {
  if (request.url !== '/show.mp4') { response.writeHead(200, { 'Content-Type': 'text/html' }); response.end(page); return; }
  const range = /bytes=(\d*)-(\d*)/.exec(request.headers.range || '');
  const start = range && range[1] ? Number(range[1]) : 0;
  const end = range && range[2] ? Number(range[2]) : size - 1;
  response.writeHead(range ? 206 : 200, { 'Content-Type': 'video/mp4', 'Accept-Ranges': 'bytes', 'Content-Length': end - start + 1,
    ...(range ? { 'Content-Range': `bytes ${start}-${end}/${size}` } : {}) });
  fs.createReadStream(video, { start, end }).pipe(response);
});
const { base } = await listening(server);

// The lossless frame showing at a show time: 320 x 200 RGB. A repeated picture is
// stored once and lasts longer, so the file is decoded from its start onto the
// show's frames (ffmpeg's constant rate repeats each picture for its frames) and
// the frame asked for taken, a little before its start (Matroska rounds the
// starts to milliseconds).
function expected(seconds) {
  const start = Math.floor(seconds / framePeriod) * framePeriod;
  return execFileSync('ffmpeg', ['-v', 'error', '-i', lossless, '-map', '0:v:0', '-fps_mode', 'cfr', '-r', '1193182/19912',
    '-ss', String(Math.max(0, start - framePeriod / 4)), '-frames:v', '1', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'],
  { maxBuffer: 1 << 20 });
}

const browser = await launchChromium();
const { check, failures } = checks();

try {
  const tab = await browser.newPage();
  const errors = [];
  tab.on('pageerror', (e) => errors.push(String(e)));
  await tab.goto(base);
  const support = await tab.evaluate(() => {
    const v = document.createElement('video');
    return { baseline: v.canPlayType('video/mp4; codecs="avc1.42C028"'), high: v.canPlayType('video/mp4; codecs="avc1.640028"'),
      aac: v.canPlayType('audio/mp4; codecs="mp4a.40.2"'), vp9: v.canPlayType('video/webm; codecs="vp9"'),
      av1: v.canPlayType('video/mp4; codecs="av01.0.08M.08"') };
  });
  console.log(`canPlayType: H.264 baseline "${support.baseline}", high "${support.high}", AAC "${support.aac}", ` +
    `VP9 "${support.vp9}", AV1 "${support.av1}"`);
  const loaded = await tab.evaluate(() => new Promise((resolve) => {
    const v = document.getElementById('v');
    const done = () => resolve({ ok: v.readyState >= 1, width: v.videoWidth, height: v.videoHeight, duration: v.duration,
      error: v.error ? `${v.error.code} ${v.error.message}` : '' });
    if (v.readyState >= 1) done();
    v.addEventListener('loadedmetadata', done);
    v.addEventListener('error', done);
    setTimeout(done, 20000);
  }));
  check(loaded.ok && !loaded.error, `the video loads${loaded.error ? ': error ' + loaded.error : ''}`);
  if (loaded.ok && !loaded.error) {
    // 1280x800 marked 5:6 by default (any --record-scale: square pixels): either way it shows 4:3.
    check(Math.abs(loaded.width / loaded.height - 4 / 3) < 0.01, `it shows 4:3 (${loaded.width}x${loaded.height})`);
    check(Math.abs(loaded.duration - 311.37) < 0.5 || given.length > 0, `its duration is the show's (${loaded.duration.toFixed(2)} s)`);
    for (const t of times) {
      const pixels = await tab.evaluate(async (seconds) => {
        const v = document.getElementById('v');
        const shown = new Promise((resolve) => v.requestVideoFrameCallback(() => resolve()));
        const sought = new Promise((resolve) => v.addEventListener('seeked', resolve, { once: true }));
        v.currentTime = seconds;
        await sought;
        await Promise.race([shown, new Promise((resolve) => setTimeout(resolve, 2000))]);
        const c = document.getElementById('c');
        c.width = v.videoWidth; c.height = v.videoHeight;
        const g = c.getContext('2d', { willReadFrequently: true });
        g.drawImage(v, 0, 0);
        // The centre of every CGA pixel (its block N columns wide, 6N/5 rows tall).
        const out = [];
        const all = g.getImageData(0, 0, c.width, c.height).data;
        for (let y = 0; y < 200; y++) for (let x = 0; x < 320; x++) {
          const i = (Math.floor((y + 0.5) * c.height / 200) * c.width + Math.floor((x + 0.5) * c.width / 320)) * 4;
          out.push(all[i], all[i + 1], all[i + 2]);
        }
        return out;
      }, t);
      const want = expected(t);
      const palette = [...new Set(Array.from({ length: 64000 }, (_, i) => (want[3 * i] << 16) | (want[3 * i + 1] << 8) | want[3 * i + 2]))];
      let worst = 0, wrong = 0;
      for (let i = 0; i < 64000; i++) {
        // Pixels beside a colour edge share their chroma with the neighbour: only the interior of a run is judged.
        const x = i % 320;
        const edge = (x > 0 && [0, 1, 2].some((k) => want[3 * i + k] !== want[3 * (i - 1) + k])) ||
                     (x < 319 && [0, 1, 2].some((k) => want[3 * i + k] !== want[3 * (i + 1) + k]));
        if (edge) continue;
        const got = [pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2]];
        const error = Math.max(...got.map((v, k) => Math.abs(v - want[3 * i + k])));
        worst = Math.max(worst, error);
        const distance = (c) => got.reduce((sum, v, k) => sum + (v - ((c >> (16 - 8 * k)) & 255)) ** 2, 0);
        const own = (want[3 * i] << 16) | (want[3 * i + 1] << 8) | want[3 * i + 2];
        if (error > tolerance || palette.some((c) => c !== own && distance(c) < distance(own))) wrong++;
      }
      check(wrong <= fewWrong, `at ${t.toFixed(3)} s: the pixels are the lossless frame's colours (worst channel off by ${worst}; ${wrong} wrong; colours ${palette.map((c) => '#' + c.toString(16).padStart(6, '0')).join(' ')})`);
    }
  }
  check(errors.length === 0, `no page errors${errors.length ? ': ' + errors.join('; ') : ''}`);
} finally {
  await browser.close();
  server.close();
}
process.exit(failures() ? 1 : 0);
