#!/bin/sh
# Runs the web package's tests under node (web/build.sh first): the differential test of the
# WebAssembly kernel against the native one (BL_PAGE_INPUT_PLAYER names the native player),
# the plugin in Chromium, real X wheel bursts into headful Chromium under an Xvfb of its own
# (skipped, saying so, without Xvfb and xdotool), and a whole study through its exported site
# (BL_PROGRAM names the boundary-lab program). BL_WEB_DIST names the built package (default web/dist), BL_PICTURES
# a folder that holds images/.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
node --test "$here"/test/*.test.mjs
