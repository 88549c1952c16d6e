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

// Debian's chromium, headless; webgl: on its software rasteriser (no GPU here).
export async function launchChromium({ webgl = false } = {}) {
  const executablePath = execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  const args = ['--headless', ...(webgl ? ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'] : ['--disable-gpu']),
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
    '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath, args, headless: true });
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
