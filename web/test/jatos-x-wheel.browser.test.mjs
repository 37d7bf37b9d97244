// A study as a jsPsych researcher puts it on JATOS, end to end: exported with --jatos after its
// timeline.js was filled in (a consent before the trials, a questionnaire after), the archive's
// assets served beside a stand-in for jatos.js that records every call, and played in headful
// Chromium under an X server of our own, the first trial's wheel turned by real X input faster
// than the browser's frames (40 notches 5 ms apart: the picture at 2.00, every notch counted).
// What JATOS was handed (the rows appended as each trial ended, a line each: its results text)
// imports into the study, the consent and the questionnaire kept beside the logs and the
// trials.csv of the report holding the page's wheel events and its page_* columns. Skipped,
// saying why, where no X server can be started or xdotool is missing.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import {
  serve, startXServer, launchHeaded, pointAtWithX, xWheelBurst, shownPicture, passPractice,
  playTrials,
} from './browser.mjs';
import { program, lab, exportedStudy, trialRows } from './study-site.mjs';
import { readZip } from './zip.mjs';

const completion = 'https://example.org/done';
const x = program ? await startXServer() : { missing: 'BL_PROGRAM is not set' };
const skip = x.missing ? `the JATOS study with real X wheel input: ${x.missing}` : false;

const timeline = `window.boundaryStudyTimeline = {
  before: (jsPsych, study) => [{
    type: jsPsychHtmlButtonResponse,
    stimulus: '<p id="consent">I agree to take part (' + study.participant + ').</p>',
    choices: ['I agree'], data: { consent: true },
  }],
  after: () => [{
    type: jsPsychSurveyText, questions: [{ prompt: 'Your age?', name: 'age' }],
  }],
};
`;

// jatos.js as JATOS gives it to the page, each call recorded for the test.
const jatosStub = `(function () {
  const record = (name, args) => window.jatosCall(JSON.stringify({ name, args }));
  window.jatos = {
    urlQueryParameters: { participant: 'P001', PROLIFIC_PID: 'abc' },
    onLoad: (go) => setTimeout(go, 0),
    appendResultData: async (data) => record('appendResultData', [data]),
    submitResultData: async (data) => record('submitResultData', [data]),
    endStudy: async (...args) => record('endStudy', args),
    endStudyAndRedirect: (url, ...args) => {
      record('endStudyAndRedirect', [url, ...args]);
      setTimeout(() => { window.location.href = url; }, 0);
    },
  };
})();
`;

// The archive's assets, as JATOS serves them, with jatos.js beside them: their folder.
function jatosAssets(made) {
  const files = readZip(readFileSync(join(made.site, 'study.jzip')));
  const jas = JSON.parse(files.get([...files.keys()].find((name) => name.endsWith('.jas'))));
  const assets = jas.data.dirName;
  const served = join(made.work, 'jatos');
  for (const [name, bytes] of files) {
    if (!name.startsWith(`${assets}/`)) continue;
    const target = join(served, name.slice(assets.length + 1));
    mkdirSync(dirname(target), { recursive: true });
    writeFileSync(target, bytes);
  }
  assert.equal(readFileSync(join(served, 'timeline.js'), 'utf8'), timeline);
  writeFileSync(join(served, 'jatos.js'), jatosStub);
  return served;
}

// Waits until no wheel event has come for a while; resolves to the events the trial counted.
async function burstOver(page) {
  let seen = -1;
  for (;;) {
    await page.waitForTimeout(300);
    const now = await page.evaluate(() => window.wheelEvents);
    if (now === seen) return now;
    seen = now;
  }
}

test('a JATOS study with a consent and a questionnaire in headful Chromium, a fast real wheel counted notch for notch, imported', { skip }, async (t) => {
  const made = exportedStudy(['--participants', '1', '--conditions', 'active', '--nq', '2',
    '--nmaxblock', '2', '--trials', '2'], ['--jatos']);
  writeFileSync(join(made.site, 'timeline.js'), timeline);
  assert.match(lab('study', 'export-web', made.study, made.site, '--jatos', '--completion-url',
    `${completion}?id={recruitment_id}`), /timeline\.js kept/);
  const server = await serve(jatosAssets(made));
  const browser = await launchHeaded(x);
  try {
    const page = await browser.newPage({ viewport: null });
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    const calls = [];
    await page.exposeFunction('jatosCall', (call) => calls.push(JSON.parse(call)));
    await page.route(`${completion}**`, (route) => route.fulfill({ body: 'done' }));
    await page.addInitScript(() => {
      window.wheelEvents = 0;
      addEventListener('wheel', (event) => {
        if (event.target.matches?.('canvas.boundary-trial-picture')) window.wheelEvents += 1;
      }, { capture: true });
    });
    await page.goto(`${server.url}/index.html`);
    await page.waitForSelector('#consent');
    assert.match(await page.textContent('#consent'), /take part \(P001\)/);
    await page.click('.jspsych-btn');
    const start = page.locator('.boundary-study-start');
    await page.waitForFunction(() => document.querySelector('.boundary-study-start')
      && !document.querySelector('.boundary-study-start').disabled, null, { timeout: 30000 });
    await start.click();
    await passPractice(page);
    await page.waitForSelector('canvas.boundary-trial-picture');
    // Start took the window to full screen (where the window manager lets it): the trial laid
    // out again before the pointer goes onto its picture.
    await page.waitForFunction(() => document.fullscreenElement !== null, null,
      { timeout: 3000 }).catch(() => {});
    await page.waitForTimeout(300);
    assert.equal(await shownPicture(page), '0.00');
    await pointAtWithX(page, x, 'canvas.boundary-trial-picture');
    await xWheelBurst(x, 40, 5);
    const events = await burstOver(page);
    t.diagnostic(`40 notches 5 ms apart: ${events} wheel events, the picture ` +
      `${await shownPicture(page)}`);
    assert.equal(await shownPicture(page), '2.00');

    const played = playTrials(page, { target: 1 });
    await page.waitForSelector('#jspsych-survey-text-next', { timeout: 120000 });
    await page.fill('#input-0', '31');
    await page.click('#jspsych-survey-text-next');
    const data = await played;
    await page.waitForURL(`${completion}?id=abc`, { timeout: 20000 });
    assert.deepEqual(errors, []);

    const rows = JSON.parse(data);
    const [first] = trialRows(data);
    const consent = rows.findIndex((r) => r.consent === true);
    const trial = rows.findIndex((r) => r.trial_type === 'boundary-trial');
    const survey = rows.findIndex((r) => r.trial_type === 'survey-text');
    assert.ok(consent >= 0 && consent < trial && survey > trial,
      'the consent before the trials, the questionnaire after them');
    const scrolls = first.log.split('\r\n').filter((line) => line.startsWith('scroll '));
    assert.equal(scrolls[39].split(' ')[1], '2.00');
    assert.ok(first.wheel_events >= events, `${first.wheel_events} wheel events`);
    const appends = calls.filter((c) => c.name === 'appendResultData');
    assert.equal(appends.length, rows.length);
    assert.deepEqual(calls.map((c) => c.name).filter((n) => n !== 'appendResultData'),
      ['submitResultData', 'endStudyAndRedirect']);

    // JATOS's results text: the rows it was handed, a line each.
    const results = join(made.work, 'jatos-results.txt');
    writeFileSync(results, appends.map((c) => c.args[0]).join(''));
    assert.match(lab('study', 'import', made.study, results), /imported P001 \(2 trials\)/);
    const own = JSON.parse(readFileSync(join(made.study, 'data', 'P001',
      'P001-page-trials.json'), 'utf8'));
    assert.ok(own.some((r) => r.consent === true));
    assert.ok(own.some((r) => r.trial_type === 'survey-text' && r.response.age === '31'));
    lab('study', 'report', made.study, '--out', join(made.work, 'report'));
    const [header, ...lines] = readFileSync(join(made.work, 'report', 'trials.csv'), 'utf8')
      .split('\r\n').filter(Boolean).map((line) => line.split(','));
    assert.equal(lines.length, 2);
    const cell = (name) => {
      assert.ok(header.includes(name), `trials.csv has ${name}`);
      return lines[0][header.indexOf(name)];
    };
    assert.equal(cell('wheel_events'), String(first.wheel_events));
    for (const name of ['page_blurs', 'page_away_ms', 'page_fullscreen_exits']) {
      assert.match(cell(name), /^\d+$/, name);
    }
  } finally {
    await browser.close();
    await server.close();
    await x.stop();
    made.remove();
  }
});
