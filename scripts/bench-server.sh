#!/usr/bin/env bash
# The study server under load: simulated participants at a human pace on loopback, each on a
# connection of its own (tests/serve/check-load.sh), RUNS runs (default 3) at each of 50, 200
# and 1000 participants, then a table of the figures against the goals at 1000: answer round
# trip p99 at most 20 ms, peak memory at most 500 MB, no line lost and no log that differs from
# its record's replay.
# Usage: bench-server.sh BIN_DIR [RUNS] [COUNTS...]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:?usage: bench-server.sh BIN_DIR [RUNS] [COUNTS...]}
runs=${2:-3}
shift $(($# >= 2 ? 2 : 1))
counts=("$@")
[[ ${#counts[@]} -gt 0 ]] || counts=(50 200 1000)
table=$(mktemp)
trap 'rm -f "$table"' EXIT
for participants in "${counts[@]}"; do
    for run in $(seq "$runs"); do
        out=$(bash tests/serve/check-load.sh "$bin" "$participants" 2>&1) || out+=$'\n(failed)'
        echo "== study server, $participants participants, run $run"
        echo "$out" | grep -v '^participant [0-9]*:' | head -20
        echo "$out" | awk -v n="$participants" -v r="$run" '
            /^answer round trip/ { p50 = $5; p99 = $8 }
            /^batches acknowledged/ { rate = $4; sub(/\(/, "", rate) }
            /^lines lost/ { lost = $3; sub(/;/, "", lost); differ = $NF }
            /^server CPU/ { cpu = $3; peak = $7 }
            /^\(failed\)/ { failed = 1 }
            END { printf "%5d %3d %9s %9s %9s %7s %8s %5s %7s %s\n", n, r, p50, p99, rate, cpu,
                  peak, lost, differ, failed ? "failed" : "" }' >>"$table"
    done
done
echo
echo "study server on loopback (goal at 1000: p99 <= 20 ms, peak <= 500 MB, lost 0, differing 0)"
echo "  participants run  p50 ms    p99 ms  batches/s  CPU s  peak MB  lost  differ"
sed 's/^/  /' "$table"
