// jsPsych under node: a jsdom window as the page's globals (with node's clock: jsdom stamps
// events with the epoch's milliseconds, which the plugin takes as the moment it reads them),
// the WebAssembly kernel as the global createBoundaryKernel, and the built plugin package
// imported as a project imports it.
import { register, createRequire } from 'node:module';
import { join, resolve } from 'node:path';
import { dirname } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { JSDOM } from 'jsdom';

const here = dirname(fileURLToPath(import.meta.url));
export const dist = resolve(process.env.BL_WEB_DIST ?? join(here, '..', 'dist'));
export const packageDir = join(`${dist}-package`, 'plugin-boundary-trial');

register('./jspsych-resolve.mjs', import.meta.url);

const dom = new JSDOM('<!DOCTYPE html><html><head></head><body></body></html>', {
  url: 'http://127.0.0.1/',
  pretendToBeVisual: true,
});
const { window } = dom;
for (const name of ['window', 'document', 'navigator', 'screen', 'HTMLElement',
  'HTMLButtonElement', 'HTMLCanvasElement', 'Event', 'KeyboardEvent', 'MouseEvent', 'WheelEvent',
  'requestAnimationFrame', 'cancelAnimationFrame', 'getComputedStyle']) {
  Object.defineProperty(globalThis, name, {
    value: name === 'window' ? window : window[name], configurable: true, writable: true,
  });
}
// jsdom has no canvas: a picture is then its name alone (the stage's data-picture).
window.HTMLCanvasElement.prototype.getContext = () => null;
globalThis.createBoundaryKernel = createRequire(import.meta.url)(
  join(packageDir, 'dist/kernel/boundary-kernel.js'));

export const { default: BoundaryTrial } = await import(
  pathToFileURL(join(packageDir, 'dist/index.js')).href);
export const testUtils = await import('@jspsych/test-utils');
export const jspsych = await import('jspsych');
export const kernel = await globalThis.createBoundaryKernel();

// Plays an input record again through a new trial of `block` (its draws the record's): the
// log it makes, which must be the one handed in with the record.
export function logOfRecord(block, inputs) {
  const lines = inputs.split('\n').filter((line) => line !== '' && !line.startsWith('boundary-lab'));
  const draws = lines.filter((line) => line.startsWith('draw ')).map((line) => Number(line.slice(5)));
  const trial = new kernel.Trial({ ...block, draws: draws.length > 0 ? draws : [0.5] });
  try {
    for (const line of lines) {
      const [action, ms, argument] = line.split(' ');
      if (action === 'open') trial.open(Number(ms));
      else if (action === 'advance') trial.advance(Number(ms));
      else if (action === 'close') trial.close(Number(ms));
      else if (action === 'wheel') trial.wheel(Number(argument), Number(ms));
      else if (action === 'click') trial.click(argument, Number(ms));
    }
    return trial.log();
  } finally {
    trial.delete();
  }
}
