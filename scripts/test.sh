#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds with warnings as errors and with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

echo "== format check" >&2
mapfile -t sources < <(git ls-files -co --exclude-standard '*.cpp' '*.h')
clang-format --dry-run --Werror "${sources[@]}"

echo "== build (sanitizers on)" >&2
export BUILD_DIR=${BUILD_DIR:-build-test}
BUILD_TYPE=Debug scripts/build.sh -DBL_WERROR=ON -DBL_SANITIZE=ON

echo "== tests" >&2
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)"
