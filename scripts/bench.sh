#!/usr/bin/env bash
# Installs what is missing, builds Boundary Lab for release and prints its timing figures
# beside their baselines (ticks, logged tick counts, replay fidelity, wheel to picture, start-up,
# memory, stimulus set), then the core's hot paths with Google Benchmark. Starts Xvfb when
# there is no display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh xvfb xdotool libbenchmark-dev libx11-dev libxtst-dev time
export BUILD_DIR=${BUILD_DIR:-build-bench}
BUILD_TYPE=Release scripts/build.sh -DBL_BUILD_TESTS=OFF
cmake --build "$BUILD_DIR" --target bench-timing bench-core >/dev/null
if [[ -z "${DISPLAY:-}" ]]; then
    # A display number nobody uses yet.
    display=93
    while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do
        display=$((display + 1))
    done
    Xvfb ":$display" -screen 0 1920x1080x24 >/dev/null 2>&1 &
    xvfb=$!
    trap 'kill $xvfb 2>/dev/null || true' EXIT
    export DISPLAY=":$display"
    sleep 1
fi
"$BUILD_DIR/bin/bench-timing" "$(cd "$BUILD_DIR/bin" && pwd)" 2> >(grep -v XDG_RUNTIME >&2)
echo
# study simulate --repeat keeps only each repeat's final errors: its peak memory stays flat in
# the number of repeats (measured from outside, by the kernel's count of the resident set).
study=$(mktemp -d)
trap 'rm -rf "$study"; kill ${xvfb:-} 2>/dev/null || true' EXIT
"$BUILD_DIR/bin/boundary-lab" study init "$study/s" --participants 3 >/dev/null
for repeats in 10 200; do
    /usr/bin/time -f "study simulate --repeat $repeats (9 participants): peak %M KiB, %e s" \
        "$BUILD_DIR/bin/boundary-lab" study simulate "$study/s" --repeat "$repeats" \
        2>&1 >/dev/null | grep '^study simulate'
done
echo
"$BUILD_DIR/bin/bench-core" --benchmark_min_time=0.2
