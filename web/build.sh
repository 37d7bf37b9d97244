#!/bin/sh
# Builds the web package into OUT (web/dist by default): the trial kernel compiled to
# WebAssembly (boundary-kernel.js, the module inlined, for pages and for node alike), the
# jsPsych plugin, the study's page (index.html, boundary-study.js), the indicator pictures
# and, from the npm registry, jsPsych itself and js-sha256 (the page's SHA-256 where the
# browser has none: a page of plain http is no secure context).
# Needs Debian's emscripten and npm (apt-get install emscripten npm).
# Usage: web/build.sh [--kernel-built] [OUT]
set -eu
kernel_built=no
if [ "${1:-}" = --kernel-built ]; then
    kernel_built=yes
    shift
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out="${1:-$here/dist}"
# Debian's emscripten finds its optimizer's JavaScript parser (acorn) here.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
# Its cache is written on first use: a folder of our own where the system's is not writable.
if [ ! -w /usr/share/emscripten/cache ]; then
    export EM_CACHE="${EM_CACHE:-$HOME/.cache/emscripten}"
fi
mkdir -p "$out/indicators" "$out/jspsych" "$out/js-sha256"
out=$(cd "$out" && pwd)
if [ ! -f "$here/node_modules/jspsych/package.json" ] ||
    [ ! -f "$here/node_modules/js-sha256/package.json" ]; then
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
for file in plugin-boundary-trial.js boundary-study.js index.html; do
    cp "$here/src/$file" "$out/$file"
done
for colour in green red; do
    node "$here/tools/xpm-to-svg.mjs" "$root/resources/$colour.xpm" "$out/indicators/$colour.svg"
done
cp "$here/node_modules/jspsych/dist/index.browser.min.js" "$out/jspsych/jspsych.js"
cp "$here/node_modules/jspsych/css/jspsych.css" "$out/jspsych/jspsych.css"
cp "$here/node_modules/js-sha256/build/sha256.min.js" "$out/js-sha256/sha256.min.js"
echo "web: built the kernel, the plugin, jsPsych and js-sha256 into $out"
