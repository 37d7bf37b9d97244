// Builds the plugin's npm package as jsPsych's own plugins are built, into PACKAGE (a folder
// that `npm pack` then packs): the ES module (dist/index.js), CommonJS (dist/index.cjs), the
// browser bundle that defines the global jsPsychBoundaryTrial on jsPsych's global jsPsychModule
// (dist/index.browser.js, and .min.js), the TypeScript declarations (dist/*.d.ts, by tsc,
// which checks the types as it writes them), and beside them the kernel and the indicators of
// the web package built in WEB (dist/kernel/, dist/indicators/), the README, the example page
// and the sources.
// Usage: node web/plugin/build.mjs WEB PACKAGE (esbuild and typescript from web/'s npm ci)
import { execFileSync } from 'node:child_process';
import { cpSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(import.meta.url);
const esbuild = require('esbuild');
const [web, out] = process.argv.slice(2);
if (!web || !out) {
  console.error('usage: node build.mjs WEB PACKAGE');
  process.exit(2);
}
rmSync(out, { recursive: true, force: true });
mkdirSync(join(out, 'dist'), { recursive: true });

// In the browser bundle jsPsych is the page's: the global its own browser bundle defines.
const jspsychGlobal = {
  name: 'jspsych-global',
  setup(build) {
    build.onResolve({ filter: /^jspsych$/ }, () => ({ path: 'jspsych', namespace: 'global' }));
    build.onLoad({ filter: /.*/, namespace: 'global' }, () => ({
      contents: 'module.exports = jsPsychModule;',
    }));
  },
};
const common = {
  entryPoints: [join(here, 'src/index.ts')],
  bundle: true,
  target: 'es2020',
  legalComments: 'none',
  logLevel: 'warning',
};
await esbuild.build({ ...common, format: 'esm', external: ['jspsych'], outfile: join(out, 'dist/index.js') });
await esbuild.build({ ...common, format: 'cjs', external: ['jspsych'], outfile: join(out, 'dist/index.cjs') });
for (const minify of [false, true]) {
  await esbuild.build({
    ...common,
    format: 'iife',
    globalName: 'jsPsychBoundaryTrial',
    // The global is the plugin's class, as jsPsych's own browser bundles define theirs.
    footer: { js: 'jsPsychBoundaryTrial = jsPsychBoundaryTrial.default;' },
    plugins: [jspsychGlobal],
    minify,
    outfile: join(out, minify ? 'dist/index.browser.min.js' : 'dist/index.browser.js'),
  });
}
execFileSync(
  require.resolve('typescript/bin/tsc'),
  ['-p', join(here, 'tsconfig.json'), '--outDir', join(out, 'types')],
  { stdio: 'inherit' },
);
cpSync(join(out, 'types/src'), join(out, 'dist'), { recursive: true });
rmSync(join(out, 'types'), { recursive: true });

mkdirSync(join(out, 'dist/kernel'), { recursive: true });
cpSync(join(web, 'boundary-kernel.js'), join(out, 'dist/kernel/boundary-kernel.js'));
// The kernel is a script for pages and a CommonJS module for node, in a package of ES modules.
writeFileSync(join(out, 'dist/kernel/package.json'), '{ "type": "commonjs" }\n');
cpSync(join(web, 'indicators'), join(out, 'dist/indicators'), { recursive: true });
for (const file of ['package.json', 'README.md', 'example', 'src']) {
  cpSync(join(here, file), join(out, file), { recursive: true });
}
cpSync(join(here, '../../LICENSE'), join(out, 'LICENSE'));
const { name, version } = JSON.parse(readFileSync(join(here, 'package.json'), 'utf8'));
console.log(`web: built the package ${name} ${version} into ${out}`);
