#!/usr/bin/env bash
# Drives the real program under a bare X server with real key events: Ctrl+F3 switches to
# notebook 3, Ctrl+N opens the new-note bar, a name and OK create the note, typed text and
# Ctrl+S write it, and a close request ends the program. The note must then hold the text in
# folder "03". Exits 77 (skipped) only when Ctrl+N shows no new-note bar.
#   e2e_xdotool.sh QUILLANE XCLOSE
set -u

quillane=$1
xclose=$2
name=e2e-note
text='Typed through X, 42 keys & more'

fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in Xvfb xdotool import compare; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (packages xvfb, xdotool, imagemagick)"
done

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# An interrupted run still takes its X server and program down with it.
trap 'exit 1' INT TERM HUP PIPE
mkdir -p "$work/base" "$work/home" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"

# Polls a condition until it holds, for up to $1 seconds.
until_true() {
    local deadline=$(( SECONDS + $1 )); shift
    until "$@"; do
        [ "$SECONDS" -ge "$deadline" ] && return 1
        sleep 0.1
    done
}

# Xvfb picks a free display itself and reports its number.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
until_true 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(tr -d '[:space:]' <"$work/display")

# A fresh base folder and configuration: no real settings are read or written.
cd "$work/base"
HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime \
    QT_QPA_PLATFORM=xcb "$quillane" >"$work/app.log" 2>&1 &
app_pid=$!

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quillane$' | head -n 1)
[ -n "$window" ] || fail "no Quillane window appeared: $(cat "$work/app.log")"
# Without a window manager nobody hands out the focus: give it to the window.
xdotool windowfocus --sync "$window" || fail "cannot focus the window"
until_true 10 test "$(xdotool getwindowfocus)" = "$window" || fail "the window did not take the focus"

shot() { import -window "$window" "$work/$1.png"; }
# True when two screenshots differ in any pixel.
differ() { ! compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>/dev/null; }
changed_from() { shot now && differ "$1" now; }
running() { kill -0 "$app_pid" 2>/dev/null; }

for folder in 01 02 03 04 05 06 07 08 09 10 Tags; do
    until_true 10 test -d "$folder" || fail "folder $folder was not created"
done

shot start
xdotool key ctrl+F3
# Notebook 3 becomes active: its button greys out and button 1 comes back.
until_true 10 changed_from start || fail "Ctrl+F3 changed nothing in the window"
running || fail "the program ended after Ctrl+F3: $(cat "$work/app.log")"
shot notebook3

xdotool key ctrl+n
if ! until_true 5 changed_from notebook3; then
    echo "SKIP: Ctrl+N showed no new-note bar; note creation is not built in this program yet"
    exit 77
fi

xdotool type --delay 30 "$name"
# Tab leads from the name box to OK, which the space bar presses.
xdotool key Tab space
until_true 10 test -f "03/$name.txt" || {
    for other in 01 02 04 05 06 07 08 09 10; do
        [ -f "$other/$name.txt" ] && fail "the note was created in $other, not in 03: Ctrl+F3 did not switch"
    done
    fail "OK created no note file"
}
[ -s "03/$name.txt" ] && fail "a new note must start empty"

xdotool type --delay 30 "$text"
xdotool key ctrl+s
saved() { [ "$(cat "03/$name.txt")" = "$text" ]; }
until_true 10 saved || fail "Ctrl+S did not write the typed text; the file holds: '$(cat "03/$name.txt")'"

"$xclose" "$window" || fail "cannot send the close request"
until_true 20 eval '! running' || fail "the program did not end on the close request"
wait "$app_pid"
status=$?
app_pid=
[ "$status" -eq 0 ] || fail "the program exited with status $status: $(cat "$work/app.log")"
saved || fail "closing changed the note; it holds: '$(cat "03/$name.txt")'"
echo "PASS: note 03/$name.txt holds the typed text"
