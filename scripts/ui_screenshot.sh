#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs the desktop program on a virtual X display with a key image and a file
# to encrypt, as a file manager would start it, and saves a picture of the
# window.
#
# usage: ui_screenshot.sh BUILD_DIR OUTPUT.png
# needs: xvfb, xdotool, openbox (a window manager, for the title bar),
#        imagemagick
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
out=$(realpath -m "$2")

if [ -z "${UI_SCREENSHOT_INNER:-}" ]; then
  exec env UI_SCREENSHOT_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$root/samples/sample_key.bmp" "$work/holiday.bmp"
printf 'Quarterly figures\n' > "$work/report.pdf"
cd "$work"

openbox >/dev/null 2>&1 &
sleep 1
# Started as a file manager starts it: the picture becomes the key image,
# the other file the one to encrypt.
"$build/bin/varnoka" "$work/holiday.bmp" "$work/report.pdf" >/dev/null 2>&1 &
win=$(xdotool search --sync --onlyvisible --name '^Varnoka$' | head -1)
xdotool windowactivate --sync "$win"
sleep 2

eval "$(xdotool getwindowgeometry --shell "$win")"
# Take the title bar and frame along.
import -window root -crop "$((WIDTH + 3))x$((HEIGHT + 24))+$((X - 2))+$((Y - 40))" +repage "$out"
echo "wrote $out"
