// A study made with the real program (study init) and exported to the web (study export-web):
// the site that the page tests serve. BL_PROGRAM names the boundary-lab program (its bin/
// holds the pictures and web/).

import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { before, after } from 'node:test';
import { serve, launch, playParticipant } from './browser.mjs';

export const program = process.env.BL_PROGRAM && resolve(process.env.BL_PROGRAM);

export function lab(...args) {
  return execFileSync(program, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

// Resolves to { work, study, site, remove }; `init` are study init's options after the folder.
export function exportedStudy(init, exportOptions = []) {
  const work = mkdtempSync(join(tmpdir(), 'boundary-web-page-'));
  const study = join(work, 'study');
  const site = join(work, 'site');
  lab('study', 'init', study, ...init);
  lab('study', 'export-web', study, site, ...exportOptions);
  return { work, study, site, remove: () => rmSync(work, { recursive: true, force: true }) };
}

// The page's trials, not its practice: the rows of Boundary Lab's plugin.
export function trialRows(data) {
  return JSON.parse(data).filter((row) => row.trial_type === 'boundary-trial');
}

// A site on which P002 watches the replays of P001, their active partner: P001 played in
// `browser` through the first export and imported, then the study exported again. `trials`
// trials each.
export async function yokedStudy(browser, trials) {
  const made = exportedStudy(['--participants', '1', '--conditions', 'active,yoked', '--nq',
    '2', '--nmaxblock', '2', '--trials', String(trials)]);
  const server = await serve(made.site);
  const page = await browser.newPage({ viewport: { width: 1366, height: 768 } });
  try {
    const data = await playParticipant(page, `${server.url}/index.html?participant=P001`,
      { target: 1 });
    writeFileSync(join(made.work, 'P001.json'), data);
  } finally {
    await page.close();
    await server.close();
  }
  lab('study', 'import', made.study, join(made.work, 'P001.json'));
  lab('study', 'export-web', made.study, made.site);
  return made;
}

// For a test file: before its tests, a study of three active participants exported with a
// completion address, served, and a browser; after them, all of it gone. The object's fields
// are filled in before the first test runs.
export function servedActiveStudy(completion) {
  const served = {};
  before(async () => {
    if (!program) return;
    served.made = exportedStudy(['--participants', '3', '--conditions', 'active', '--nq', '2',
      '--nmaxblock', '2'], ['--completion-url', `${completion}?id={recruitment_id}`]);
    served.server = await serve(served.made.site);
    served.browser = await launch();
  });
  after(async () => {
    await served.browser?.close();
    await served.server?.close();
    served.made?.remove();
  });
  return served;
}
