// The plugin's tarball as a jsPsych user gets it: installed offline into a fresh jsPsych 8
// project from the tarball and npm's cache (what `npm ci` of web/ downloaded: jsPsych 8.3.0 at
// the version web/'s lockfile pins, which the project's lockfile pins too, as npm resolves no
// version range offline), its TypeScript declarations checked by tsc in that project, and its
// example page run from the project in Chromium: simulated data-only and visually, and played
// with real wheel and mouse input. Every log is proven by its own input record.
//
// BL_WEB_DIST names the built web package (its tarball is in BL_WEB_DIST-package); BL_PICTURES
// a folder that holds images/.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve, launch, playTrials } from './browser.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const dist = resolve(process.env.BL_WEB_DIST ?? join(here, '..', 'dist'));
const pictures = resolve(process.env.BL_PICTURES ?? join(root, 'build-test', 'bin'));
const packages = `${dist}-package`;
const tarball = join(packages, readdirSync(packages).find((name) => name.endsWith('.tgz')));
const name = '@boundary-lab/plugin-boundary-trial';

let project;
let server;
let browser;

// jsPsych and what it needs, as web/'s lockfile has them.
function jspsychLock() {
  const lock = JSON.parse(readFileSync(join(here, '..', 'package-lock.json'), 'utf8'));
  const packages = {};
  const queue = ['jspsych'];
  while (queue.length > 0) {
    const dependency = queue.shift();
    const key = `node_modules/${dependency}`;
    if (packages[key]) continue;
    const { dev, ...entry } = lock.packages[key];
    packages[key] = entry;
    queue.push(...Object.keys(entry.dependencies ?? {}));
  }
  return packages;
}

function freshProject() {
  const folder = mkdtempSync(join(tmpdir(), 'boundary-jspsych-project-'));
  const file = `file:${basename(tarball)}`;
  execFileSync('cp', [tarball, folder]);
  const dependencies = { jspsych: '8.3.0', [name]: file };
  const manifest = { name: 'fresh-study', version: '1.0.0', private: true, dependencies };
  writeFileSync(join(folder, 'package.json'), JSON.stringify(manifest, null, 2));
  const integrity = `sha512-${createHash('sha512').update(readFileSync(tarball)).digest('base64')}`;
  const { version } = JSON.parse(execFileSync('tar', ['-xOzf', tarball, 'package/package.json']));
  writeFileSync(join(folder, 'package-lock.json'), JSON.stringify({
    name: manifest.name, version: manifest.version, lockfileVersion: 3, requires: true,
    packages: {
      '': { name: manifest.name, version: manifest.version, dependencies },
      ...jspsychLock(),
      [`node_modules/${name}`]: { version, resolved: file, integrity, license: 'MIT',
        peerDependencies: { jspsych: '>=8.0.0' } },
    },
  }, null, 2));
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--loglevel=error'],
    { cwd: folder, stdio: ['ignore', 'inherit', 'inherit'] });
  return folder;
}

before(async () => {
  project = freshProject();
  symlinkSync(pictures, join(project, 'pictures'));
  server = await serve(project);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await server?.close();
  rmSync(project, { recursive: true, force: true });
});

const tsc = createRequire(import.meta.url).resolve('typescript/bin/tsc');

function typeCheck(source) {
  writeFileSync(join(project, 'study.ts'), source);
  writeFileSync(join(project, 'tsconfig.json'), JSON.stringify({
    compilerOptions: { target: 'ES2022', module: 'ESNext', moduleResolution: 'Bundler',
      lib: ['ES2022', 'DOM'], strict: true, noEmit: true, skipLibCheck: false },
    files: ['study.ts'],
  }));
  try {
    execFileSync(process.execPath, [tsc, '-p', project], { encoding: 'utf8' });
    return '';
  } catch (error) {
    return error.stdout;
  }
}

test('the installed package holds its builds, types, kernel and indicators', () => {
  const installed = join(project, 'node_modules', name);
  const manifest = JSON.parse(readFileSync(join(installed, 'package.json'), 'utf8'));
  for (const file of ['dist/index.js', 'dist/index.cjs', 'dist/index.browser.js',
    'dist/index.browser.min.js', 'dist/index.d.ts', 'dist/kernel/boundary-kernel.js',
    'dist/indicators/green.svg', 'dist/indicators/red.svg', 'README.md', 'example/index.html']) {
    assert.ok(readFileSync(join(installed, file)).length > 0, file);
  }
  assert.equal(manifest.private, undefined);
  assert.equal(manifest.peerDependencies.jspsych, '>=8.0.0');
  // The kernel is a CommonJS module for node in a package of ES modules.
  const kernel = createRequire(join(project, 'index.js'))(`${name}/kernel`);
  assert.equal(typeof kernel, 'function');
  console.log(`# the tarball: ${(readFileSync(tarball).length / 1024).toFixed(0)} KB`);
});

test('tsc checks a study against the package\'s declarations in the fresh project', () => {
  const study = `import { initJsPsych } from 'jspsych';
import BoundaryTrial, { type BoundaryTrialData, type BoundaryTrialParameters } from '${name}';
const jsPsych = initJsPsych();
const trials: BoundaryTrialParameters[] = [
  { type: BoundaryTrial, label: 'Demo 1', x: 1.5, epsilon: '0.1', Nq: 3, Nmaxblock: 2, delta: 0.3 },
  { type: BoundaryTrial, condition: 'Passive', replay: 'replays/P001.txt', record_timing: true },
];
const version: string = BoundaryTrial.info.version;
jsPsych.simulate(trials, 'data-only', { default: { participant: { seed: 1 } } }).then(() => {
  const data = jsPsych.data.get().values()[0] as BoundaryTrialData;
  const log: string = data.log;
  const estimates: string[] = data.estimates;
  console.log(version, log, estimates);
});
`;
  assert.equal(typeCheck(study), '');
  // The declarations are real types: a wrong parameter is an error.
  const wrong = typeCheck(study.replace('record_timing: true', "record_timing: 'yes'"));
  assert.match(wrong, /record_timing|not assignable/);
});

async function example(query) {
  const page = await browser.newPage();
  const messages = [];
  page.on('console', (message) => {
    if ((message.type() === 'warning' || message.type() === 'error') &&
      !message.text().startsWith('Failed to load resource')) messages.push(message.text());
  });
  // Every file the page asks for is in the project (the browser's own favicon.ico aside).
  page.on('response', (response) => {
    if (response.status() >= 400 && !response.url().endsWith('/favicon.ico')) {
      messages.push(`${response.status()} ${response.url()}`);
    }
  });
  await page.goto(`${server.url}/node_modules/${name}/example/index.html?pictures=/pictures${query}`);
  return { page, messages };
}

async function finished(page, timeout = 120000) {
  await page.waitForFunction(() => window.boundaryData !== undefined, null, { timeout });
  return page.evaluate(() => window.boundaryData);
}

// Each trial's log again from its input record, by the page's own kernel.
async function proven(page, data) {
  return page.evaluate((trials) => createBoundaryKernel().then((kernel) => trials.map((t) => {
    const lines = t.inputs.split('\n').filter((l) => l !== '' && !l.startsWith('boundary-lab'));
    const draws = lines.filter((l) => l.startsWith('draw ')).map((l) => Number(l.slice(5)));
    const trial = new kernel.Trial({ label: t.label, condition: t.condition, x: t.x,
      epsilon: t.epsilon, Nq: t.Nq, Nmaxblock: t.Nmaxblock, delta: t.delta,
      draws: draws.length > 0 ? draws : [0.5] });
    for (const line of lines) {
      const [action, ms, argument] = line.split(' ');
      if (action === 'open') trial.open(Number(ms));
      else if (action === 'advance') trial.advance(Number(ms));
      else if (action === 'wheel') trial.wheel(Number(argument), Number(ms));
      else if (action === 'click') trial.click(argument, Number(ms));
    }
    const same = trial.log() === t.log;
    trial.delete();
    return same;
  })), data.map((d, i) => ({ ...d, ...[
    { x: 1.5, epsilon: 0.1, Nq: 3, Nmaxblock: 2, delta: 0.3 },
    { x: '-2.25', epsilon: '0.05', Nq: '3', Nmaxblock: '2', delta: '0.3' }][i] })));
}

for (const mode of ['data-only', 'visual', 'played']) {
  test(`the example page of the installed package, ${mode === 'played' ? 'played with real input' : `simulated ${mode}`}`, async () => {
    const { page, messages } = await example(mode === 'played' ? '' : `&simulate=${mode}`);
    let data;
    if (mode === 'played') {
      await page.evaluate(() => Object.defineProperty(window, 'boundaryStudyData',
        { get: () => window.boundaryData }));
      data = await playTrials(page, { target: 1 });
    } else {
      data = await finished(page);
    }
    assert.deepEqual(messages, []);
    assert.equal(data.length, 2);
    for (const trial of data) {
      assert.equal(trial.trial_type, 'boundary-trial');
      assert.equal(trial.trial_end, 'nmaxblock', trial.error);
      assert.equal(trial.estimates.length, 2);
      assert.ok(trial.wheel_notches > 0);
      if (mode !== 'data-only') assert.ok(trial.frame_rate > 0);
    }
    assert.deepEqual(await proven(page, data), [true, true]);
    await page.close();
  });
}
