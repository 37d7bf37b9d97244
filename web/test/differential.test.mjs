// The differential test: every case of the recorded page input, played through the native
// kernel (the page-input-player program) and through the WebAssembly kernel under node, must
// give the same outcome and the same log, byte for byte.
//
// BL_PAGE_INPUT_PLAYER names the native player (web/test.sh passes the kernel build's).

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { readTable, play } from './input-sequences.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const table = join(here, 'input-sequences.txt');
const dist = resolve(process.env.BL_WEB_DIST ?? join(here, '..', 'dist'));
const createBoundaryKernel = createRequire(import.meta.url)(join(dist, 'boundary-kernel.js'));

function nativeCases() {
  const player = process.env.BL_PAGE_INPUT_PLAYER;
  assert.ok(player, 'BL_PAGE_INPUT_PLAYER names the native page-input-player');
  const printed = execFileSync(player, [table, root], { encoding: 'latin1', maxBuffer: 1 << 26 });
  // Each case's output starts with its "case" line.
  return printed.split(/^(?=case )/m).filter(Boolean);
}

test('the WebAssembly kernel writes the native kernel\'s logs byte for byte', async () => {
  const kernel = await createBoundaryKernel();
  const cases = readTable(table, root);
  const native = nativeCases();
  assert.equal(native.length, cases.length, 'both players read every case');
  cases.forEach((c, i) => {
    assert.equal(play(kernel, c), native[i], `case "${c.name}"`);
  });
  // The table reaches what it is for: every way a trial ends, and errors of both kinds.
  const all = native.join('');
  for (const outcome of ['ended 1 nmaxblock', 'ended 1 stop_rule', 'ended 1 replay_ran_out',
    'settings error ', 'error Input past end of file', '\r\nend\r\n']) {
    assert.ok(all.includes(outcome), `some case gives "${outcome.trim()}"`);
  }
});
