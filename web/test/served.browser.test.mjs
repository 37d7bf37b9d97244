// The study as a study server serves it (boundary-lab study serve), in headless Chromium with
// real wheel and clicks: straight on loopback, and behind Debian's nginx with a self-signed
// certificate as a lab puts it on the web. Panel links with and without ids, five pages at
// once, the same id twice, a yoked worker before and after their partner's end, every page's
// network cut mid-trial (nginx stopped and started again), a page reloaded mid-trial. No byte
// a page received holds x (1.23 for every row); every log the server wrote is what the native
// kernel makes of its input record.
//
// BL_PROGRAM names the boundary-lab program, BL_PAGE_INPUT_PLAYER the native player.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, passPractice, playTrials, controls, wheel, click } from './browser.mjs';
import { lab, program } from './study-site.mjs';
import { checkServerLogs, nginx, player, proxy, recordTraffic, studyServe } from './study-server.mjs';

const completion = 'https://example.org/done';

function newStudy(participants, trials) {
  const work = mkdtempSync(join(tmpdir(), 'boundary-web-served-'));
  const study = join(work, 'study');
  lab('study', 'init', study, '--participants', String(participants), '--conditions',
    'active,yoked', '--x-min', '1.23', '--x-max', '1.23', '--nq', '2', '--nmaxblock', '2', '--trials', String(trials));
  return { work, study, remove: () => rmSync(work, { recursive: true, force: true }) };
}

// A page of its own browser context, the completion address answered here, its traffic kept.
async function newPage(browser) {
  const context = await browser.newContext({ ignoreHTTPSErrors: true,
    viewport: { width: 1366, height: 768 } });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  const redirects = [];
  await page.route(`${completion}**`, (route) => {
    redirects.push(route.request().url());
    return route.fulfill({ body: 'done' });
  });
  return { page, context, errors, redirects, traffic: recordTraffic(page) };
}

async function openStudy(page, address) {
  await page.goto(address);
  await page.click('.boundary-study-start');
  await passPractice(page);
  await page.waitForSelector('canvas.boundary-trial-picture');
}

// The trials played to the end; resolves to the page's trial rows once the server has the
// session complete.
async function finishStudy(page) {
  const data = await playTrials(page, { target: 1 });
  return JSON.parse(data).filter((row) => row.trial_type === 'boundary-trial');
}

// x is in no byte the page received: no field, no replay line, no number of it.
function assertNoX(traffic, who) {
  assert.ok(traffic.received.length > 10, `${who}: the page's responses were recorded`);
  for (const { url, body } of traffic.received) {
    assert.ok(!/x 1\.23/.test(body), `${who}: ${url} holds x`);
    // The page's own data (plan, replays, answers, the site's record), not the code.
    if (/\/api\/|study\.json/.test(url)) {
      assert.ok(!/"x"|1\.23/.test(body), `${who}: ${url} holds x: ${body.slice(0, 200)}`);
    }
  }
  assert.ok(traffic.received.some(({ url }) => url.includes('/api/plan')), `${who}: a plan`);
}

function figures(rows, traffic, trials) {
  const waits = rows.flatMap((row) => row.answer_wait_ms ?? []);
  const bytes = traffic.sentInputs.reduce((sum, body) => sum + body.length, 0);
  return { waits, bytesPerTrial: Math.round(bytes / trials), batches: traffic.sentInputs.length };
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
}

const skip = (!program && 'BL_PROGRAM is not set') || (!player && 'BL_PAGE_INPUT_PLAYER is not set');

test('served on loopback: panel links with each id and none, five at once, two trials each, the same id twice', { skip }, async () => {
  const made = newStudy(5, 2);
  const server = await studyServe(made.study, ['--completion-url',
    `${completion}?id={recruitment_id}`]);
  const browser = await launch();
  try {
    const links = ['PROLIFIC_PID=pp1&STUDY_ID=s&SESSION_ID=t', 'workerId=mt2', 'SONA_ID=so3',
      'recruitment_id=r4', ''];
    const pages = await Promise.all(links.map(() => newPage(browser)));
    const played = await Promise.all(pages.map(async (p, i) => {
      await openStudy(p.page, `${server.url}/${links[i] ? `?${links[i]}` : ''}`);
      const rows = await finishStudy(p.page);
      await p.page.waitForURL(/example\.org/);
      return rows;
    }));
    const waits = [];
    pages.forEach((p, i) => {
      assert.deepEqual(p.errors, [], links[i]);
      assert.deepEqual(played[i].map((row) => row.trial_end), ['nmaxblock', 'nmaxblock']);
      // The completion address, once, with the worker's id (a fresh one without).
      assert.equal(p.redirects.length, 1);
      const id = links[i] ? links[i].split('&')[0].split('=')[1] : '';
      if (id) assert.equal(p.redirects[0], `${completion}?id=${id}`);
      assertNoX(p.traffic, links[i] || 'no id');
      const f = figures(played[i], p.traffic, 2);
      waits.push(...f.waits);
      assert.ok(f.waits.length >= 8, 'every query waited for the server');
    });
    // The five actives ran, each once; their yoked partners wait.
    const ran = ['P001', 'P003', 'P005', 'P007', 'P009'];
    for (const id of ran) assert.equal(checkServerLogs(made.study, id), 2);
    assert.ok(!existsSync(join(made.study, 'data', 'P002', 'P002-trial1.txt')));
    console.log(`served on loopback: answer round trip seen by the page p50 ` +
      `${percentile(waits, 0.5)} ms, largest ${Math.max(...waits)} ms over ${waits.length}; ` +
      `${figures(played[0], pages[0].traffic, 2).bytesPerTrial} bytes of input batches (JSON) ` +
      `a trial, ${pages[0].traffic.sentInputs.length} batches in 2 trials`);

    // The same id again: the same row, done, and the completion address again.
    const again = await newPage(browser);
    await again.page.goto(`${server.url}/?workerId=mt2`);
    await again.page.waitForURL(/example\.org.*id=mt2/);
    assert.equal(readFileSync(join(made.study, 'participants.csv'), 'utf8').split('\n').length, 12);
    for (const p of [...pages, again]) await p.context.close();
  } finally {
    await browser.close();
    await server.stop();
  }
  made.remove();
});

test('behind nginx: two ids at once on the last free row, a yoked worker before and after the partner, a network cut, a reload', { skip: (skip || (!nginx && 'nginx is not installed')) }, async () => {
  const made = newStudy(1, 1);
  const server = await studyServe(made.study, ['--completion-url',
    `${completion}?id={recruitment_id}`]);
  const front = await proxy(join(made.work, 'nginx'), server.port);
  const browser = await launch();
  try {
    // Two ids at once on the one row that may run now: one gets it, the other is told.
    const pair = await Promise.all(['first', 'rival'].map(async (id) => {
      const p = await newPage(browser);
      await p.page.goto(`${front.url}/?PROLIFIC_PID=${id}`);
      await p.page.waitForFunction(() => document.querySelector('.boundary-study-start') ||
        document.body.innerText.includes('cannot take you now'));
      p.ran = await p.page.evaluate(() => !!document.querySelector('.boundary-study-start'));
      p.id = id;
      return p;
    }));
    assert.deepEqual(pair.map((p) => p.ran).sort(), [false, true], 'one of the two runs');
    const active = pair.find((p) => p.ran);
    await active.page.click('.boundary-study-start');
    await passPractice(active.page);
    await active.page.waitForSelector('canvas.boundary-trial-picture');
    // The yoked row waits for its partner: no one else may run now.
    const early = await newPage(browser);
    await early.page.goto(`${front.url}/?PROLIFIC_PID=early`);
    await early.page.waitForSelector('text=cannot take you now');

    // Mid-trial the connection goes: the page's inputs wait, its query waits for its answer.
    await wheel(active.page, 3);
    await click(active.page, 'hatch');
    await front.stop();
    await click(active.page, 'continue').catch(() => {});
    await wheel(active.page, 2);
    await click(active.page, 'hatch');
    await active.page.waitForSelector('#boundary-study-connection:not([hidden])',
      { timeout: 15000 });
    assert.equal((await controls(active.page)).continue, false, 'no answer while cut off');
    await front.start();
    await active.page.waitForSelector('#boundary-study-connection', { state: 'hidden',
      timeout: 20000 });
    const rows = await finishStudy(active.page);
    await active.page.waitForURL(new RegExp(`example\\.org.*id=${active.id}`));
    assert.equal(rows[0].trial_end, 'nmaxblock');
    assert.deepEqual(active.errors, []);
    assertNoX(active.traffic, 'active');
    assert.equal(checkServerLogs(made.study, 'P001'), 1);

    // Now the partner is done: the yoked worker gets P002 and watches P001's trial; reloaded
    // mid-trial the page goes on with the same session, the trial begun again.
    const yoked = await newPage(browser);
    await openStudy(yoked.page, `${front.url}/?PROLIFIC_PID=late`);
    await click(yoked.page, 'start');
    await yoked.page.waitForTimeout(1500);
    await yoked.page.reload();
    await yoked.page.click('.boundary-study-start');
    await passPractice(yoked.page);
    const watched = await finishStudy(yoked.page);
    await yoked.page.waitForURL(/example\.org.*id=late/);
    assert.equal(watched[0].condition, 'Passive');
    assert.equal(watched[0].trial_end, 'nmaxblock');
    assert.deepEqual(yoked.errors, []);
    assertNoX(yoked.traffic, 'yoked');
    assert.equal(checkServerLogs(made.study, 'P002'), 1);
    const sent = yoked.traffic.sentInputs;
    console.log(`behind nginx: a replayed trial and its first try sent ${sent.reduce((n, body) =>
      n + body.length, 0)} bytes of input batches (JSON) in ${sent.length} batches`);
    // The first try of the trial kept aside, as a rerun keeps it.
    assert.ok(existsSync(join(made.study, 'data', 'P002', 'P002-trial1.txt.1')) ||
      existsSync(join(made.study, 'data', 'P002', 'P002-trial1.inputs.txt.1')),
    'the trial begun again keeps its first try');
    for (const p of [...pair, early, yoked]) await p.context.close();
  } finally {
    await browser.close();
    await front.stop();
    await server.stop();
  }
  made.remove();
});

test('behind nginx: a worker who left comes back with the same link, and the server is killed mid-trial', { skip: (skip || (!nginx && 'nginx is not installed')) }, async () => {
  const made = newStudy(1, 2);
  const options = ['--completion-url', `${completion}?id={recruitment_id}`];
  let server = await studyServe(made.study, options);
  const front = await proxy(join(made.work, 'nginx'), server.port);
  const browser = await launch();
  try {
    // The worker plays a little of trial 1 and closes the tab.
    const first = await newPage(browser);
    await openStudy(first.page, `${front.url}/?workerId=back`);
    await wheel(first.page, 2);
    await click(first.page, 'hatch');
    await first.page.waitForFunction(() =>
      document.querySelector('[data-control="continue"]')?.style.visibility === 'visible');
    await first.context.close();

    // Back with the same link in a new tab: the same participant, trial 1 begun again.
    const back = await newPage(browser);
    await openStudy(back.page, `${front.url}/?workerId=back`);
    await wheel(back.page, 1);
    // The server killed mid-trial and started again on its port: the page's batches wait,
    // then go on to the rebuilt trial.
    await server.kill();
    await click(back.page, 'hatch');
    server = await studyServe(made.study, options, server.port);
    const rows = await finishStudy(back.page);
    await back.page.waitForURL(/example\.org.*id=back/);
    assert.deepEqual(rows.map((row) => row.trial_end), ['nmaxblock', 'nmaxblock']);
    assert.deepEqual(back.errors, []);
    assertNoX(back.traffic, 'back');
    assert.equal(checkServerLogs(made.study, 'P001'), 2);
    const home = join(made.study, 'data', 'P001');
    assert.ok(existsSync(join(home, 'P001-trial1.inputs.txt.1')), 'the first try kept aside');
    const waits = figures(rows, back.traffic, 2).waits;
    console.log(`behind nginx: answer round trip seen by the page p50 ` +
      `${percentile(waits, 0.5)} ms over ${waits.length} (one of them across the restart: ` +
      `${Math.max(...waits)} ms)`);
    await back.context.close();
  } finally {
    await browser.close();
    await front.stop();
    await server.stop();
  }
  made.remove();
});
