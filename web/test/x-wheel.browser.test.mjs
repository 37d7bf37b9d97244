// Real wheel input, as a person's mouse gives it: xdotool turns the wheel of an X server of our
// own (Xvfb) into headful Chromium, in bursts faster than the browser's frames, which it merges
// into events of several notches. Every notch counts: 40 notches up step the value 2.00, and
// the trial's input record and log hold each one. Skipped, saying why, where no X server can be
// started or xdotool is missing.
//
// BL_WEB_DIST names the built web package (default web/dist); BL_PICTURES a folder that holds
// images/ (default the build's bin/).

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  serve, startXServer, launchHeaded, pointAtWithX, xWheelBurst, click, shownPicture,
} from './browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const dist = resolve(process.env.BL_WEB_DIST ?? join(here, '..', 'dist'));
const pictures = resolve(process.env.BL_PICTURES ?? join(root, 'build-test', 'bin'));

const x = await startXServer();
const skip = x.missing ? `real X wheel input: ${x.missing}` : false;

let site;
let server;
let browser;

before(async () => {
  if (skip) return;
  site = mkdtempSync(join(tmpdir(), 'boundary-x-wheel-'));
  cpSync(dist, site, { recursive: true });
  cpSync(join(pictures, 'images'), join(site, 'images'), { recursive: true });
  writeFileSync(join(site, 'trial.html'), `<!doctype html><html><head><meta charset="utf-8">
<link rel="stylesheet" href="jspsych/jspsych.css">
<script src="jspsych/jspsych.js"></script><script src="boundary-kernel.js"></script>
<script src="plugin-boundary-trial.js"></script></head><body></body>
<script>
window.wheelEvents = 0;
addEventListener('wheel', () => { window.wheelEvents += 1; }, { capture: true });
window.runTrial = (block) => {
  const jsPsych = initJsPsych({ on_finish: () => { window.trialData = jsPsych.data.get().values(); } });
  return jsPsych.run([{ type: jsPsychBoundaryTrial, ...block }]);
};
</script></html>`);
  server = await serve(site);
  browser = await launchHeaded(x);
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (site) rmSync(site, { recursive: true, force: true });
  if (!skip) await x.stop();
});

const picture = (page) => shownPicture(page);

// Waits until no wheel event has come for a while: the burst is over. Resolves to the events
// the page saw in all.
async function burstOver(page) {
  let seen = -1;
  for (;;) {
    await page.waitForTimeout(300);
    const now = await page.evaluate(() => window.wheelEvents);
    if (now === seen) return now;
    seen = now;
  }
}

test('real X wheel bursts into headful Chromium: every notch counts, merged or not', { skip }, async (t) => {
  const page = await browser.newPage({ viewport: null });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${server.url}/trial.html`);
  await page.evaluate(() => {
    window.runTrial({ condition: 'Active', x: '1', epsilon: '0', Nq: '1', Nmaxblock: '1',
      delta: '0', draws: [0.5] });
  });
  await page.waitForSelector('canvas.boundary-trial-picture');
  await pointAtWithX(page, x, 'canvas.boundary-trial-picture');

  const bursts = [
    { notches: 40, delayMs: 5, picture: '2.00' },
    { notches: -40, delayMs: 10, picture: '0.00' },
    { notches: -40, delayMs: 5, picture: '-2.00' },
  ];
  let events = 0;
  for (const burst of bursts) {
    await xWheelBurst(x, burst.notches, burst.delayMs);
    const total = await burstOver(page);
    t.diagnostic(`${burst.notches} notches ${burst.delayMs} ms apart: ${total - events} wheel ` +
      `events, the picture ${await picture(page)}`);
    events = total;
    assert.equal(await picture(page), burst.picture,
      `${burst.notches} notches ${burst.delayMs} ms apart`);
  }

  await click(page, 'hatch');
  await click(page, 'continue');
  await click(page, 'setBoundary');
  await click(page, 'submit');
  await page.waitForFunction(() => window.trialData !== undefined);
  const data = await page.evaluate(() => window.trialData[0]);
  assert.deepEqual(errors, []);
  assert.equal(data.wheel_notches, 120);
  assert.equal(data.wheel_events, events);
  // One wheel line an event that brought notches, with all of them; one scroll line a notch.
  const wheelLines = data.inputs.split('\n').filter((line) => line.startsWith('wheel '));
  const recorded = wheelLines.map((line) => Number(line.split(' ')[2]));
  assert.equal(recorded.filter((n) => n > 0).reduce((a, n) => a + n, 0), 40);
  assert.equal(recorded.filter((n) => n < 0).reduce((a, n) => a + n, 0), -80);
  t.diagnostic(`${wheelLines.length} wheel lines in the input record, ` +
    `${recorded.filter((n) => Math.abs(n) > 1).length} of several notches`);
  const scrolls = data.log.split('\r\n').filter((line) => line.startsWith('scroll '));
  assert.equal(scrolls.length, 120);
  assert.equal(scrolls[39].split(' ')[1], '2.00');
  assert.equal(scrolls[119].split(' ')[1], '-2.00');
  await page.close();
});
