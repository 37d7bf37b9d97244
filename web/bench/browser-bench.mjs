// The trial in a browser, timed beside a plain page that draws only when a wheel event changes
// its picture (the same pictures decoded ahead, one drawn on a canvas per notch), in headless
// Chromium and in headful Chromium in an X server of its own (Xvfb), one after the other in one
// run: prints the wheel-to-frame latency (the wheel event to the animation frame that paints its
// picture; a screenshot checks that it changed), the plugin's against the plain page's (the goal:
// at most 1.1 x at the median and at p99), the replay's rows within one frame of their tick, and
// the plugin's start time. The mouse rests on the picture: only the wheel turns, as a subject's.
//
// Usage: node web/bench/browser-bench.mjs [WEB_DIST] [PICTURES]
//   WEB_DIST: the built web package (default web/dist); PICTURES: a folder that holds images/.

import { cpSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve, launch, launchHeaded, startXServer, click } from '../test/browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const dist = process.argv[2] ?? join(here, '..', 'dist');
const pictures = process.argv[3] ?? join(here, '..', '..', 'build', 'bin');
const kNotches = 200;

function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}
const ms = (value) => `${value.toFixed(2)} ms`;

const site = mkdtempSync(join(tmpdir(), 'boundary-bench-'));
cpSync(dist, site, { recursive: true });
cpSync(join(pictures, 'images'), join(site, 'images'), { recursive: true });
writeFileSync(join(site, 'trial.html'), `<!doctype html><html><head><meta charset="utf-8">
<script src="jspsych/jspsych.js"></script><script src="boundary-kernel.js"></script>
<script src="plugin-boundary-trial.js"></script></head><body></body><script>
window.runTrial = (block) => {
  const jsPsych = initJsPsych({ on_finish: () => { window.trialData = jsPsych.data.get().values(); } });
  jsPsych.run([{ type: jsPsychBoundaryTrial, record_timing: true, ...block }]);
};</script></html>`);
// The plain page: the same pictures decoded ahead, one drawn on a canvas per wheel event.
writeFileSync(join(site, 'plain.html'), `<!doctype html><html><head><meta charset="utf-8"></head>
<body style="margin:0"><canvas class="boundary-trial-picture" width="604" height="455"
style="position:absolute;left:338px;top:24px"></canvas><script>
window.latencies = [];
(async () => {
  const texts = []; for (let i = 0; i <= 320; i++) texts.push((-8 + 0.05 * i).toFixed(2).replace(/^-0\\.00$/, '0.00'));
  const bitmaps = await Promise.all(texts.map(async (t) =>
    createImageBitmap(await (await fetch('images/w_' + t + '.jpg')).blob())));
  const canvas = document.querySelector('canvas'); const context = canvas.getContext('2d');
  let index = 160; context.drawImage(bitmaps[index], 0, 0);
  canvas.addEventListener('wheel', (event) => {
    event.preventDefault();
    index = Math.max(0, Math.min(320, index + (event.deltaY < 0 ? 1 : -1)));
    context.drawImage(bitmaps[index], 0, 0);
    const at = event.timeStamp;
    requestAnimationFrame((stamp) => window.latencies.push(stamp - at));
  }, { passive: false });
  window.ready = true;
})();
</script></body></html>`);
// A replay of 300 rows 10 ms apart, then an answer and an estimate.
let replay = 'x 0.5\r\nepsilon 0\r\nNq 1\r\nNmaxblock 1\r\ndelta 0\r\n';
for (let i = 1; i <= 300; i += 1) {
  const value = ((i % 100) * 0.05).toFixed(2);
  replay += `scroll ${value} ${500 + 10 * i} ${500 + 10 * i}\r\n`;
}
replay += 'query 1.00 1 3600 3600\r\nboundary 0.50 3700 3700\r\nsubmit\r\nend\r\n';

const kGoal = 1.1;
const server = await serve(site);

// The mouse to the middle of the picture, once: each notch after it is the wheel alone.
async function restOn(page) {
  const box = await page.locator('canvas.boundary-trial-picture').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
}

async function notches(page, count) {
  await restOn(page);
  await page.waitForTimeout(300);
  for (let i = 0; i < count; i += 1) {
    await page.mouse.wheel(0, i % 40 < 20 ? -100 : 100);
    await page.waitForTimeout(30);
  }
}

async function measure(browser) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });

  // The plugin: an active trial, the wheel turned, then the trial ended.
  await page.goto(`${server.url}/trial.html`);
  await page.evaluate(() => window.runTrial({ condition: 'Active', x: '0.5', epsilon: '0',
    Nq: '1', Nmaxblock: '1', delta: '0', draws: [0.5] }));
  await page.waitForSelector('canvas.boundary-trial-picture');
  await page.waitForTimeout(300);
  await notches(page, kNotches);
  // After the timed notches (a screenshot holds up the frames after it): one more notch, and
  // the picture on screen changed by the frame after it.
  const canvas = page.locator('canvas.boundary-trial-picture');
  await page.waitForTimeout(300);
  const before = await canvas.screenshot();
  await page.mouse.wheel(0, -100);
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
  const after = await canvas.screenshot();
  const pictureChanged = !before.equals(after);
  await click(page, 'hatch');
  await click(page, 'continue');
  await restOn(page);
  await page.mouse.wheel(0, -100);
  await click(page, 'setBoundary');
  await click(page, 'submit');
  await page.waitForFunction(() => window.trialData !== undefined);
  const active = await page.evaluate(() => window.trialData[0]);

  // The plugin: a passive trial's replay.
  await page.goto(`${server.url}/trial.html`);
  await page.evaluate((text) => window.runTrial({ condition: 'Passive',
    replay: 'bench-replay.txt', replay_text: text }), replay);
  await page.waitForSelector('canvas.boundary-trial-picture');
  await click(page, 'start');
  await page.waitForFunction(() => {
    const e = document.querySelector('[data-control="continue"]');
    return e && e.style.visibility !== 'hidden' && !e.disabled;
  }, null, { timeout: 20000 });
  await click(page, 'continue');
  await page.waitForFunction(() => {
    const e = document.querySelector('[data-control="setBoundary"]');
    return e && e.style.visibility !== 'hidden';
  }, null, { timeout: 20000 });
  await click(page, 'setBoundary');
  await click(page, 'submit');
  await page.waitForFunction(() => window.trialData !== undefined);
  const passive = await page.evaluate(() => window.trialData[0]);

  // The plain page.
  await page.goto(`${server.url}/plain.html`);
  await page.waitForFunction(() => window.ready === true);
  await notches(page, kNotches);
  const plain = await page.evaluate(() => window.latencies);
  await page.close();
  return { active, passive, plain, pictureChanged };
}

function report(how, { active, passive, plain, pictureChanged }) {
  // The timed notches, not the screenshot's nor the estimate's after them.
  const plugin = active.timing.wheel_to_frame_ms.slice(0, kNotches);
  const frameMs = 1000 / active.frame_rate;
  const late = passive.timing.replay_late_ms;
  const withinFrame = late.filter((value) => value <= frameMs).length;
  const median = quantile(plugin, 0.5) / quantile(plain, 0.5);
  const p99 = quantile(plugin, 0.99) / quantile(plain, 0.99);
  const browserName = active.browser.match(/(Headless)?Chrom\w+\/[\d.]+/)?.[0] ?? active.browser;
  console.log(`== ${how}: ${browserName}, ${active.frame_rate} frames/s`);
  console.log(`wheel to frame, plugin: median ${ms(quantile(plugin, 0.5))}, p99 ` +
    `${ms(quantile(plugin, 0.99))} (${plugin.length} notches)`);
  console.log(`wheel to frame, plain page: median ${ms(quantile(plain, 0.5))}, p99 ` +
    `${ms(quantile(plain, 0.99))} (${plain.length} notches)`);
  // A picture painted a frame later than the first frame after its event is more than a frame
  // interval late (the half is for the jitter of the frames' time stamps).
  const missed = (values) =>
    `${(100 * values.filter((v) => v > 1.5 * frameMs).length / values.length).toFixed(1)} %`;
  console.log(`notches whose picture missed the first frame after them: plugin ${missed(plugin)}, ` +
    `plain page ${missed(plain)}`);
  const met = median <= kGoal && p99 <= kGoal;
  console.log(`plugin / plain page: median ${median.toFixed(2)} x, p99 ${p99.toFixed(2)} x ` +
    `(goal <= ${kGoal} x: ${met ? 'met' : 'NOT met'})`);
  console.log(`screenshot: the picture on screen changed after one notch: ${pictureChanged ? 'yes' : 'NO'}`);
  console.log(`replay rows within one frame (${ms(frameMs)}) of their tick: ${withinFrame} of ` +
    `${late.length} (${(100 * withinFrame / late.length).toFixed(1)} %), latest ${ms(Math.max(...late))}`);
  console.log(`plugin start (kernel and 321 pictures loaded, first frame): ${ms(active.timing.started_ms)}`);
  console.log(`input record: ${active.inputs.split('\n').filter((l) => l.startsWith('advance ')).length} ` +
    `advance lines in the active trial, ${passive.inputs.split('\n').filter((l) => l.startsWith('advance ')).length} ` +
    `in the replay`);
  return pictureChanged;
}

let ok = true;
const headless = await launch();
ok = report('headless', await measure(headless)) && ok;
await headless.close();
const x = await startXServer();
if (x.missing) {
  console.log(`== headful: skipped, ${x.missing}`);
} else {
  const headed = await launchHeaded(x);
  ok = report('headful in Xvfb', await measure(headed)) && ok;
  await headed.close();
  await x.stop();
}
await server.close();
rmSync(site, { recursive: true, force: true });
if (!ok) process.exitCode = 1;
