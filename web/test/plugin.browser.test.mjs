// The plugin in headless Chromium with real wheel and mouse input: the recorded page input of
// the differential table played as a subject would play it gives logs that parse as the
// desktop's and hold the native kernel's lines for the same actions (times aside); and the
// browser's wheel events become notches by the rule.
//
// BL_PAGE_INPUT_PLAYER names the native player; BL_WEB_DIST the built web package (default
// web/dist); BL_PICTURES a folder that holds images/ (default the build's bin/).

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { readTable } from './input-sequences.mjs';
import { serve, launch, click, wheel, controls, shownPicture } from './browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const table = join(here, 'input-sequences.txt');
const dist = resolve(process.env.BL_WEB_DIST ?? join(here, '..', 'dist'));
const pictures = resolve(process.env.BL_PICTURES ?? join(root, 'build-test', 'bin'));

let site;
let server;
let browser;

before(async () => {
  site = mkdtempSync(join(tmpdir(), 'boundary-plugin-'));
  cpSync(dist, site, { recursive: true });
  cpSync(join(pictures, 'images'), join(site, 'images'), { recursive: true });
  writeFileSync(join(site, 'trial.html'), `<!doctype html><html><head><meta charset="utf-8">
<link rel="stylesheet" href="jspsych/jspsych.css">
<script src="jspsych/jspsych.js"></script><script src="boundary-kernel.js"></script>
<script src="plugin-boundary-trial.js"></script></head><body></body>
<meta name="viewport" content="width=device-width, initial-scale=1">
<script>
window.runTrial = (block) => {
  const jsPsych = initJsPsych({ on_finish: () => { window.trialData = jsPsych.data.get().values(); } });
  return jsPsych.run([{ type: jsPsychBoundaryTrial, ...block }]);
};
</script></html>`);
  server = await serve(site);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
  rmSync(site, { recursive: true, force: true });
});

// A log's lines with the times left out: tick counts and clock readings.
function withoutTimes(log, active) {
  return log.split('\r\n').filter(Boolean).map((line) => {
    const words = line.split(' ');
    const keep = { scroll: 2, boundary: 2, query: 3, continue: 1 }[words[0]];
    return keep === undefined ? line : words.slice(0, keep).join(' ');
  }).join('\n') + (active ? '' : '');
}

function nativeLogs() {
  const printed = execFileSync(process.env.BL_PAGE_INPUT_PLAYER, [table, root],
    { encoding: 'latin1', maxBuffer: 1 << 26 });
  const logs = new Map();
  for (const part of printed.split(/^(?=case )/m).filter(Boolean)) {
    const name = part.slice(5, part.indexOf('\n'));
    const rest = part.slice(part.indexOf('\n', part.indexOf('\nlog ') + 1) + 1);
    // The log, then its input record after an "inputs" line.
    const log = rest.slice(0, rest.lastIndexOf('inputs\n'));
    logs.set(name, part.includes('\nlog ') ? log : null);
  }
  return logs;
}

// In a window of its own, or on `screen` (a browser context's options).
async function openTrial(block, screen = null) {
  const page = screen === null ? await browser.newPage({ viewport: { width: 1280, height: 800 } })
    : await (await browser.newContext(screen)).newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`${server.url}/trial.html`);
  await page.evaluate((b) => { window.runTrial(b); }, block);
  await page.waitForSelector('canvas.boundary-trial-picture');
  return { page, errors };
}

test('the recorded input through the plugin in Chromium gives the native kernel\'s lines', async () => {
  const native = nativeLogs();
  // The cases that a browser plays in a moment: the long demo replay and the errors of
  // settings are the differential test's alone.
  const cases = readTable(table, root).filter((c) => native.get(c.name) &&
    !c.name.includes('demo') && !c.name.includes('long silence'));
  assert.ok(cases.length >= 6, `${cases.length} cases to play`);
  for (const c of cases) {
    const active = c.block.condition === 'Active';
    const block = {
      label: c.name, condition: c.block.condition, x: c.block.x ?? '-',
      epsilon: c.block.epsilon ?? '-', Nq: c.block.Nq ?? '-', Nmaxblock: c.block.Nmaxblock ?? '-',
      delta: c.block.delta ?? '-', replay: c.block.replayName ?? '-',
      replay_text: c.block.replay ?? null, draws: c.block.draws ?? [],
      decimal_point: c.block.decimalPoint, negative_sign: c.block.negativeSign,
    };
    const { page, errors } = await openTrial(block);
    for (const step of c.steps) {
      if (step.action === 'wheel') {
        await wheel(page, Number.parseInt(step.argument, 10));
      } else if (step.action === 'click') {
        if (!active) {
          // The replay runs at its own pace: a subject waits for the button to come.
          await page.waitForFunction((name) => {
            const e = document.querySelector(`[data-control="${name}"]`);
            return !e || (e.style.visibility !== 'hidden' && !e.disabled);
          }, step.argument, { timeout: 2000 }).catch(() => {});
        }
        const exists = await page.locator(`[data-control="${step.argument}"]`).count();
        if (exists) await click(page, step.argument);
      } else if (step.action === 'close') {
        break;
      }
      if (await page.evaluate(() => window.trialData !== undefined)) break;
    }
    if (!active) {
      await page.waitForFunction(() => window.trialData !== undefined, null, { timeout: 10000 })
        .catch(() => {});
    }
    const data = await page.evaluate(() => window.trialData?.[0] ?? null);
    const log = data ? data.log : await page.evaluate(() => null);
    assert.deepEqual(errors, [], `case "${c.name}": no error on the page`);
    if (data === null) {
      // The case leaves its trial running (closed early natively): the page holds it open.
      const state = await controls(page);
      assert.ok(state.picture !== null, `case "${c.name}": the trial is on show`);
      await page.close();
      continue;
    }
    assert.equal(withoutTimes(log, active), withoutTimes(native.get(c.name), active),
      `case "${c.name}"`);
    assert.ok(log.endsWith('\r\n') && !/[^\r]\n/.test(log), `case "${c.name}": CR LF line ends`);
    await page.close();
  }
});

test('browser wheel events become notches by the rule', async () => {
  const { page } = await openTrial({ condition: 'Active', x: '1', epsilon: '0', Nq: '3',
    Nmaxblock: '2', delta: '0', draws: [0.5] });
  const picture = () => shownPicture(page);
  // Chromium's own mouse wheel: 100 pixels a notch.
  await wheel(page, 3);
  assert.equal(await picture(), '0.15');
  const dispatch = (events) => page.evaluate((list) => {
    const canvas = document.querySelector('canvas.boundary-trial-picture');
    for (const [deltaMode, deltaY] of list) {
      canvas.dispatchEvent(new WheelEvent('wheel', { deltaMode, deltaY, bubbles: true,
        cancelable: true }));
    }
  }, events);
  await dispatch([[1, -3], [1, -3]]); // Firefox: 3 lines a notch
  assert.equal(await picture(), '0.25');
  await dispatch([[0, -30], [0, -30], [0, -30]]); // a touchpad: 90 pixels, no notch yet
  assert.equal(await picture(), '0.25');
  await dispatch([[0, -30]]); // 120 summed: one notch, 20 kept
  assert.equal(await picture(), '0.30');
  await dispatch([[0, 120]]); // Chromium on Windows, down
  assert.equal(await picture(), '0.25');
  await page.close();
});

// The trial's controls and the picture as the page lays them out, in CSS pixels.
function laidOut(page) {
  return page.evaluate(() => {
    const box = (e) => { const r = e.getBoundingClientRect();
      return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; };
    const controls = [...document.querySelectorAll('[data-control]')]
      .map((e) => ({ name: e.dataset.control, ...box(e) }));
    return { controls, picture: box(document.querySelector('canvas.boundary-trial-picture')),
      width: innerWidth, height: innerHeight };
  });
}

const screens = [
  { name: 'a small window', options: { viewport: { width: 640, height: 400 } } },
  { name: 'a phone', options: { viewport: { width: 360, height: 640 }, isMobile: true,
    hasTouch: true, deviceScaleFactor: 2 } },
  { name: 'a desktop window', options: { viewport: { width: 1280, height: 800 } } },
];
const passiveReplay = 'x 1\r\nepsilon 0\r\nNq 1\r\nNmaxblock 5\r\ndelta 0.01\r\n' +
  'scroll 0.05 1 1\r\nquery 0.05 1 2 2\r\nboundary 0.05 3 3\r\n';
const layouts = [
  { condition: 'Active', block: { condition: 'Active', x: '1', epsilon: '0', Nq: '1',
    Nmaxblock: '1', delta: '0', draws: [0.5] } },
  { condition: 'Passive', block: { condition: 'Passive', replay: 'short.txt',
    replay_text: passiveReplay } },
];

test('every control of the trial a finger\'s size in a small window and on a phone, the log as on the desktop', async () => {
  const logs = new Map();
  for (const screen of screens) {
    for (const { condition, block } of layouts) {
      const { page, errors } = await openTrial(block, screen.options);
      const where = `${condition} on ${screen.name}`;
      const shown = await laidOut(page);
      assert.ok(shown.controls.length >= 6, where);
      for (const c of shown.controls) {
        assert.ok(c.right - c.left >= 44 && c.bottom - c.top >= 44,
          `${where}: ${c.name} ${c.right - c.left}x${c.bottom - c.top} px`);
        assert.ok(c.left >= 0 && c.top >= 0 && c.right <= shown.width &&
          c.bottom <= shown.height, `${where}: ${c.name} inside the window`);
        assert.ok(c.top >= shown.picture.bottom, `${where}: ${c.name} under the picture`);
      }
      assert.ok(shown.picture.left >= 0 && shown.picture.right <= shown.width, where);
      if (condition === 'Active') {
        // The same input on every screen, a finger's taps on the phone: the same log.
        await wheel(page, 3);
        for (const name of ['hatch', 'continue', 'setBoundary', 'submit']) {
          if (screen.options.hasTouch) {
            const b = await page.locator(`[data-control="${name}"]`).boundingBox();
            await page.touchscreen.tap(b.x + b.width / 2, b.y + b.height / 2);
          } else {
            await click(page, name);
          }
        }
        await page.waitForFunction(() => window.trialData !== undefined);
        const data = await page.evaluate(() => window.trialData[0]);
        assert.equal(data.trial_end, 'nmaxblock', where);
        logs.set(screen.name, withoutTimes(data.log, true));
      }
      assert.deepEqual(errors, [], where);
      await page.context().close();
    }
  }
  assert.equal(logs.get('a small window'), logs.get('a desktop window'));
  assert.equal(logs.get('a phone'), logs.get('a desktop window'));
  assert.match(logs.get('a phone'), /^scroll 0\.15\n/m);
});
