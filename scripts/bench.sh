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
# A design whose rates are known: the bisection learner (its estimates exact) at four noise
# levels, 200 participants a level, an estimate after every answer; and random sampling over
# 200 answers. The study report's fitted rate beside theory's.
"$BUILD_DIR/bin/boundary-lab" study init "$study/known" --conditions active --participants 800 \
    --epsilon 0.05 --epsilon 0.1 --epsilon 0.2 --epsilon 0.3 --nq 1 --nmaxblock 30 >/dev/null
"$BUILD_DIR/bin/boundary-lab" study init "$study/passive" --conditions random \
    --participants 200 --nq 5 --nmaxblock 40 >/dev/null
echo "learning curves of known learners (study report's curves.csv, participants):"
for design in known passive; do
    "$BUILD_DIR/bin/boundary-lab" study simulate "$study/$design" >/dev/null 2>&1
    simulated=$(ls -d "$study/$design"/simulated/*)
    "$BUILD_DIR/bin/boundary-lab" study report "$simulated" >/dev/null 2>&1
    awk -F, '{ sub(/\r$/, "") } NR > 1 && $3 == "participants" && $14 != "" {
        printf "  epsilon %-5s %-7s %-12s %s [%s, %s] over %s counts, theory %s (%.2f x), preferred %s\n",
            $1, $2, $4, $7, $8, $9, $6, $14, $7 / $14, $13 }' "$simulated/report/curves.csv"
done
echo
# Study scale, measured from outside by the kernel's count of the resident set: 3000
# participants (1000 a condition, 10 blocks of 3) simulated, their study report, and report of
# their 3000 logs.
"$BUILD_DIR/bin/boundary-lab" study init "$study/scale" --participants 1000 >/dev/null
echo "study scale (3000 participants):                  time, peak memory     goal"
/usr/bin/time -f "  study simulate                                   %e s, %M KiB       10 s, flat" \
    "$BUILD_DIR/bin/boundary-lab" study simulate "$study/scale" 2>&1 >/dev/null | grep '^  study'
scaled=$(ls -d "$study/scale"/simulated/*)
/usr/bin/time -f "  study report                                     %e s, %M KiB       10 s, 200 MB" \
    "$BUILD_DIR/bin/boundary-lab" study report "$scaled" 2>&1 >/dev/null | grep '^  study'
/usr/bin/time -f "  report of the 3000 logs                          %e s, %M KiB       10 s, 200 MB" \
    "$BUILD_DIR/bin/boundary-lab" report --out "$study/scale-report" \
    "$scaled"/data/P*/P*-trial1.txt 2>&1 >/dev/null | grep '^  report'
echo
# The study report's time in the participants: 3000 and 30000 (the 3000's design ten times
# over, ids and seeds anew), three runs each. Its every part is linear in them (the
# leave-one-out curves too), so 30000 take about ten times the 3000's less what any report
# takes; the figures print both and the ratio of the median runs.
big="$study/scale30000"
mkdir -p "$big"
cp "$study/scale/study.json" "$big/"
awk -F, -v OFS=, '{ sub(/\r$/, "") } NR == 1 { print; next } { rows[++n] = $0 } END {
    for (k = 0; k < 10; k++) {
        for (i = 1; i <= n; i++) {
            split(rows[i], f, ",")
            f[1] = sprintf("P%05d", k * n + substr(f[1], 2))
            if (f[3] != "") f[3] = sprintf("P%05d", k * n + substr(f[3], 2))
            f[10] = sprintf("%.0f", (f[10] + k * 1000003) % 4503599627370496)
            line = f[1]
            for (j = 2; j <= 10; j++) line = line OFS f[j]
            print line
        }
    }
}' "$study/scale/participants.csv" > "$big/participants.csv"
"$BUILD_DIR/bin/boundary-lab" study simulate "$big" >/dev/null 2>&1
bigSimulated=$(ls -d "$big"/simulated/*)
echo "study report by participants (three runs):          wall, CPU, peak memory"
declare -A medians
for folder in "$scaled" "$bigSimulated"; do
    n=$(($(wc -l < "$folder/participants.csv") - 1))
    walls=()
    for run in 1 2 3; do
        said=$(/usr/bin/time -f "%e %U %M" "$BUILD_DIR/bin/boundary-lab" study report "$folder" \
            2>&1 >/dev/null | tail -1)
        read -r wall cpu kib <<< "$said"
        printf "  %5d participants, run %d                     %6.1f s, %6.1f s, %d KiB\n" \
            "$n" "$run" "$wall" "$cpu" "$kib"
        walls+=("$wall")
    done
    medians[$n]=$(printf "%s\n" "${walls[@]}" | sort -n | sed -n 2p)
    rm -rf "$folder/report"
done
awk -v a="${medians[3000]}" -v b="${medians[30000]}" 'BEGIN {
    printf "  30000 against 3000 (median runs): %.1f x (linear: 10 x less the constant)\n", b / a }'
echo
"$BUILD_DIR/bin/bench-core" --benchmark_min_time=0.2
echo
# The trial in a browser (headless Chromium), beside a plain page that only swaps pictures:
# where emscripten is there, the web package is built beside the program first.
if command -v em++ >/dev/null && command -v chromium >/dev/null; then
    cmake --build "$BUILD_DIR" --target web >/dev/null
    echo "the trial in a browser:"
    node web/bench/browser-bench.mjs "$BUILD_DIR/bin/web" "$BUILD_DIR/bin" | sed 's/^/  /'
else
    echo "the trial in a browser: skipped (emscripten or chromium is not installed)"
fi
echo
# The study server under load: three runs at each of 50, 200 and 1000 participants on
# loopback, then their table against the goals (scripts/bench-server.sh).
scripts/bench-server.sh "$BUILD_DIR/bin" 3
