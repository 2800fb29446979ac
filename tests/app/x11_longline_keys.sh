#!/usr/bin/env bash
# Word deletion across a long line's pieces with real keys, under a real X server and window
# manager: a note that is one 20,000-character line of words (held by the editor in pieces)
# loses exactly the words Ctrl+Delete and Ctrl+Backspace take from a line held whole, one word a
# press, the presses crossing the cuts between the pieces; Ctrl+S writes the result.
#   x11_longline_keys.sh QUILLANE DISPLAY_NUMBER
set -u

quillane=$1
source "$(dirname "${BASH_SOURCE[0]}")/../support/xsession.sh"
command -v xdotool >/dev/null || fail "xdotool is not installed"
mkdir -p "$work/base/01" "$work/home" "$work/config" "$work/state"
start_x_session "$2"

words() { local n=$1 out=; for ((i = 0; i < n; ++i)); do out+="word "; done; printf '%s' "$out"; }
note=$work/base/01/long.txt
words 4000 >"$note"

cd "$work/base"
HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state \
    XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb "$quillane" >>"$work/app.log" 2>&1 &
app_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$app_pid" 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no Quillane window appeared: $(cat "$work/app.log")"
xdotool windowactivate --sync "$window" 2>/dev/null
sleep 1
# The note list has the focus at start, its one note current: Down picks it, Tab goes on to the
# editor.
xdotool key Down
until_true 20 eval 'xdotool getactivewindow getwindowname | grep -q Quillane' || fail "the window lost the focus"
sleep 1
xdotool key Tab
sleep 0.5
# 1,700 words from the start cross the first cut (after some 8,192 characters); 700 from the
# end cross the last one.
xdotool key ctrl+Home
xdotool key --delay 4 --repeat 1700 ctrl+Delete
xdotool key ctrl+End
xdotool key --delay 4 --repeat 700 ctrl+BackSpace
xdotool key ctrl+s
expected=$(words 1600)
saved() { [ "$(cat "$note")" = "$expected" ]; }
until_true 30 saved || {
    held=$(cat "$note")
    fail "the note holds ${#held} characters, not the ${#expected} of 1,600 words: it starts '${held:0:60}'"
}
kill -0 "$app_pid" 2>/dev/null || fail "the program ended: $(cat "$work/app.log")"
echo "PASS: 2,400 word deletions across the pieces of a 20,000-character line"
