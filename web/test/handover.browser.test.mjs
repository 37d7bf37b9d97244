// The study page hands its data over before it lets the participant go: to JATOS
// (jatos.submitResultData, stubbed here), tried again as it fails; where it keeps failing, or
// there is no study server, as a file the participant saves. The completion address is followed
// only after the hand-over.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { passPractice, playTrials, saveData } from './browser.mjs';
import { program, servedActiveStudy, trialRows } from './study-site.mjs';

const skip = !program && 'BL_PROGRAM is not set';
const completion = 'https://example.org/done';
const served = servedActiveStudy(completion);

// A page whose JATOS rejects the first `failures` submits (all of them if Infinity); resolves
// to { page, errors, submits, redirects }: each submit's time, data and answer, and each
// time the completion address was followed.
async function jatosPage(failures) {
  const page = await served.browser.newPage({ viewport: { width: 1366, height: 768 } });
  const errors = [];
  const submits = [];
  const redirects = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.route(`${completion}**`, (route) => {
    redirects.push(Date.now());
    return route.fulfill({ body: 'done' });
  });
  if (failures !== null) {
    await page.exposeFunction('jatosSubmit', (data) => {
      const ok = submits.length >= failures;
      submits.push({ at: Date.now(), data, ok });
      return ok;
    });
    await page.addInitScript(() => {
      window.jatos = {
        onLoad: (go) => setTimeout(go, 0),
        submitResultData: async (data) => {
          if (!(await window.jatosSubmit(data))) throw new Error('503 Service Unavailable');
        },
        endStudy: () => {},
      };
    });
  }
  return { page, errors, submits, redirects };
}

async function play(page, id) {
  await page.goto(`${served.server.url}/index.html?participant=${id}&PROLIFIC_PID=abc`);
  await page.click('.boundary-study-start');
  await passPractice(page);
  const data = await playTrials(page, { target: 1 });
  assert.equal(trialRows(data)[0].trial_end, 'nmaxblock');
  return data;
}

test('a submit that fails three times, then goes through: sent once, then the redirect', { skip }, async () => {
  const { page, errors, submits, redirects } = await jatosPage(3);
  const data = await play(page, 'P001');
  await page.waitForURL(`${completion}?id=abc`, { timeout: 20000 });
  assert.deepEqual(submits.map((s) => s.ok), [false, false, false, true]);
  for (const s of submits) assert.equal(s.data, data);
  // Backing off: 1, 2 and 4 s between the tries.
  const gaps = submits.slice(1).map((s, i) => s.at - submits[i].at);
  for (const [i, gap] of gaps.entries()) {
    assert.ok(gap >= 1000 * 2 ** i - 100 && gap < 1000 * 2 ** i + 1500, `gap ${i + 1}: ${gap} ms`);
  }
  assert.equal(redirects.length, 1);
  assert.ok(redirects[0] >= submits[3].at, 'redirected after the data went');
  await page.waitForTimeout(500);
  assert.equal(submits.length, 4, 'sent once');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a submit that always fails: the data is saved as a file, and only then the redirect', { skip }, async () => {
  const { page, errors, submits, redirects } = await jatosPage(Infinity);
  const data = await play(page, 'P002');
  const save = page.locator('#boundary-study-save');
  await save.waitFor({ timeout: 30000 });
  assert.equal(await save.textContent(), 'Save the data as a file');
  assert.equal(submits.length, 5, 'the first try and four more');
  assert.match(await page.textContent('#boundary-study'),
    /could not be sent[\s\S]*send the file to the researcher[\s\S]*Do not close the page/);
  // Held on the page, however long, until the file is saved.
  await page.waitForTimeout(4000);
  assert.deepEqual(redirects, []);
  assert.equal(await saveData(page), data);
  const saved = Date.now();
  await page.waitForURL(`${completion}?id=abc`, { timeout: 10000 });
  assert.ok(redirects[0] >= saved);
  assert.deepEqual(errors, []);
  await page.close();
});

test('no study server on the page: the file is the hand-over, and the redirect waits for it', { skip }, async () => {
  const { page, errors, redirects } = await jatosPage(null);
  const data = await play(page, 'P003');
  assert.match(await page.textContent('#boundary-study'),
    /no study server[\s\S]*save it as a file/);
  await page.waitForTimeout(4000);
  assert.deepEqual(redirects, []);
  assert.equal(await saveData(page), data);
  await page.waitForURL(`${completion}?id=abc`, { timeout: 10000 });
  assert.deepEqual(errors, []);
  await page.close();
});
