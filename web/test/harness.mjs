// SPDX-License-Identifier: MIT
// What the page's scripts share: the built site served on 127.0.0.1 as any
// static file server would serve it, Debian's chromium started headless, and a
// line per check.
import { chromium } from 'playwright-core';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

// Serves SITE_DIR's files; with gzip, compressed as a server sends them, and
// `sent` counts the bytes that left. Resolves to { server, base, sent() }.
export async function serveSite(site, { gzip = false } = {}) {
  let sent = 0;
  const server = http.createServer((request, response) => {
    const name = path.basename(new URL(request.url, 'http://127.0.0.1').pathname) || 'index.html';
    const file = path.join(site, name);
    if (!fs.existsSync(file)) { response.writeHead(404); response.end(); return; }
    const headers = { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' };
    let body = fs.readFileSync(file);
    if (gzip) {
      body = zlib.gzipSync(body, { level: 9 });
      headers['Content-Encoding'] = 'gzip';
    }
    sent += body.length;
    response.writeHead(200, headers);
    response.end(body);
  });
  return listening(server, () => sent);
}

// An http.Server of the caller's, listening on a free port of 127.0.0.1.
export async function listening(server, sent = () => 0) {
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, base: `http://127.0.0.1:${server.address().port}/`, sent };
}

// Debian's chromium, headless; webgl: on its software rasteriser (no GPU here);
// autoplayRule: the browser's own rule (sound only after a click or a key), else sound at once.
export async function launchChromium({ webgl = false, autoplayRule = false } = {}) {
  const executablePath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  const args = ['--headless', ...(webgl ? ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'] : ['--disable-gpu']),
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
    `--autoplay-policy=${autoplayRule ? 'user-gesture-required' : 'no-user-gesture-required'}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath, args, headless: true });
}

// User + system seconds of the Chromium processes this script started, by kind (--type=: renderer,
// gpu-process, utility (the audio service among them); none: the browser).
export function chromiumCpuSeconds() {
  const processes = new Map();  // pid: [parent, seconds, kind]
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const command = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      processes.set(Number(pid), [Number(fields[1]), (Number(fields[11]) + Number(fields[12])) / 100,
        (/--type=([a-z-]+)/.exec(command) || [, 'browser'])[1]]);  // the browser's own has no --type
    } catch (e) { /* gone meanwhile */ }
  }
  // This browser's processes only (the machine is shared): descendants of this script.
  const ours = (pid) => { for (let p = pid; p > 1; p = processes.get(p)?.[0]) if (p === process.pid) return true; return false; };
  const seconds = { all: 0 };
  const threads = {};  // the page's renderer, by thread name
  for (const [pid, [, used, kind]] of processes) {
    if (!ours(pid)) continue;
    seconds[kind] = (seconds[kind] || 0) + used;
    seconds.all += used;
    if (kind !== 'renderer') continue;
    for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
      try {
        const stat = fs.readFileSync(`/proc/${pid}/task/${task}/stat`, 'utf8');
        const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')).replace(/[\d/]+$/, '');
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        threads[name] = (threads[name] || 0) + (Number(fields[11]) + Number(fields[12])) / 100;
      } catch (e) { /* gone meanwhile */ }
    }
  }
  seconds.threads = threads;
  return seconds;
}

// check(ok, what) prints a line; failures() counts the failed ones.
export function checks() {
  let failed = 0;
  return {
    check(ok, what) {
      console.log((ok ? 'ok   ' : 'FAIL ') + what);
      if (!ok) failed++;
    },
    failures: () => failed,
  };
}
