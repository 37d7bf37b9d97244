#!/bin/sh
# Builds the web package: the trial kernel compiled to WebAssembly (dist/boundary-kernel.js,
# the module inlined, for pages and for node alike) and the jsPsych plugin beside it.
# Needs Debian's emscripten (apt-get install emscripten).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out="$here/dist"
# Debian's emscripten finds its optimizer's JavaScript parser (acorn) here.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
# Its cache is written on first use: a folder of our own where the system's is not writable.
if [ ! -w /usr/share/emscripten/cache ]; then
    export EM_CACHE="${EM_CACHE:-$HOME/.cache/emscripten}"
fi
mkdir -p "$out"
sources=$(find "$root/src/kernel" -name '*.cpp' | sort)
# -fexceptions: the kernel reports every error as an exception, which the trial catches.
# SINGLE_FILE: the module is inside the script, so no loader fetches a file path (node 20's
# fetch cannot) and a static site serves one file.
em++ -std=c++20 -O2 -Wall -Wextra -Werror -fexceptions \
    -I"$root/src" \
    $sources "$here/src/KernelBindings.cpp" \
    --bind \
    -sMODULARIZE=1 -sEXPORT_NAME=createBoundaryKernel \
    -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1 \
    -sENVIRONMENT=web,worker,node \
    -o "$out/boundary-kernel.js"
cp "$here/src/plugin-boundary-trial.js" "$out/plugin-boundary-trial.js"
echo "web: built $out/boundary-kernel.js and $out/plugin-boundary-trial.js"
