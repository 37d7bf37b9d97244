// A whole study on the web as a lab runs it: study init, export-web, an active participant
// played in headless Chromium with real wheel and clicks through the exported site, study
// import of what the page produced, export again, their yoked partner played, import, then
// study status and study report on it.
//
// BL_PROGRAM names the boundary-lab program (its bin/ holds the pictures and web/).

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { serve, launch, playParticipant } from './browser.mjs';
import { loadSchema, schemaProblems } from './schema.mjs';

const program = process.env.BL_PROGRAM && resolve(process.env.BL_PROGRAM);

function lab(...args) {
  return execFileSync(program, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

test('a study exported to the web, played in Chromium and imported back', { skip: !program && 'BL_PROGRAM is not set' }, async () => {
  const work = mkdtempSync(join(tmpdir(), 'boundary-web-study-'));
  const study = join(work, 'study');
  const site = join(work, 'site');
  lab('study', 'init', study, '--participants', '1', '--nq', '2', '--nmaxblock', '2',
    '--conditions', 'active,yoked');
  const first = lab('study', 'export-web', study, site, '--completion-url',
    'https://example.org/done?id={recruitment_id}');
  assert.match(first, /1 participant\(s\) can run \(P001\); 1 waiting/);
  assert.doesNotMatch(readFileSync(join(site, 'plans', 'P001.json'), 'utf8'), new RegExp(work));
  assert.deepEqual(schemaProblems(loadSchema('plan.schema.json'),
    JSON.parse(readFileSync(join(site, 'plans', 'P001.json'), 'utf8'))), []);

  const server = await serve(site);
  const browser = await launch();
  try {
    const page = await browser.newPage({ viewport: { width: 1366, height: 768 } });
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    // The completion address is not followed here: the test reads the data first.
    await page.route('https://example.org/**', (route) => route.fulfill({ body: 'done' }));
    const p001 = await playParticipant(page,
      `${server.url}/index.html?participant=P001&PROLIFIC_PID=abc`, { target: 1 });
    writeFileSync(join(work, 'P001.json'), p001);
    const [row] = JSON.parse(p001).filter((r) => r.trial_type === 'boundary-trial');
    // The row as the page wrote it holds to the schema study import reads it by.
    assert.deepEqual(schemaProblems(loadSchema('trial-data.schema.json'), row), []);
    assert.equal(row.participant, 'P001');
    assert.equal(row.recruitment_id, 'abc');
    assert.equal(row.trial_end, 'nmaxblock');
    assert.match(row.log, /^start\r\nx /);

    // A participant not on the site yet, and an id of no one.
    await page.goto(`${server.url}/index.html?participant=P002`);
    await page.waitForSelector('text=names no participant');
    assert.match(lab('study', 'import', study, join(work, 'P001.json')), /imported P001/);
    assert.throws(() => lab('study', 'import', study, join(work, 'P001.json')),
      /P001 has run already/);

    assert.match(lab('study', 'export-web', study, site), /1 participant\(s\) can run \(P002\)/);
    await playParticipant(page, `${server.url}/index.html?participant=P002`, { save: false });
    // This one as jsPsych's CSV data, the log's line ends inside its quoted cell.
    writeFileSync(join(work, 'P002.csv'), await page.evaluate(() => window.boundaryStudyCsv));
    assert.match(lab('study', 'import', study, join(work, 'P002.csv')), /imported P002/);
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    await server.close();
  }
  const status = lab('study', 'status', study);
  assert.match(status, /P001\s+active\s+-\s+done/);
  assert.match(status, /P002\s+yoked\s+P001\s+done/);
  lab('study', 'report', study, '--out', join(work, 'report'));
  const trials = readFileSync(join(work, 'report', 'trials.csv'), 'utf8').split('\r\n');
  const header = trials[0].split(',');
  const web = header.indexOf('web');
  assert.ok(web > 0, 'trials.csv has a web column');
  const rows = trials.slice(1).filter(Boolean).map((line) => line.split(','));
  assert.deepEqual(rows.map((r) => [r[0], r[web]]), [['P001', 'true'], ['P002', 'true']]);
  rmSync(work, { recursive: true, force: true });
});
