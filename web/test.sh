#!/bin/sh
# Runs the web package's tests under node (web/build.sh first): the differential test of the
# WebAssembly kernel against the native one (BL_PAGE_INPUT_PLAYER names the native player),
# the plugin in Chromium, real X wheel bursts into headful Chromium under an Xvfb of its own
# (skipped, saying so, without Xvfb and xdotool), a whole study through its exported site
# (BL_PROGRAM names the boundary-lab program), through study serve on loopback and behind
# Debian's nginx (skipped, saying so, without it) and, as JATOS runs it, its archive with a
# consent and a questionnaire in timeline.js played in headful Chromium with a real X wheel and
# imported (skipped like the X wheel's); the plugin's npm package: tsc over its sources,
# its tests with @jspsych/test-utils on jsdom (the kernel under node), and its tarball installed
# offline into a fresh jsPsych 8 project and run there in Chromium. BL_WEB_DIST names the built
# package (default web/dist; the plugin's tarball is in BL_WEB_DIST-package), BL_PICTURES a
# folder that holds images/.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
node "$here/node_modules/typescript/bin/tsc" --noEmit -p "$here/plugin/tsconfig.json"
echo "web: tsc found no error in the plugin's sources"
node --test "$here"/test/*.test.mjs
