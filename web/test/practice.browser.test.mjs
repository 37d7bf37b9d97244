// The wheel practice after Start: passed with a real mouse wheel (its counts a data row of its
// own, beside the trials), and not passable without one: no notch for a while, or a touch,
// and the page says the study needs a mouse with a wheel and where to go, and gives no
// completion address.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { wheelOver, playTrials, saveData } from './browser.mjs';
import { program, servedActiveStudy, trialRows } from './study-site.mjs';

const skip = !program && 'BL_PROGRAM is not set';
const completion = 'https://example.org/done';
const served = servedActiveStudy(completion);

const noWheel = '#boundary-practice-no-wheel';
const next = '#boundary-practice-continue';

async function assertNoWayOn(page) {
  const message = await page.textContent(noWheel);
  assert.match(message, /needs a mouse with a wheel/);
  assert.match(message, /close this page and return to the recruitment site/);
  assert.ok(await page.isDisabled(next));
  assert.doesNotMatch(await page.content(), /example\.org/);
}

test('the practice is passed with the mouse wheel, and kept as a row of its own', { skip }, async () => {
  const page = await served.browser.newPage({ viewport: { width: 1366, height: 768 } });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.route(`${completion}**`, (route) => route.fulfill({ body: 'done' }));
  await page.goto(`${served.server.url}/index.html?participant=P001`);
  await page.click('.boundary-study-start');
  await page.waitForSelector('#boundary-practice-picture');
  // The site's picture it shows, from the bytes the page loaded before Start.
  const picture = () => page.getAttribute('#boundary-practice-picture', 'data-picture');
  assert.equal(await picture(), 'images/w_0.00.jpg');
  // Past the mark and back: the picture follows the wheel; Continue comes at the mark.
  await wheelOver(page, '#boundary-practice-picture', 5);
  assert.equal(await picture(), 'images/w_0.25.jpg');
  assert.ok(await page.isDisabled(next));
  await wheelOver(page, '#boundary-practice-picture', -7);
  assert.equal(await picture(), 'images/w_-0.10.jpg');
  assert.ok(await page.isDisabled(next));
  await wheelOver(page, '#boundary-practice-picture', 10);
  assert.equal(await picture(), 'images/w_0.40.jpg');
  assert.ok(await page.isEnabled(next));
  assert.ok(await page.isHidden(noWheel));
  await page.click(next);
  await page.waitForSelector('canvas.boundary-trial-picture');
  const data = await playTrials(page, { target: 1 });
  assert.equal(await saveData(page), data);
  const rows = JSON.parse(data);
  const practice = rows.filter((r) => r.trial_type === 'wheel-practice');
  assert.equal(practice.length, 1);
  const welcome = rows.findIndex((r) => r.page_part === 'welcome');
  assert.ok(welcome >= 0, 'the welcome is a row of its own');
  assert.equal(rows[welcome + 1], practice[0], 'the practice comes first after the welcome');
  assert.equal(practice[0].participant, 'P001');
  assert.equal(practice[0].wheel_events, 22);
  assert.equal(practice[0].wheel_notches, 22);
  assert.equal(practice[0].no_wheel_shown, false);
  assert.ok(practice[0].reached_ms > 0 && practice[0].rt >= practice[0].reached_ms);
  assert.equal(trialRows(data).length, 1);
  assert.deepEqual(errors, []);
  await page.close();
});

test('no wheel notch for a while: the study needs a wheel, and the practice holds', { skip }, async () => {
  const page = await served.browser.newPage({ viewport: { width: 1366, height: 768 } });
  await page.clock.install();
  await page.goto(`${served.server.url}/index.html?participant=P002`);
  await page.click('.boundary-study-start');
  await page.waitForSelector('#boundary-practice-picture');
  await page.mouse.move(600, 300);
  await page.clock.fastForward(19000);
  assert.ok(await page.isHidden(noWheel));
  await page.clock.fastForward(2000);
  await page.waitForSelector(noWheel);
  await assertNoWayOn(page);
  // A click on the picture is no way past either.
  await page.click('#boundary-practice-picture');
  await page.clock.fastForward(60000);
  await assertNoWayOn(page);
  assert.equal(await page.locator('canvas.boundary-trial-picture').count(), 0);
  await page.close();
});

test('a touch screen: a tap tells at once that the study needs a mouse with a wheel', { skip }, async () => {
  const context = await served.browser.newContext({ viewport: { width: 800, height: 1200 },
    hasTouch: true });
  const page = await context.newPage();
  await page.goto(`${served.server.url}/index.html?participant=P003`);
  await page.tap('.boundary-study-start');
  await page.waitForSelector('#boundary-practice-picture');
  assert.ok(await page.isHidden(noWheel));
  await page.tap('#boundary-practice-picture');
  await page.waitForSelector(noWheel);
  await assertNoWayOn(page);
  await context.close();
});
