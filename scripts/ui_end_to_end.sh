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
# needs: xvfb, xdotool, xev (x11-utils), and a test build (the program tells when it took its
# files)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)

if [ -z "${UI_END_TO_END_INNER:-}" ]; then
  exec env UI_END_TO_END_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

work=$(mktemp -d)
pid=
main=
xev_pid=
trap 'exec 3>&- 5<&- 6<&-; [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$xev_pid" ] && kill "$xev_pid" 2>/dev/null; rm -rf "$work"' EXIT
cp "$root/samples/sample_key.bmp" "$work/key.bmp"
# A file that takes more than one block and ends in a short one.
head -c 3000037 /dev/urandom >"$work/notes.txt"
cd "$work"

fail() {
  echo "ui_end_to_end: $*" >&2
  exit 1
}

# The X server's reports of top-level windows made, shown, hidden and
# changed, on descriptor 6: the waits below wake on them rather than on a
# clock. Each report is a few lines, written at once.
mkfifo "$work/windows"
xev -root -event substructure >"$work/windows" &
xev_pid=$!
exec 6<"$work/windows"

# Waits until the X server reports a change to the windows. A title set after
# its window is shown is not reported to the root, so the wait ends after a
# second in any case and the caller looks again.
next_window_change() {
  local line
  read -r -t 1 -u 6 line || true
  while read -r -t 0 -u 6 line; do read -r -u 6 line; done
}

# Waits for a visible window titled NAME (a regular expression) other than
# the ones given, gives it the keyboard and prints its id.
wait_for_window() {
  local name=$1 id deadline=$((SECONDS + 20))
  shift
  while :; do
    for id in $(xdotool search --onlyvisible --name "$name" 2>/dev/null || true); do
      case " $* " in *" $id "*) continue ;; esac
      xdotool windowfocus --sync "$id"
      echo "$id"
      return 0
    done
    ((SECONDS < deadline)) || return 1
    next_window_change
  done
}

# Starts the program with the files given and waits until it says, on a
# pipe, that it has taken them all (test builds tell it on the descriptor in
# VARNOKA_TEST_FILES_TAKEN_FD): the files load once the window shows, and a
# key image takes a moment to be judged first. Then finds its window.
start() {
  rm -f "$work/taken"
  mkfifo "$work/taken"
  # Held open for reading and writing, so neither end waits for the other.
  exec 5<>"$work/taken"
  VARNOKA_TEST_FILES_TAKEN_FD=4 "$build/bin/varnoka" "$@" >"$work/varnoka.log" 2>&1 \
    3>&- 4>"$work/taken" 5<&- 6<&- &
  pid=$!
  read -r -n 1 -t 60 -u 5 _ || fail "the files given were not taken"
  exec 5<&-
  main=$(wait_for_window '^Varnoka$') || fail "the window did not show"
}

# Waits until the window with the id given is no longer shown.
wait_gone() {
  local deadline=$((SECONDS + 30))
  while xdotool search --onlyvisible --name '^Varnoka$' | grep -qx "$1"; do
    ((SECONDS < deadline)) || return 1
    next_window_change
  done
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

# Escape ends the idle dialog, and with it the program: its exit is waited
# for, and a program still there after 10 s is ended and fails the test.
quit() {
  local watchdog status=0
  xdotool windowfocus --sync "$main"
  xdotool key Escape
  (sleep 10 && kill "$pid" 2>/dev/null) &
  watchdog=$!
  wait "$pid" || status=$?
  kill "$watchdog" 2>/dev/null || true
  pid=
  [ "$status" -eq 143 ] && fail "Escape did not end the program"
  [ "$status" -eq 0 ] || fail "the program ended with status $status"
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

# The file to encrypt is a pipe that the script holds open, so the run lasts
# exactly until the script closes it.
mkfifo stream.txt
exec 3<>stream.txt
start key.bmp stream.txt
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
