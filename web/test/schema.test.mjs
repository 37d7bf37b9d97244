// The study page's plan and data held to their schemas (web/schema) on the JavaScript side: the
// plugin's declared data and the rows it writes, the fields of the plan the study page reads
// and those it adds to each row. (The plans the program writes and the rows a whole study's
// page writes are held to them in study.browser.test.mjs and the C++ tests.)

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { BoundaryTrial, jspsych, testUtils } from './jsdom-page.mjs';
import { loadSchema, rowSchemaOf, schemaPart, schemaProblems } from './schema.mjs';

const planSchema = loadSchema('plan.schema.json');
const dataSchema = loadSchema('trial-data.schema.json');
const pageSource = readFileSync(join(import.meta.dirname, '../src/boundary-study.js'), 'utf8');

const fieldsOf = (part) => Object.keys(part.properties).sort();

test('the plugin declares the data the schema says it writes, each of the schema\'s type', () => {
  const { ParameterType } = jspsych;
  const types = new Map([[ParameterType.STRING, 'string'], [ParameterType.INT, 'integer'],
    [ParameterType.FLOAT, 'number'], [ParameterType.BOOL, 'boolean'],
    [ParameterType.COMPLEX, 'object']]);
  const declared = Object.fromEntries(Object.entries(BoundaryTrial.info.data)
    .map(([name, p]) => [name, p.array ? 'array' : types.get(p.type)]));
  const written = Object.fromEntries(Object.entries(rowSchemaOf(dataSchema, 'plugin').properties)
    .map(([name, p]) => [name, [p.type].flat().find((t) => t !== 'null')]));
  assert.deepEqual(declared, written);
});

test('the rows the plugin writes hold to the schema, a refused block\'s too', async () => {
  const replay = readFileSync(join(import.meta.dirname, '../../tests/data/replay/recorded.txt'),
    'latin1');
  const timeline = [
    { type: BoundaryTrial, label: 'Trial 1', log_name: 'P001-trial1.txt', x: 1.5, epsilon: 0.1,
      Nq: 3, Nmaxblock: 3, delta: 0.3 },
    { type: BoundaryTrial, label: 'Watched', condition: 'Passive', replay: 'recorded.txt',
      replay_text: replay },
    { type: BoundaryTrial, label: 'Bad', x: 0, epsilon: 0, Nq: 0, Nmaxblock: 1, delta: 1 },
  ];
  const { getData, finished } = await testUtils.simulateTimeline(timeline, 'data-only',
    { default: { participant: { seed: 5 } } });
  await finished;
  const rows = getData().values();
  assert.deepEqual(rows.map((r) => r.trial_end).at(-1), 'error');
  const schema = rowSchemaOf(dataSchema, 'plugin', 'jspsych');
  rows.forEach((row, i) => assert.deepEqual(schemaProblems(schema, row), [], `row ${i}`));
  // The check tells a row that breaks it.
  assert.deepEqual(schemaProblems(schema, { ...rows[0], trial_end: 'done', log_lines: '3' }),
    ['log_lines: not integer', 'trial_end: done is none of the schema\'s values']);
});

test('the study page reads only the plan\'s fields and adds the page\'s to each row', () => {
  const read = (pattern) => [...new Set([...pageSource.matchAll(pattern)].map((m) => m[1]))];
  const planFields = read(/\bplan\.(\w+)/g);
  const trialFields = read(/\bt\.(\w+)/g);
  assert.ok(planFields.includes('plan_token') && trialFields.includes('replay_sha256'));
  for (const name of planFields) {
    assert.ok(fieldsOf(schemaPart(planSchema, 'exportedPlan')).includes(name), `plan.${name}`);
  }
  for (const name of trialFields) {
    assert.ok(fieldsOf(schemaPart(planSchema, 'exportedTrial')).includes(name), `trial's ${name}`);
  }
  // What the page adds: to every row (addProperties), to a trial's (its data), interactions.
  const added = pageSource.match(/addProperties\(\{([\s\S]*?)\}\);/)[1];
  const trialData = pageSource.match(/\bdata: \{([^}]*plan_trial[^}]*)\}/)[1];
  const keys = (text) => [...text.matchAll(/(\w+):/g)].map((m) => m[1]);
  const pageFields = [...keys(added), ...keys(trialData),
    ...read(/\bdata\.(interactions) =/g)].sort();
  assert.deepEqual(pageFields, fieldsOf(rowSchemaOf(dataSchema, 'page')));
});
