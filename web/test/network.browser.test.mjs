// The study page when the network fails: a yoked participant's replays are all on the page
// before the first trial, fetched again while the server is gone; once the trials run, a server
// that is gone loses nothing. And a replay changed on the site since the export stops the page
// before it starts, whether the browser's SHA-256 or js-sha256's (no secure context) checks it.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { appendFileSync, cpSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { serve, launch, passPractice, playTrials, saveData } from './browser.mjs';
import { program, yokedStudy, trialRows } from './study-site.mjs';

const skip = !program && 'BL_PROGRAM is not set';
let made;
let browser;

before(async () => {
  if (skip) return;
  browser = await launch();
  made = await yokedStudy(browser, 2);
});

after(async () => {
  await browser?.close();
  made?.remove();
});

function plan() {
  return JSON.parse(readFileSync(join(made.site, 'plans', 'P002.json'), 'utf8'));
}

async function newPage() {
  const page = await browser.newPage({ viewport: { width: 1366, height: 768 } });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  return { page, errors };
}

// Every trial of the plan ran to its end with its log, and holds the SHA-256 of its replay.
function assertEveryTrial(data) {
  const rows = trialRows(data);
  assert.deepEqual(rows.map((r) => r.plan_trial), [1, 2]);
  for (const [i, row] of rows.entries()) {
    assert.match(row.log, /^start\r\n/, `trial ${i + 1} has its log`);
    assert.notEqual(row.trial_end, 'error', `trial ${i + 1}: ${row.error}`);
    assert.equal(row.replay_sha256, plan().trials[i].replay_sha256);
  }
}

test('a server gone before the first trial: the page waits, says so, and goes on when it is back', { skip }, async () => {
  const server = await serve(made.site);
  const { page, errors } = await newPage();
  try {
    // The plan comes; then the server goes, before any replay is fetched.
    await page.route('**/plans/P002.json', async (route) => {
      const response = await route.fetch();
      await server.stop();
      await route.fulfill({ response });
    });
    await page.goto(`${server.url}/index.html?participant=P002`);
    const waiting = page.locator('.boundary-study-waiting');
    await waiting.waitFor({ timeout: 10000 });
    assert.match(await page.textContent('#boundary-study'),
      /connection to the study’s server was lost[\s\S]*tries again[\s\S]*the replay of trial 1/);
    assert.equal(await page.locator('.boundary-study-start').count(), 0);
    // Still waiting a while later, and the message says what for.
    await page.waitForTimeout(2500);
    assert.equal(await page.locator('.boundary-study-start').count(), 0);
    await waiting.waitFor();
    await server.start();
    await page.click('.boundary-study-start', { timeout: 20000 });
    await passPractice(page);
    const data = await playTrials(page);
    assertEveryTrial(data);
    assert.equal(await saveData(page), data);
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
    await server.close();
  }
});

test('a server gone once the first trial started loses nothing, and no trial fetches', { skip }, async () => {
  const server = await serve(made.site);
  const { page, errors } = await newPage();
  try {
    await page.goto(`${server.url}/index.html?participant=P002`);
    await page.click('.boundary-study-start');
    await passPractice(page);
    await page.waitForSelector('canvas.boundary-trial-picture');
    await server.stop();
    const requests = [];
    page.on('request', (request) => requests.push(request.url()));
    const data = await playTrials(page);
    assertEveryTrial(data);
    assert.deepEqual(requests, []);
    assert.equal(await saveData(page), data);
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
    await server.close();
  }
});

// The page as on plain http: no secure context, so no crypto.subtle; js-sha256's calls counted.
function withoutSubtle() {
  Object.defineProperty(window, 'isSecureContext', { value: false });
  Object.defineProperty(Crypto.prototype, 'subtle', { get: () => undefined });
  let wrapped;
  Object.defineProperty(window, 'sha256', {
    configurable: true,
    get: () => wrapped,
    set: (sha256) => {
      window.sha256Calls = 0;
      wrapped = (bytes) => {
        window.sha256Calls += 1;
        return sha256(bytes);
      };
    },
  });
}

test('a replay changed on the site after the export: the page refuses to start', { skip }, async () => {
  const site = join(made.work, 'changed-site');
  cpSync(made.site, site, { recursive: true });
  const server = await serve(site);
  const address = `${server.url}/index.html?participant=P002`;
  const refusal = /The replay of trial 2 on the study’s server is not the one the study was/;
  try {
    // Unchanged, the bytes' SHA-256 by js-sha256 is the plan's: the page starts.
    {
      const { page, errors } = await newPage();
      await page.addInitScript(withoutSubtle);
      await page.goto(address);
      await page.waitForSelector('.boundary-study-start');
      assert.equal(await page.evaluate(() => window.sha256Calls), 2);
      assert.equal(await page.evaluate(() => window.crypto.subtle), undefined);
      assert.deepEqual(errors, []);
      await page.close();
    }
    appendFileSync(join(site, plan().trials[1].replay), 'scroll 0.05 1 1\r\n');
    for (const secure of [true, false]) {
      const { page, errors } = await newPage();
      if (!secure) await page.addInitScript(withoutSubtle);
      await page.goto(address);
      await page.getByText(refusal).waitFor();
      assert.match(await page.textContent('#boundary-study'), /cannot start/);
      assert.equal(await page.locator('.boundary-study-start').count(), 0);
      if (!secure) assert.equal(await page.evaluate(() => window.sha256Calls), 2);
      assert.deepEqual(errors, []);
      await page.close();
    }
  } finally {
    await server.close();
  }
});
