// The study page's loading on a slow network: a study exported (study export-web --jatos) and
// served, its page opened in headless Chromium with the network throttled (Chromium's network
// emulation; 1.5 Mbit/s down by default, 40 ms latency). Prints when the first progress shows,
// when the welcome shows and when its Start is enabled (every picture decoded), the files the
// page fetched before the welcome (the largest first), the whole page's bytes and the JATOS
// study archive's size. Three runs.
//
// Usage: node web/bench/page-load-bench.mjs PROGRAM [MBIT_PER_S]
//   PROGRAM: the boundary-lab program (its bin/ holds the pictures and web/).

import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { serve, launch } from '../test/browser.mjs';

const program = resolve(process.argv[2] ?? 'build/bin/boundary-lab');
const mbit = Number(process.argv[3] ?? 1.5);
const lab = (...args) => execFileSync(program, args, { encoding: 'utf8' });

const work = mkdtempSync(join(tmpdir(), 'boundary-load-bench-'));
const study = join(work, 'study');
const site = join(work, 'site');
lab('study', 'init', study, '--participants', '1', '--conditions', 'active');
lab('study', 'export-web', study, site, '--jatos');
const server = await serve(site);
const browser = await launch();
const s = (ms) => `${(ms / 1000).toFixed(2)} s`;
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;
try {
  console.log(`network: ${mbit} Mbit/s down, 40 ms latency; ${statSync(join(site,
    'study.jzip')).size} bytes (${kb(statSync(join(site, 'study.jzip')).size)}) of JATOS ` +
    'study archive');
  for (let run = 1; run <= 3; run += 1) {
    const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: 40, downloadThroughput: (mbit * 1e6) / 8,
      uploadThroughput: (mbit * 1e6) / 8,
    });
    const sizes = new Map();
    cdp.on('Network.loadingFinished', (event) => sizes.set(event.requestId, event.encodedDataLength));
    const names = new Map();
    cdp.on('Network.requestWillBeSent', (event) => names.set(event.requestId,
      new URL(event.request.url).pathname));
    const t0 = Date.now();
    await page.goto(`${server.url}/index.html?participant=P001`, { waitUntil: 'commit' });
    await page.waitForSelector('.boundary-progress', { timeout: 60000 });
    const progressAt = Date.now() - t0;
    await page.waitForSelector('.boundary-study-start', { timeout: 120000 });
    const welcomeAt = Date.now() - t0;
    const before = [...sizes].map(([id, bytes]) => [names.get(id), bytes])
      .sort((a, b) => b[1] - a[1]);
    await page.waitForFunction(() => !document.querySelector('.boundary-study-start').disabled,
      null, { timeout: 600000, polling: 100 });
    const startAt = Date.now() - t0;
    const all = [...sizes.values()].reduce((a, b) => a + b, 0);
    console.log(`run ${run}: progress shown ${s(progressAt)}, welcome ${s(welcomeAt)}, ` +
      `Start enabled ${s(startAt)}; ${before.length} files before the welcome, the largest ` +
      `${before.slice(0, 3).map(([name, bytes]) => `${name} ${kb(bytes)}`).join(', ')}; ` +
      `${kb(all)} in all by Start`);
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
  rmSync(work, { recursive: true, force: true });
}
