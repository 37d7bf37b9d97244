#!/usr/bin/env bash
# Installs what is missing, builds Boundary Lab and starts it on the demo experiment.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build_dir=${BUILD_DIR:-build}
scripts/build.sh -DBL_BUILD_TESTS=OFF
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "No display: run this from a desktop session (or under Xvfb with DISPLAY set)." >&2
    exit 1
fi
bin=$(cd "$build_dir/bin" && pwd)
exec "$bin/boundary-lab" "$bin/examples/demo/demo.txt" "$@"
