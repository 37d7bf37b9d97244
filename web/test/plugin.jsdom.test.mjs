// The plugin's package under node as jsPsych's own plugins are tested: @jspsych/test-utils on a
// jsdom page, the WebAssembly kernel under node. Its info, its parameters (numbers or the
// script's texts alike), its data as declared, jsPsych's simulation in both modes, and a trial
// played with events on the page; every log is proven by the trial's own input record.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { BoundaryTrial, jspsych, kernel, logOfRecord, packageDir, testUtils } from './jsdom-page.mjs';

const { simulateTimeline, startTimeline, clickTarget, dispatchEvent } = testUtils;
const jsPsychOwn = ['trial_type', 'trial_index', 'plugin_version', 'time_elapsed'];
const active = { x: 1.5, epsilon: 0.1, Nq: 3, Nmaxblock: 3, delta: 0.3 };
const replay = readFileSync(join(import.meta.dirname, '../../tests/data/replay/recorded.txt'), 'latin1');

// Runs `body` and returns what it warned on the console.
async function warnings(body) {
  const warned = [];
  const warn = console.warn;
  console.warn = (...args) => warned.push(args.join(' '));
  try {
    return { result: await body(), warned };
  } finally {
    console.warn = warn;
  }
}

function kernelBlock(data, trial) {
  return { label: trial.label ?? '', condition: trial.condition ?? 'Active', x: trial.x,
    epsilon: trial.epsilon, Nq: trial.Nq, Nmaxblock: trial.Nmaxblock, delta: trial.delta,
    replay: trial.replay_text ?? '', replayName: data.replay, decimalPoint: '.',
    negativeSign: '-' };
}

test('info names the plugin, its version from package.json, its data and citations', () => {
  const { info } = BoundaryTrial;
  const { version } = JSON.parse(readFileSync(join(packageDir, 'package.json'), 'utf8'));
  assert.equal(info.name, 'boundary-trial');
  assert.equal(info.version, version);
  assert.match(info.citations.apa, /Boundary Lab/);
  assert.match(info.citations.bibtex, /^@software\{/);
  for (const name of ['x', 'epsilon', 'Nq', 'Nmaxblock', 'delta']) {
    assert.equal(info.parameters[name].type, jspsych.ParameterType.COMPLEX, name);
  }
});

test('a timeline of 20 trials simulates data-only to full, proven data in seconds', async () => {
  const timeline = [];
  for (let i = 0; i < 20; i += 1) {
    timeline.push(i % 5 === 4
      ? { type: BoundaryTrial, label: `Watched ${i}`, condition: 'Passive', replay: 'recorded.txt',
        replay_text: replay }
      : { type: BoundaryTrial, label: `Trial ${i}`, log_name: `P001-trial${i}.txt`, ...active,
        ...(i % 2 === 0 ? {} : { x: '1.5', epsilon: '0.1', Nq: '3', Nmaxblock: '3' }) });
  }
  const started = performance.now();
  const { result, warned } = await warnings(async () => {
    const { getData, finished } = await simulateTimeline(timeline, 'data-only',
      { default: { participant: { seed: 3 } } });
    await finished;
    return getData().values();
  });
  const seconds = (performance.now() - started) / 1000;
  console.log(`# jsPsych.simulate data-only of 20 trials (16 active, 4 passive): ${seconds.toFixed(2)} s`);
  assert.deepEqual(warned, []);
  assert.equal(result.length, 20);
  result.forEach((data, i) => {
    assert.notEqual(data.trial_end, 'error', `trial ${i}: ${data.error}`);
    assert.ok(['nmaxblock', 'stop_rule', 'replay_ran_out'].includes(data.trial_end), data.trial_end);
    assert.ok(data.log.startsWith('start\r\n') && data.log.endsWith('end\r\n'), `trial ${i}`);
    assert.equal(data.log_lines, data.log.split('\r\n').length - 1);
    assert.equal(logOfRecord(kernelBlock(data, timeline[i]), data.inputs), data.log, `trial ${i}`);
    assert.ok(data.estimates.length > 0 && data.final_estimate === data.estimates.at(-1));
    assert.ok(data.wheel_events > 0 && data.wheel_notches === data.wheel_events);
    assert.ok(Date.parse(data.ended_at) > Date.parse(data.started_at));
    for (const key of Object.keys(data)) {
      assert.ok(key in BoundaryTrial.info.data || jsPsychOwn.includes(key), `${key} is declared`);
    }
  });
  assert.ok(seconds < 30, `${seconds} s`);

  // The same seed gives the same trials.
  const { getData, finished } = await simulateTimeline(timeline.slice(0, 3), 'data-only',
    { default: { participant: { seed: 3 } } });
  await finished;
  assert.deepEqual(getData().values().map((d) => d.log), result.slice(0, 3).map((d) => d.log));
});

test('numbers and the script\'s texts give the same log, with no warning', async () => {
  const logs = [];
  for (const fields of [active, { x: '1.5', epsilon: '0.1', Nq: '3', Nmaxblock: '3', delta: '0.3' },
    { x: '1,5', epsilon: '0.1', Nq: '3.9', Nmaxblock: '3', delta: '.3' }]) {
    const { result, warned } = await warnings(async () => {
      const { getData, finished } = await simulateTimeline(
        [{ type: BoundaryTrial, ...fields, simulation_options: { participant: { seed: 9 } } }],
        'data-only');
      await finished;
      return getData().values()[0];
    });
    assert.deepEqual(warned, []);
    logs.push(result.log);
  }
  assert.equal(logs[1], logs[0]);
  // "1,5" reads as 1 by the script's leading-number rule, as the desktop reads it.
  assert.match(logs[2], /^start\r\nx 1\r\n/);
});

test('a block the rules refuse ends the trial with the kernel\'s message', async () => {
  const bad = { type: BoundaryTrial, label: 'Bad', x: 0, epsilon: 0, Nq: 0, Nmaxblock: 1, delta: 1 };
  const { getData, finished } = await simulateTimeline([bad], 'data-only');
  await finished;
  const data = getData().values()[0];
  assert.equal(data.trial_end, 'error');
  assert.match(data.error, /trial "Bad" \(Nq\)/);
  assert.equal(data.log, '');
});

// Pictures and indicators for a page without a network or a canvas: every fetch answers a
// small blob, a bitmap is its size.
function stubPictures() {
  globalThis.fetch = async () => new Response(new Blob(['picture']));
  globalThis.createImageBitmap = async () => ({ width: 400, height: 300 });
  URL.createObjectURL = () => 'blob:indicator';
}

test('visual simulation turns the wheel and clicks the buttons with events on the page', async () => {
  stubPictures();
  const timeline = [{ type: BoundaryTrial, ...active, Nq: 2, Nmaxblock: 2,
    simulation_options: { participant: { seed: 4, speed: 100 } } }];
  const { getData, finished, displayElement } = await simulateTimeline(timeline, 'visual');
  await finished;
  const data = getData().values()[0];
  assert.equal(data.trial_end, 'nmaxblock', data.error);
  assert.equal(logOfRecord(kernelBlock(data, timeline[0]), data.inputs), data.log);
  // Every wheel event the participant sent was one notch of the page's rule.
  assert.ok(data.wheel_events > 0 && data.wheel_notches === data.wheel_events);
  assert.equal(displayElement.innerHTML, '');
});

test('a trial plays with wheel and click events as test-utils sends them', async () => {
  stubPictures();
  const { displayElement, getData, finished } = await startTimeline([{ type: BoundaryTrial,
    x: 0.25, epsilon: 0, Nq: 1, Nmaxblock: 1, delta: 0.5, draws: [0.5] }]);
  // The kernel and the pictures load, then the stage is up.
  for (let i = 0; i < 100 && !displayElement.querySelector('canvas'); i += 1) {
    await new Promise((done) => { setTimeout(done, 10); });
  }
  const control = (name) => displayElement.querySelector(`[data-control="${name}"]`);
  const canvas = displayElement.querySelector('canvas');
  // What an input changed is drawn on the next animation frame.
  const frame = () => new Promise((done) => { requestAnimationFrame(() => done()); });
  const notch = async () => {
    await dispatchEvent(new WheelEvent('wheel', { deltaY: -120, bubbles: true, cancelable: true }),
      canvas);
    await frame();
  };
  const click = async (name) => {
    await clickTarget(control(name));
    await frame();
  };
  await notch();
  await notch();
  assert.equal(canvas.dataset.picture, '0.10');
  await click('hatch');
  assert.equal(control('green').style.visibility, 'visible');
  await click('continue');
  await notch();
  await click('setBoundary');
  await click('submit');
  await finished;
  const data = getData().values()[0];
  assert.equal(data.trial_end, 'nmaxblock');
  assert.match(data.log, /^start\r\nx 0.25\r\nepsilon 0\r\nNq 1\r\nNmaxblock 1\r\ndelta 0.5\r\n/);
  assert.match(data.log, /\r\nquery 0.10 0 \d+ \d+\r\n/);
  assert.deepEqual(data.estimates, ['0.05']);
  assert.equal(data.wheel_notches, 3);
});

test('the kernel\'s participant refuses a learner it does not know', () => {
  assert.throws(() => new kernel.Participant({ learner: 'smart', seed: 1 }),
    /the simulated learner is bisection, random or human, not "smart"/);
});
