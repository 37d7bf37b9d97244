#!/bin/sh
# Runs the web package's tests under node (web/build.sh first): the differential test of the
# WebAssembly kernel against the native one, whose player BL_PAGE_INPUT_PLAYER names.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
node --test "$here"/test/*.test.mjs
