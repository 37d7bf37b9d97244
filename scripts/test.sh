#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds with warnings as errors and with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test, then builds the kernel
# alone with no Qt to be found and runs its tests, then the web package (the kernel in
# WebAssembly) and its tests; where clang is there,
# also builds with it and runs each fuzz target for FUZZ_SECONDS (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
# R, readr and pandas read the study tables back as a lab would (a test writes them with each).
# Emscripten, node and npm build the web package; Chromium runs its tests in a browser, headful
# in Xvfb where xdotool turns a real X wheel. (A node of nodesource's brings its own npm, which
# Debian's npm package would conflict with.) nginx and openssl put the study server behind a TLS
# proxy on loopback, as a lab would run it.
web_packages=(emscripten nodejs chromium xvfb xdotool nginx-light openssl)
command -v npm >/dev/null || web_packages+=(npm)
# Xvfb is the X server that the window system's check must reach.
scripts/setup.sh lintian xvfb r-base-core r-cran-readr r-cran-survival \
    r-cran-ordinal r-cran-lme4 python3-pandas "${web_packages[@]}"

echo "== format check" >&2
# The style file is read the same way only by the clang-format it was written for.
want_format=14
have_format=$(clang-format --version | sed -E 's/.*version ([0-9]+)\..*/\1/')
if [[ $have_format != "$want_format" ]]; then
    echo "clang-format $have_format found; the formatting is checked with clang-format" \
        "$want_format (Debian 12's)." >&2
    exit 1
fi
mapfile -t sources < <(git ls-files -co --exclude-standard '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"

echo "== build (gcc, sanitizers on)" >&2
export BUILD_DIR=${BUILD_DIR:-build-test}
BUILD_TYPE=Debug scripts/build.sh -DBL_WERROR=ON -DBL_SANITIZE=ON

echo "== tests" >&2
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)"

echo "== kernel alone, with no Qt to be found (gcc, sanitizers on) and its tests" >&2
kernel_dir=${KERNEL_BUILD_DIR:-build-kernel}
BUILD_DIR=$kernel_dir BUILD_TYPE=Debug scripts/build.sh -DBL_KERNEL_ONLY=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON -DBL_WERROR=ON -DBL_SANITIZE=ON
ctest --test-dir "$kernel_dir" --output-on-failure --parallel "$(nproc)"

echo "== web: the kernel in WebAssembly against the native kernel, the plugin and a study in Chromium" >&2
cmake --build "$BUILD_DIR" --target web
BL_WEB_DIST="$BUILD_DIR/bin/web" BL_PICTURES="$BUILD_DIR/bin" \
    BL_PROGRAM="$BUILD_DIR/bin/boundary-lab" \
    BL_PAGE_INPUT_PLAYER="$kernel_dir/tests/kernel/page-input-player" web/test.sh

if command -v clang++ >/dev/null; then
    echo "== build (clang, sanitizers and fuzzing on) and tests" >&2
    clang_dir=${CLANG_BUILD_DIR:-build-clang}
    CC=clang CXX=clang++ BUILD_DIR=$clang_dir BUILD_TYPE=RelWithDebInfo \
        scripts/build.sh -DBL_WERROR=ON -DBL_SANITIZE=ON -DBL_FUZZ=ON
    ctest --test-dir "$clang_dir" --output-on-failure --parallel "$(nproc)"

    seconds=${FUZZ_SECONDS:-60}
    corpus=$(mktemp -d)
    trap 'rm -rf "$corpus"' EXIT
    for target in fuzz_replay_script fuzz_experiment_script fuzz_participants_table \
        fuzz_input_record; do
        echo "== fuzzing $target for $seconds s" >&2
        mkdir -p "$corpus/$target"
        if [[ $target == fuzz_participants_table ]]; then
            cp tests/data/study/*.csv "$corpus/$target/"
        elif [[ $target == fuzz_input_record ]]; then
            cp tests/data/inputs/*.txt "$corpus/$target/"
        else
            cp tests/data/*.txt tests/data/replay/*.txt "$corpus/$target/"
        fi
        status=0
        "$clang_dir/tests/$target" -max_total_time="$seconds" -print_final_stats=1 \
            "$corpus/$target" >"$corpus/$target.log" 2>&1 || status=$?
        grep -E '^(Done|stat::peak_rss_mb)|ERROR|SUMMARY' "$corpus/$target.log" >&2 || true
        if ((status != 0)); then
            tail -n 60 "$corpus/$target.log" >&2
            exit "$status"
        fi
    done
else
    echo "== clang++ not found: the clang build and the fuzzing are skipped" >&2
fi
