// The study as JATOS runs it: the archive study export-web --jatos writes, read back (one .jas
// description and one folder of the study's assets, the page loading jatos.js), its assets
// served with a stand-in for JATOS's jatos.js that records every call; played in Chromium, the
// participant chosen by the study link's parameters: each trial's row handed to JATOS as the
// trial ends, the whole data at the end, then JATOS's end of the study with the redirect to the
// completion address. What JATOS would keep (the appended rows) imports as a result file.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { serve, launch, passPractice, playTrials } from './browser.mjs';
import { program, lab, exportedStudy, trialRows } from './study-site.mjs';
import { readZip } from './zip.mjs';

const skip = !program && 'BL_PROGRAM is not set';
const completion = 'https://example.org/done';

// jatos.js as the page sees it in JATOS, every call recorded in window.jatosCalls (and told to
// the test, which keeps them past the redirect).
const jatosStub = `window.jatosCalls = [];
(function () {
  const record = (name, args) => {
    const call = { name, args, at: performance.now() };
    window.jatosCalls.push(call);
    if (window.jatosCall) window.jatosCall(JSON.stringify(call));
  };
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

test('the JATOS study archive: as JATOS documents it, each trial appended as it ends, the study ended with the redirect', { skip }, async () => {
  const made = exportedStudy(['--participants', '1', '--conditions', 'active', '--nq', '2',
    '--nmaxblock', '2', '--trials', '2'], ['--jatos', '--completion-url',
    `${completion}?id={recruitment_id}`]);
  const browser = await launch();
  let server;
  try {
    const files = readZip(readFileSync(join(made.site, 'study.jzip')));
    const top = [...files.keys()].filter((name) => !name.includes('/'));
    const folders = new Set([...files.keys()].filter((name) => name.includes('/'))
      .map((name) => name.split('/')[0]));
    assert.equal(top.length, 1);
    assert.match(top[0], /\.jas$/);
    assert.equal(folders.size, 1);
    const jas = JSON.parse(files.get(top[0]));
    assert.equal(jas.version, '3');
    const [assets] = folders;
    assert.equal(jas.data.dirName, assets);
    assert.equal(jas.data.componentList.length, 1);
    const page = `${assets}/${jas.data.componentList[0].htmlFilePath}`;
    assert.match(files.get(page).toString(), /<script src="jatos.js"><\/script>/);
    assert.ok(files.has(`${assets}/timeline.js`) && files.has(`${assets}/images/w_0.05.jpg`));

    // The study's assets as JATOS serves them, jatos.js beside them.
    const served = join(made.work, 'jatos');
    for (const [name, bytes] of files) {
      if (!name.startsWith(`${assets}/`)) continue;
      const target = join(served, name.slice(assets.length + 1));
      mkdirSync(dirname(target), { recursive: true });
      writeFileSync(target, bytes);
    }
    writeFileSync(join(served, 'jatos.js'), jatosStub);
    server = await serve(served);
    const tab = await browser.newPage({ viewport: { width: 1366, height: 768 } });
    const errors = [];
    tab.on('pageerror', (error) => errors.push(error.message));
    const calls = [];
    await tab.exposeFunction('jatosCall', (call) => calls.push(JSON.parse(call)));
    await tab.route(`${completion}**`, (route) => route.fulfill({ body: 'done' }));
    // The study link's parameters come through jatos.js, not the page's address.
    await tab.goto(`${server.url}/index.html`);
    await tab.click('.boundary-study-start');
    await passPractice(tab);
    await tab.waitForSelector('canvas.boundary-trial-picture');
    const appendsBefore = () => calls.filter((c) => c.name === 'appendResultData').length;
    const beforeTrials = appendsBefore();
    const data = await playTrials(tab, { target: 1 });
    await tab.waitForURL(`${completion}?id=abc`, { timeout: 20000 });
    assert.deepEqual(errors, []);

    const rows = JSON.parse(data);
    assert.equal(trialRows(data).length, 2);
    assert.equal(trialRows(data)[0].recruitment_id, 'abc');
    const appends = calls.filter((c) => c.name === 'appendResultData');
    // One append a finished trial, the row as a JSON line; the trials' among them.
    assert.equal(appends.length, rows.length);
    assert.ok(beforeTrials >= 1, 'rows before the trials went as they ended');
    assert.deepEqual(appends.map((c) => JSON.parse(c.args[0])[0]), rows);
    assert.ok(appends.every((c) => c.args[0].endsWith('\n')));
    // Then the whole data, then the end with the redirect, in that order.
    const names = calls.map((c) => c.name).filter((n) => n !== 'appendResultData');
    assert.deepEqual(names, ['submitResultData', 'endStudyAndRedirect']);
    assert.equal(calls.find((c) => c.name === 'submitResultData').args[0], data);
    const end = calls.find((c) => c.name === 'endStudyAndRedirect');
    assert.equal(end.args[0], `${completion}?id=abc`);
    assert.equal(end.args[1], true);
    const lastAppend = calls.lastIndexOf(appends[appends.length - 1]);
    assert.ok(lastAppend < calls.indexOf(end));

    // What JATOS keeps of a participant who left after the first trial: the rows appended so
    // far, a line each; study import takes it as a result file.
    const firstTrial = rows.findIndex((r) => r.trial_type === 'boundary-trial');
    const left = appends.slice(0, firstTrial + 1).map((c) => c.args[0]).join('');
    writeFileSync(join(made.work, 'jatos-result.txt'), left);
    assert.match(lab('study', 'import', made.study, join(made.work, 'jatos-result.txt')),
      /imported P001 \(1 trial\)/);
    await tab.close();
  } finally {
    await browser.close();
    await server?.close();
    made.remove();
  }
});
