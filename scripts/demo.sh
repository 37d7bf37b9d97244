#!/usr/bin/env bash
# Installs what is missing, builds Boundary Lab, makes an experiment folder with the demo
# (DEMO_DIR, default ~/boundary-lab-demo, outside the build tree) and starts the program on it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build_dir=${BUILD_DIR:-build}
scripts/build.sh -DBL_BUILD_TESTS=OFF
bin=$(cd "$build_dir/bin" && pwd)
demo=${DEMO_DIR:-$HOME/boundary-lab-demo}
if [[ ! -f $demo/demo.txt ]]; then
    "$bin/boundary-lab" init "$demo"
fi
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "No display: run this from a desktop session (or under Xvfb with DISPLAY set)." >&2
    exit 1
fi
exec "$bin/boundary-lab" --home "$demo" "$demo/demo.txt" "$@"
