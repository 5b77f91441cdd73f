#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# One round trip through the desktop program as a person makes it, on a
# virtual X display with real key presses: the program is started with a key
# image and a file, encrypts the file from the keyboard and is closed with
# Escape; started again with the key image and the container, it decrypts
# it. The restored file must hold the original bytes. Then a run that ends
# while "Stop it and quit?" is open: the question must go, the run's message
# come in its place, and the program stay.
#
# usage: ui_end_to_end.sh BUILD_DIR
# needs: xvfb, xdotool, python3 (reads the window's pixels through libX11)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)

if [ -z "${UI_END_TO_END_INNER:-}" ]; then
  exec env UI_END_TO_END_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

work=$(mktemp -d)
pid=
main=
trap 'exec 3>&-; [ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cp "$root/samples/sample_key.bmp" "$work/key.bmp"
# A file that takes more than one block and ends in a short one.
head -c 3000037 /dev/urandom >"$work/notes.txt"
cd "$work"

fail() {
  echo "ui_end_to_end: $*" >&2
  exit 1
}

# Waits for a visible window titled NAME (a regular expression) other than
# the ones given, gives it the keyboard and prints its id.
wait_for_window() {
  local name=$1 id
  shift
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --name "$name" 2>/dev/null || true); do
      case " $* " in *" $id "*) continue ;; esac
      xdotool windowfocus --sync "$id"
      echo "$id"
      return 0
    done
    sleep 0.2
  done
  return 1
}

# Whether the dialog shows a path box in the area given as fractions of its
# width and height (left top right bottom): most of the area is no longer
# the colour of the dialog's empty background.
box_shown() {
  python3 - "$main" "$@" <<'PY'
import ctypes, sys
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XGetImage.restype = ctypes.c_void_p
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XGetPixel.restype = ctypes.c_ulong
x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
display = x11.XOpenDisplay(None)
window = int(sys.argv[1])
left, top, right, bottom = (float(v) for v in sys.argv[2:6])
root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
w, h, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
x11.XGetGeometry(display, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                 ctypes.byref(w), ctypes.byref(h), ctypes.byref(border), ctypes.byref(depth))
image = x11.XGetImage(display, window, 0, 0, w.value, h.value, 0xFFFFFFFF, 2)  # ZPixmap
if not image:
    sys.exit(1)
# Between the banner and the ENCRYPT label nothing is ever drawn.
background = x11.XGetPixel(image, int(0.05 * w.value), int(0.23 * h.value))
xs = range(int(left * w.value), int(right * w.value))
ys = range(int(top * h.value), int(bottom * h.value))
plain = sum(1 for i in xs for j in ys if x11.XGetPixel(image, i, j) == background)
sys.exit(0 if plain * 2 < len(xs) * len(ys) else 1)
PY
}

# The inside of the path box of the file to encrypt, and of the container.
plain_box="0.045 0.325 0.25 0.35"
container_box="0.752 0.328 0.955 0.352"

# Starts the program with the files given, waits for its window, then for
# the path box that shows the last file was taken: the files load once the
# window shows, and a key image takes a moment to be judged first.
start() {
  local box=$1
  shift
  "$build/bin/varnoka" "$@" >"$work/varnoka.log" 2>&1 3>&- &
  pid=$!
  main=$(wait_for_window '^Varnoka$') || fail "the window did not show"
  for _ in $(seq 300); do
    # shellcheck disable=SC2086
    box_shown $box && return 0
    sleep 0.2
  done
  fail "the files given were not taken"
}

# Waits until the window with the id given is no longer shown.
wait_gone() {
  for _ in $(seq 150); do
    xdotool search --onlyvisible --name '^Varnoka$' | grep -qx "$1" || return 0
    sleep 0.2
  done
  return 1
}

# Answers the save dialog titled TITLE with PATH, then the message box that
# reports the run.
save_as() {
  local title=$1 path=$2 box
  wait_for_window "$title" >/dev/null || fail "no dialog \"$title\""
  xdotool type --delay 10 "$path"
  xdotool key Return
  # The run's message box carries the program's name, as the window does.
  box=$(wait_for_window '^Varnoka$' "$main") || fail "no message after \"$title\""
  xdotool key Return
  wait_gone "$box" || fail "the message box did not close"
}

# Escape ends the idle dialog, and with it the program.
quit() {
  xdotool windowfocus --sync "$main"
  xdotool key Escape
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  kill -0 "$pid" 2>/dev/null && fail "Escape did not end the program"
  wait "$pid" || fail "the program ended with status $?"
  pid=
}

# The focus starts on "Load File to be Encrypted"; "Encrypt the File" is the
# next tab stop.
start "$plain_box" key.bmp notes.txt
xdotool key Tab space
save_as 'Save The Encrypted File At' "$work/sealed"
quit
[ -f sealed.ncr ] || fail "no container was written"

# "Decrypt the File" is the third tab stop after the first.
start "$container_box" key.bmp sealed.ncr
xdotool key Tab Tab Tab space
save_as 'Save The Extracted File At' "$work/restored"
quit
[ -f restored.txt ] || fail "no file was restored"
cmp notes.txt restored.txt || fail "the restored file differs from the original"
echo "ui_end_to_end: $(stat -c %s notes.txt) bytes encrypted and restored through the dialog"

# The file to encrypt is a pipe that the script holds open, so the run lasts
# exactly until the script closes it.
mkfifo stream.txt
exec 3<>stream.txt
start "$plain_box" key.bmp stream.txt
xdotool key Tab
xdotool key space
wait_for_window 'Save The Encrypted File At' >/dev/null || fail "no save dialog for the stream"
xdotool type --delay 10 "$work/streamed"
xdotool key Return
# The run waits for data; Exit (clicked: the keyboard is the run's) asks
# whether to stop it.
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove --window "$main" $((WIDTH * 852 / 1000)) $((HEIGHT * 707 / 1000)) click 1
question=$(wait_for_window '^Varnoka$' "$main") || fail "Exit during a run asked nothing"
# The run ends while the question is open.
head -c 100037 /dev/urandom >&3
exec 3>&-
wait_gone "$question" || fail "the question outlived the run"
box=$(wait_for_window '^Varnoka$' "$main") || fail "no message after the run ended"
xdotool key Return
wait_gone "$box" || fail "the message box did not close"
kill -0 "$pid" 2>/dev/null || fail "the program ended, though the question was withdrawn"
[ "$(stat -c %s streamed.ncr 2>/dev/null)" = 100046 ] || fail "the streamed file was not encrypted"
quit
echo "ui_end_to_end: a question left open while its run ended was withdrawn"
