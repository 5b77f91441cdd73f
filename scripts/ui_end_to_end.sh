#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# One round trip through the desktop program as a person makes it, on a
# virtual X display with real key presses: the program is started with a key
# image and a file, encrypts the file from the keyboard and is closed with
# Escape; started again with the key image and the container, it decrypts
# it. The restored file must hold the original bytes.
#
# usage: ui_end_to_end.sh BUILD_DIR
# needs: xvfb, xdotool
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)

if [ -z "${UI_END_TO_END_INNER:-}" ]; then
  exec env UI_END_TO_END_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

work=$(mktemp -d)
pid=
main=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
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

# Starts the program with the files given and waits for its window. The
# files load once it shows; a key image takes a moment to be judged.
start() {
  "$build/bin/varnoka" "$@" >"$work/varnoka.log" 2>&1 &
  pid=$!
  main=$(wait_for_window '^Varnoka$') || fail "the window did not show"
  sleep 2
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
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name '^Varnoka$' | grep -qx "$box" || return 0
    sleep 0.2
  done
  fail "the message box did not close"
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
start key.bmp notes.txt
xdotool key Tab space
save_as 'Save The Encrypted File At' "$work/sealed"
quit
[ -f sealed.ncr ] || fail "no container was written"

# "Decrypt the File" is the third tab stop after the first.
start key.bmp sealed.ncr
xdotool key Tab Tab Tab space
save_as 'Save The Extracted File At' "$work/restored"
quit
[ -f restored.txt ] || fail "no file was restored"
cmp notes.txt restored.txt || fail "the restored file differs from the original"
echo "ui_end_to_end: $(stat -c %s notes.txt) bytes encrypted and restored through the dialog"
