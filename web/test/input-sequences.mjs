// Reads the table of recorded page input (input-sequences.txt; its format is in
// tests/kernel/browser/PageInputPlayer.cpp) and plays a case through the WebAssembly kernel's
// JavaScript interface, printing what the native player prints (outcome, log, input record).

import { readFileSync } from 'node:fs';
import { join } from 'node:path';

export function readTable(path, root) {
  const cases = [];
  const lines = readFileSync(path, 'latin1').split('\n');
  lines.forEach((raw, index) => {
    const line = raw.endsWith('\r') ? raw.slice(0, -1) : raw;
    if (line === '' || line.startsWith('#')) return;
    const space = line.indexOf(' ');
    const word = space < 0 ? line : line.slice(0, space);
    const rest = space < 0 ? '' : line.slice(space + 1);
    if (word === 'case') {
      cases.push({ name: rest, block: { decimalPoint: '.', negativeSign: '-' }, steps: [] });
      return;
    }
    const c = cases[cases.length - 1];
    if (!c) throw new Error(`${path}, line ${index + 1}: no case yet`);
    if (word === 'set') {
      const gap = rest.indexOf(' ');
      c.block[gap < 0 ? rest : rest.slice(0, gap)] = gap < 0 ? '' : rest.slice(gap + 1);
    } else if (word === 'draws') {
      c.block.draws = rest.split(' ').filter(Boolean).map(Number);
    } else if (word === 'replay-file') {
      c.block.replay = readFileSync(join(root, rest), 'latin1');
      c.block.replayName = rest;
    } else if (word === 'replay-line') {
      c.block.replay = (c.block.replay ?? '') + rest + '\r\n';
      c.block.replayName = "the case's replay";
    } else if (word === 'at') {
      const [ms, action, argument] = rest.split(' ');
      c.steps.push({ ms: Number(ms), action, argument });
    } else {
      throw new Error(`${path}, line ${index + 1}: what is ${word}?`);
    }
  });
  return cases;
}

export function play(kernel, c) {
  let out = `case ${c.name}\n`;
  let trial;
  try {
    trial = new kernel.Trial(c.block);
  } catch (error) {
    return out + `settings error ${error.message}\n`;
  }
  try {
    for (const step of c.steps) {
      if (step.action === 'open') trial.open(step.ms);
      else if (step.action === 'advance') trial.advance(step.ms);
      else if (step.action === 'close') trial.close(step.ms);
      else if (step.action === 'wheel') trial.wheel(Number.parseInt(step.argument, 10), step.ms);
      else if (step.action === 'click') trial.click(step.argument, step.ms);
    }
    const s = trial.state();
    out += `ended ${s.ended ? 1 : 0} ${s.trialEndKey}\n`;
    out += `error ${s.error}\n`;
    out += `picture ${s.picture} ${s.picturesShown}\n`;
    out += `log ${s.logLines}\n${trial.log()}`;
    out += `inputs\n${trial.inputRecord()}`;
    return out;
  } finally {
    trial.delete();
  }
}
