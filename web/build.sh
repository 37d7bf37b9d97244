#!/bin/sh
# Builds the web package into OUT (web/dist by default): the trial kernel compiled to
# WebAssembly (boundary-kernel.js, the module inlined, for pages and for node alike), the
# jsPsych plugin's browser bundle (plugin-boundary-trial.js), the study's page (index.html,
# boundary-study.js and its parts, timeline.js), the indicator pictures and, from the npm
# registry, jsPsych itself, its plugins the page uses (jspsych/plugins.js) and js-sha256 (the
# page's SHA-256 where the browser has none: a page of plain http is no secure context).
# Beside it, in PACKAGE (OUT-package by default), the plugin's npm package
# (web/plugin/build.mjs) and its tarball as `npm pack` makes it.
# Needs Debian's emscripten and npm (apt-get install emscripten npm).
# Usage: web/build.sh [--kernel-built] [OUT [PACKAGE]]
set -eu
kernel_built=no
if [ "${1:-}" = --kernel-built ]; then
    kernel_built=yes
    shift
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out="${1:-$here/dist}"
package="${2:-$out-package}"
# Debian's emscripten finds its optimizer's JavaScript parser (acorn) here.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
# Its cache is written on first use: a folder of our own where the system's is not writable.
if [ ! -w /usr/share/emscripten/cache ]; then
    export EM_CACHE="${EM_CACHE:-$HOME/.cache/emscripten}"
fi
mkdir -p "$out/indicators" "$out/jspsych" "$out/js-sha256"
out=$(cd "$out" && pwd)
# npm ci where a package of package.json is missing (it also fills npm's cache, from which a
# test installs the plugin's tarball offline).
if ! (cd "$here" && node -e '
const { existsSync } = require("fs");
const { devDependencies } = require("./package.json");
for (const name of Object.keys(devDependencies)) {
    if (!existsSync(`node_modules/${name}/package.json`)) process.exit(1);
}
') 2>/dev/null; then
    (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi
# The kernel in WebAssembly is a target of the project's CMake build (cmake/WebKernel.cmake),
# which builds it already with --kernel-built; alone, this script asks a build of the kernel
# (no Qt needed) for it, in web/build/kernel.
if [ "$kernel_built" = no ]; then
    build="$here/build/kernel"
    cmake -S "$root" -B "$build" -G Ninja -DBL_KERNEL_ONLY=ON -DBL_BUILD_TESTS=OFF \
        -DBL_WEB_OUT="$out" >/dev/null
    cmake --build "$build" --target web-kernel
fi
for file in boundary-study.js study-pictures.js study-handover.js study-served.js timeline.js \
    index.html; do
    cp "$here/src/$file" "$out/$file"
done
for colour in green red; do
    node "$here/tools/xpm-to-svg.mjs" "$root/resources/$colour.xpm" "$out/indicators/$colour.svg"
done
node "$here/plugin/build.mjs" "$out" "$package/plugin-boundary-trial"
cp "$package/plugin-boundary-trial/dist/index.browser.js" "$out/plugin-boundary-trial.js"
rm -f "$package"/*.tgz
(cd "$package/plugin-boundary-trial" && npm pack --pack-destination "$package" --loglevel=error >/dev/null)
cp "$here/node_modules/jspsych/dist/index.browser.min.js" "$out/jspsych/jspsych.js"
# jsPsych's style sheet without the fonts it embeds (470 KB before the page could show
# anything): the page's text is in the browser's own sans-serif.
node -e 'const fs = require("fs");
fs.writeFileSync(process.argv[2], fs.readFileSync(process.argv[1], "utf8")
  .replace(/@font-face\s*\{[^}]*\}\s*/g, ""));' \
    "$here/node_modules/jspsych/css/jspsych.css" "$out/jspsych/jspsych.css"
# jsPsych's own plugins the page and a study's timeline.js use, their browser builds in one
# file (each defines its global, jsPsychInstructions, ...).
: >"$out/jspsych/plugins.js"
for plugin in browser-check fullscreen html-button-response html-keyboard-response \
    instructions preload survey-likert survey-multi-choice survey-text; do
    cat "$here/node_modules/@jspsych/plugin-$plugin/dist/index.browser.min.js" \
        >>"$out/jspsych/plugins.js"
    printf '\n' >>"$out/jspsych/plugins.js"
done
cp "$here/node_modules/js-sha256/build/sha256.min.js" "$out/js-sha256/sha256.min.js"
echo "web: built the kernel, the plugin, jsPsych and js-sha256 into $out;" \
    "the plugin's package $(cd "$package" && ls -- *.tgz) into $package"
