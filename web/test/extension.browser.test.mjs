// The study's own part of its page, timeline.js: a consent before and a questionnaire after the
// boundary trials, the welcome in the study's language, kept by the next export; played in
// Chromium, with Start enabled only once every picture is decoded, the page left and full
// screen left during a trial; then imported: the consent's and the questionnaire's data beside
// the logs, the leaving of the page in the report's trials.csv.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { serve, launch, passPractice, playTrials, saveData } from './browser.mjs';
import { program, lab, exportedStudy, trialRows } from './study-site.mjs';

const skip = !program && 'BL_PROGRAM is not set';

const timeline = `window.boundaryStudyTimeline = {
  texts: {
    welcome: ['<h1>Willkommen</h1><p>Drehen Sie das Mausrad über dem Bild.</p>'],
    start: 'Los', next: 'Weiter', previous: 'Zurück',
    loading: 'Die Bilder werden geladen… {done} von {all}', ready: 'Alles geladen.',
    thankYou: '<h1>Vielen Dank</h1><p>Sie sind fertig.</p>',
  },
  before: (jsPsych, study) => [{
    type: jsPsychHtmlButtonResponse,
    stimulus: '<p id="consent">Ich bin einverstanden (' + study.participant + ').</p>',
    choices: ['Ja'], data: { consent: true },
  }],
  after: () => [{
    type: jsPsychSurveyText, questions: [{ prompt: 'Ihr Alter?', name: 'age' }],
  }],
};
`;

// The page left for another window and back, and full screen left, in the running trial.
async function leaveThePage(page) {
  await page.evaluate(async () => {
    window.dispatchEvent(new Event('blur'));
    await new Promise((resolve) => { setTimeout(resolve, 300); });
    window.dispatchEvent(new Event('focus'));
    if (document.fullscreenElement) {
      await document.exitFullscreen();
    } else {
      document.dispatchEvent(new Event('fullscreenchange'));
    }
  });
}

test('timeline.js: a consent and a questionnaire around the trials, kept by the next export, their data imported', { skip }, async () => {
  const made = exportedStudy(['--participants', '1', '--conditions', 'active', '--nq', '2',
    '--nmaxblock', '2']);
  const server = await serve(made.site);
  const browser = await launch();
  try {
    const file = join(made.site, 'timeline.js');
    assert.match(readFileSync(file, 'utf8'), /before: \(jsPsych, study\) => \[\]/);
    writeFileSync(file, timeline);
    assert.match(lab('study', 'export-web', made.study, made.site), /timeline\.js kept: .*edited since/);
    assert.equal(readFileSync(file, 'utf8'), timeline);

    const page = await browser.newPage({ viewport: { width: 1366, height: 768 } });
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    // The pictures held back until the test lets them come.
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    await page.route('**/images/**', async (route) => {
      await held;
      await route.continue();
    });
    await page.goto(`${server.url}/index.html?participant=P001`);
    await page.waitForSelector('#consent');
    assert.match(await page.textContent('#consent'), /einverstanden \(P001\)/);
    await page.click('.jspsych-btn');
    const start = page.locator('.boundary-study-start');
    await start.waitFor();
    assert.match(await page.textContent('#boundary-study'), /Willkommen/);
    assert.match(await start.textContent(), /Los/);
    await page.waitForTimeout(1000);
    assert.ok(await start.isDisabled(), 'Start waits for the pictures');
    assert.match(await page.textContent('.boundary-progress-text'), /geladen… \d+ von 323/);
    release();
    await page.waitForFunction(() => !document.querySelector('.boundary-study-start').disabled,
      null, { timeout: 30000 });
    assert.equal(await page.textContent('.boundary-progress-text'), 'Alles geladen.');
    assert.equal(await page.evaluate(() => boundaryStudyPictures.count()), 323);
    await start.click();
    await passPractice(page);
    await page.waitForSelector('canvas.boundary-trial-picture');
    await leaveThePage(page);
    const played = playTrials(page, { target: 1 });
    await page.waitForSelector('#jspsych-survey-text-next', { timeout: 120000 });
    await page.fill('input[name="age"], #input-0', '31');
    await page.click('#jspsych-survey-text-next');
    const data = await played;
    assert.match(await page.textContent('#boundary-study'), /Vielen Dank/);
    assert.equal(await saveData(page), data);
    assert.deepEqual(errors, []);

    const rows = JSON.parse(data);
    const consent = rows.findIndex((r) => r.consent === true);
    const welcome = rows.findIndex((r) => r.page_part === 'welcome');
    const survey = rows.findIndex((r) => r.trial_type === 'survey-text');
    const [trial] = trialRows(data);
    assert.ok(consent >= 0 && consent < welcome && welcome < rows.indexOf(rows.find(
      (r) => r.trial_type === 'boundary-trial')) && survey > welcome, 'consent, trials, survey');
    assert.equal(rows[survey].response.age, '31');
    assert.deepEqual(trial.interactions.map((i) => i.event),
      ['blur', 'focus', 'fullscreenexit']);
    assert.ok(trial.interactions[1].time - trial.interactions[0].time >= 250);

    writeFileSync(join(made.work, 'P001.json'), data);
    assert.match(lab('study', 'import', made.study, join(made.work, 'P001.json')), /imported P001/);
    const own = JSON.parse(readFileSync(join(made.study, 'data', 'P001', 'P001-page-trials.json'),
      'utf8'));
    assert.ok(own.some((r) => r.consent === true));
    assert.ok(own.some((r) => r.trial_type === 'survey-text' && r.response.age === '31'));
    lab('study', 'report', made.study, '--out', join(made.work, 'report'));
    const [header, first] = readFileSync(join(made.work, 'report', 'trials.csv'), 'utf8')
      .split('\r\n').map((line) => line.split(','));
    const cell = (name) => first[header.indexOf(name)];
    assert.equal(cell('page_blurs'), '1');
    assert.ok(Number(cell('page_away_ms')) >= 250, cell('page_away_ms'));
    assert.equal(cell('page_fullscreen_exits'), '1');
    await page.close();
  } finally {
    await browser.close();
    await server.close();
    made.remove();
  }
});
