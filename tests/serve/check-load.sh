#!/usr/bin/env bash
# The load generator against the real server at PARTICIPANTS participants (default 50): every
# session completes, no acknowledged line is lost and every log is its input record's replay.
# Usage: check-load.sh BIN_DIR [PARTICIPANTS] [--fast]
set -euo pipefail
bin=${1:?usage: check-load.sh BIN_DIR [PARTICIPANTS] [--fast]}
count=${2:-50}
pace=${3:-}
work=$(mktemp -d)
server=
cleanup() {
    [[ -n $server ]] && kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
per=$(((count + 2) / 3 + 1))
"$bin/boundary-lab" study init "$work/study" --participants "$per" --nq 2 --nmaxblock 3 >/dev/null
mkdir -p "$work/web"
echo kernel >"$work/web/boundary-kernel.js"
echo page >"$work/web/index.html"
port=$((20000 + RANDOM % 20000))
"$bin/boundary-lab" study serve "$work/study" --web "$work/web" --listen "127.0.0.1:$port" \
    --threads 4 >"$work/serve.out" 2>"$work/serve.err" &
server=$!
# A loaded machine (the whole test suite at once, sanitizers on) may take a while to start it.
for _ in $(seq 1200); do
    grep -q serving "$work/serve.out" 2>/dev/null && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
if ! grep -q serving "$work/serve.out"; then
    echo "the server did not start serving on port $port:" >&2
    cat "$work/serve.out" "$work/serve.err" >&2
    exit 1
fi
status=0
"$bin/boundary-lab-load" --port "$port" --participants "$count" --study "$work/study" $pace || status=$?
# The server's own figures: CPU seconds and peak memory.
if [[ -r /proc/$server/status ]]; then
    ticks=$(getconf CLK_TCK)
    read -r utime stime < <(awk '{print $14, $15}' "/proc/$server/stat")
    peak=$(awk '/VmHWM/ {print $2}' "/proc/$server/status")
    awk -v u="$utime" -v s="$stime" -v t="$ticks" -v p="$peak" \
        'BEGIN { printf "server CPU %.1f s, peak memory %.0f MB\n", (u + s) / t, p / 1024 }'
fi
exit "$status"
