// The study page's screens: every button a finger's size in a small window and on a phone (the
// trial's controls too), and a picture that cannot be loaded stops the page before any trial,
// naming it.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { saveData, passPractice } from './browser.mjs';
import { program, servedActiveStudy } from './study-site.mjs';

const skip = !program && 'BL_PROGRAM is not set';
const served = servedActiveStudy('https://example.org/done');

// The smallest width and height of the visible buttons on the page.
function smallestButton(page) {
  return page.evaluate(() => {
    const boxes = [...document.querySelectorAll('#boundary-study button')]
      .filter((b) => b.offsetParent !== null).map((b) => b.getBoundingClientRect());
    return { count: boxes.length, width: Math.min(...boxes.map((b) => b.width)),
      height: Math.min(...boxes.map((b) => b.height)) };
  });
}

const screens = [
  { name: 'in a small window', options: { viewport: { width: 640, height: 400 } } },
  { name: 'on a phone', options: { viewport: { width: 360, height: 640 }, isMobile: true,
    hasTouch: true, deviceScaleFactor: 2 } },
];

for (const { name, options } of screens) {
  test(`every button of the page is 44 px or more ${name}`, { skip }, async () => {
    const context = await served.browser.newContext(options);
    const page = await context.newPage();
    await page.goto(`${served.server.url}/index.html?participant=P001`);
    await page.waitForFunction(() => document.querySelector('.boundary-study-start')
      && !document.querySelector('.boundary-study-start').disabled, null, { timeout: 30000 });
    const welcome = await smallestButton(page);
    assert.ok(welcome.count >= 1);
    assert.ok(welcome.width >= 44 && welcome.height >= 44, JSON.stringify(welcome));
    await page.click('.boundary-study-start');
    await page.waitForSelector('#boundary-practice-continue');
    const practice = await smallestButton(page);
    assert.ok(practice.width >= 44 && practice.height >= 44, JSON.stringify(practice));
    // The trial's own controls too, whatever the page's style sheet gives its buttons.
    await passPractice(page);
    await page.waitForSelector('canvas.boundary-trial-picture');
    const trial = await page.evaluate(() => [...document.querySelectorAll('[data-control]')]
      .map((e) => { const r = e.getBoundingClientRect();
        return { name: e.dataset.control, width: r.width, height: r.height }; }));
    assert.ok(trial.length >= 6);
    for (const c of trial) assert.ok(c.width >= 44 && c.height >= 44, JSON.stringify(c));
    await context.close();
  });
}

test('a picture the server does not have stops the page before any trial, naming it', { skip }, async () => {
  const page = await served.browser.newPage({ viewport: { width: 1366, height: 768 } });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.route('**/images/w_0.35.jpg', (route) => route.fulfill({ status: 404 }));
  await page.goto(`${served.server.url}/index.html?participant=P002`);
  await page.getByText(/The study stopped/).waitFor({ timeout: 30000 });
  assert.match(await page.textContent('#boundary-study'),
    /the picture images\/w_0\.35\.jpg could not be loaded \(the server answered 404\)/);
  assert.equal(await page.locator('canvas.boundary-trial-picture').count(), 0);
  const rows = JSON.parse(await saveData(page));
  assert.equal(rows.filter((r) => r.trial_type === 'boundary-trial').length, 0);
  assert.deepEqual(errors, []);
  await page.close();
});
