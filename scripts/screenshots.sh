#!/usr/bin/env bash
# Makes docs/start-screen.png and docs/active-trial.png: runs the demo under Xvfb, plays the
# first steps of the active trial with real wheel notches and clicks, and takes screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh xvfb xdotool imagemagick openbox
scripts/build.sh
bin=${BUILD_DIR:-build}/bin
out=/tmp/boundary-lab-demo
rm -rf "$out" && mkdir -p "$out"
trap 'kill $app $wm $xvfb 2>/dev/null || true; rm -rf "$out"' EXIT

display=:${SCREENSHOT_DISPLAY:-97}
Xvfb "$display" -screen 0 1280x800x24 >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
sleep 1
openbox >/dev/null 2>&1 &
wm=$!
sleep 1

# A private home, so the demo's logs do not land beside the program.
cp -r "$bin/images" "$bin/examples" "$out/"
"$bin/boundary-lab" --home "$out" "$out/examples/demo/demo.txt" &
app=$!
sleep 2
window=$(xdotool search --sync --name '^Subject Testing$' | head -1)
sleep 0.5
import -frame -window "$window" docs/start-screen.png

# Start: from the path box, Tab twice reaches the Start button.
xdotool windowactivate --sync "$window" key Tab Tab space
sleep 1.5
# The active trial on a 1280 x 800 screen: picture centre (640, 251), upper button slot
# (640, 544), lower slot (640, 632). Three queries, then an estimate and one notch past it.
notch() { for _ in $(seq 1 "$2"); do xdotool mousemove 640 251 click "$1"; sleep 0.05; done; }
for notches in 20 6 10; do
    notch 4 "$notches"
    xdotool mousemove 640 544 click 1
    sleep 0.3
    xdotool mousemove 640 632 click 1
    sleep 0.3
done
notch 4 30
xdotool mousemove 640 544 click 1
sleep 0.3
notch 4 1
sleep 0.3
import -window root docs/active-trial.png
echo "wrote docs/start-screen.png and docs/active-trial.png" >&2
