#!/usr/bin/env bash
# Ends the real program in every way a session can end while a note holds typed, unsaved
# text, and checks the bytes on disk afterwards:
#   TERM, HUP, INT      the note and the settings file are written, the program exits 128+n
#   KILL, then a start  the typed text comes back as "plan (recovered).txt"; plan.txt untouched
#   changed meanwhile   another program rewrote plan.txt before the start: both texts kept
#   state unwritable    recovery folder immutable: no crash, the note is saved as always
#   state full          recovery folder on a full file system: the same
#   session manager     a logout's save request (XSMP): note and settings written, no question
#   display lost        the X server dies right after typing: the text is in the recovery
#                       store, and the next start gives it back
# Real keys under Xvfb (displays :161 and :162), typed with xdotool.
#   session_end.sh QUILLANE XSMP_PROBE
set -u
set -m # background jobs keep SIGINT: a script's jobs would otherwise ignore it

quillane=$(realpath "$1")
probe=$(realpath "$2")
display=:161
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
for tool in Xvfb xdotool xdpyinfo; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=
app_pid=
immutable=
mounted=
cleanup() {
    [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null
    [ -n "$immutable" ] && chattr -i "$immutable"
    [ -n "$mounted" ] && unmount_shown_through "$mounted"
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# A mount made in a namespace that keeps the propagation (see "full" below) may show through
# here; taken away once the program that used it has ended.
unmount_shown_through() {
    if mountpoint -q "$1"; then
        umount "$1" || fail "$case: cannot unmount the tmpfs that showed through at $1"
    fi
    mounted=
}
trap 'exit 1' INT TERM HUP PIPE

until_true() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -ge "$deadline" ] && return 1
        sleep 0.1
    done
}

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
until_true 20 xdpyinfo >/dev/null 2>&1 || { echo "FAIL: Xvfb $display did not start" >&2; exit 1; }

# A case's own base folder, home, configuration and state; the Edit AutoFocus option on, so
# that opening a note puts the caret into the editor.
setup_case() {
    case_dir=$work/$1
    base=$case_dir/base
    state=$case_dir/state
    mkdir -p "$base/01" "$case_dir/home" "$case_dir/config" "$case_dir/runtime" "$state"
    chmod 700 "$case_dir/runtime"
    printf '[Settings]\r\nMemoAutoFocus_Checked=True\r\n' >"$case_dir/config/Quillane.ini"
    printf 'old text' >"$base/01/plan.txt"
}

# Runs a command in the case's base folder and environment.
in_case() {
    cd "$base" && exec env HOME="$case_dir/home" XDG_CONFIG_HOME="$case_dir/config" \
        XDG_STATE_HOME="$state" XDG_RUNTIME_DIR="$case_dir/runtime" QT_QPA_PLATFORM=xcb "$@"
}

# Starts the program, through an optional wrapper ("$@"), and gives its window the focus.
start() {
    (in_case "$@" "$quillane" >>"$case_dir/app.log" 2>&1) &
    app_pid=$!
    find_window
}

find_window() {
    window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$app_pid" --name '^Quillane$' |
        head -n 1)
    [ -n "$window" ] || { fail "$case: no window: $(cat "$case_dir/app.log")"; return 1; }
    xdotool windowfocus --sync "$window" 2>/dev/null
    until_true 10 test "$(xdotool getwindowfocus)" = "$window"
}

# Opens plan, the only note, with a click on its entry and types at its end.
open_and_type() {
    xdotool mousemove --window "$window" 40 60 click 1
    sleep 0.5
    xdotool key ctrl+End
    xdotool type --delay 20 "$1"
}

# Sends the signal and waits for the program's end; its exit status goes to $status.
end_with() {
    [ "$1" = none ] || kill -s "$1" "$app_pid"
    if ! timeout 20 tail --pid="$app_pid" -f /dev/null; then
        fail "$case: still running 20 s after $1"
        kill -9 "$app_pid"
    fi
    wait "$app_pid" 2>/dev/null
    status=$?
    app_pid=
}

holds() { [ "$(cat "$1" 2>/dev/null)" = "$2" ]; }
copies() { find "$state/quillane/recovery" -name '*.copy' 2>/dev/null | wc -l; }
has_copy() { [ "$(copies)" = 1 ]; }

# --- TERM, HUP, INT with unsaved text -------------------------------------------------------
for sig in TERM HUP INT; do
    case=$sig
    setup_case "$case"
    start || continue
    open_and_type " and more"
    sleep 0.5
    end_with "$sig"
    expected=$((128 + $(kill -l "$sig")))
    [ "$status" = "$expected" ] || fail "$case: exit status $status, expected $expected"
    holds "$base/01/plan.txt" "old text and more" ||
        fail "$case: plan.txt holds '$(cat "$base/01/plan.txt")'"
    grep -q '^FormVersion=0' "$case_dir/config/Quillane.ini" ||
        fail "$case: the settings file was not written"
    [ "$(copies)" = 0 ] || fail "$case: a recovery copy is left after the note was written"
    echo "$case: exit $status, plan.txt='$(cat "$base/01/plan.txt")', settings written, no copy"
done

# --- KILL after typing, then a start; and the same with the note changed meanwhile ----------
for case in KILL changed; do
    setup_case "$case"
    start || continue
    open_and_type " typed"
    # Typing pauses: the copy is due within about two seconds.
    until_true 5 has_copy || fail "$case: no recovery copy 5 s after typing"
    end_with KILL 2>/dev/null
    holds "$base/01/plan.txt" "old text" || fail "$case: the kill changed plan.txt"
    [ "$case" = changed ] && printf 'written by another program' >"$base/01/plan.txt"
    original=$(cat "$base/01/plan.txt")
    start || continue
    until_true 10 test -f "$base/01/plan (recovered).txt" || fail "$case: nothing recovered"
    holds "$base/01/plan (recovered).txt" "old text typed" ||
        fail "$case: recovered '$(cat "$base/01/plan (recovered).txt")'"
    holds "$base/01/plan.txt" "$original" || fail "$case: the start changed plan.txt"
    [ "$(copies)" = 0 ] || fail "$case: the copy stays after it was given back"
    # The message box is open: a TERM still ends the program, without a question.
    end_with TERM
    holds "$base/01/plan.txt" "$original" || fail "$case: the end changed plan.txt"
    echo "$case: plan.txt='$(cat "$base/01/plan.txt")', plan (recovered).txt='$(cat "$base/01/plan (recovered).txt")'"
done

# --- the state folder unwritable, or full ----------------------------------------------------
case=unwritable
setup_case "$case"
if chattr +i "$state" 2>/dev/null; then
    immutable=$state
    start && {
        open_and_type " saved"
        sleep 3
        kill -0 "$app_pid" || fail "$case: the program ended while the copy failed"
        end_with TERM
        [ "$status" = 143 ] || fail "$case: exit status $status"
        holds "$base/01/plan.txt" "old text saved" || fail "$case: plan.txt holds '$(cat "$base/01/plan.txt")'"
        echo "$case: exit $status, plan.txt='$(cat "$base/01/plan.txt")'"
    }
    chattr -i "$state"
    immutable=
else
    echo "SKIP $case: chattr +i does not work here"
fi

case=full
setup_case "$case"
# A note larger than the whole file system the copies go to (in lines: one long line would
# keep the editor busy laying it out).
yes 'a line of the note' | head -c 200000 >"$base/01/plan.txt"
# The small file system needs a private mount namespace. In a chroot whose root is not a mount
# point, unshare -m fails making every mount private; one that leaves the propagation as it
# is works, but the tmpfs may then show through to this namespace, and is unmounted here.
unshare_m=
if unshare -m true 2>/dev/null; then
    unshare_m=(unshare -m)
elif unshare -m --propagation unchanged true 2>/dev/null; then
    unshare_m=(unshare -m --propagation unchanged)
fi
if [ -z "$unshare_m" ]; then
    echo "SKIP $case: no private mount namespace here (unshare -m fails, and with --propagation unchanged too)"
elif mounted=$state && start "${unshare_m[@]}" sh -c 'mount -t tmpfs -o size=64k tmpfs "$0" && exec "$@"' "$state"; then
    open_and_type "!"
    sleep 3
    kill -0 "$app_pid" || fail "$case: the program ended while the copy failed"
    end_with TERM
    unmount_shown_through "$state"
    [ "$status" = 143 ] || fail "$case: exit status $status"
    # Written as the program writes notes: with CR LF line breaks, so longer than it was.
    [ "$(tail -c 1 "$base/01/plan.txt")" = "!" ] && [ "$(stat -c %s "$base/01/plan.txt")" -gt 200000 ] ||
        fail "$case: plan.txt is $(stat -c %s "$base/01/plan.txt") bytes, ending in '$(tail -c 1 "$base/01/plan.txt")'"
    [ -z "$(ls -A "$state")" ] || fail "$case: the copies landed outside the full file system"
    echo "$case: exit $status, plan.txt $(stat -c %s "$base/01/plan.txt") bytes ending in '!'"
fi

# --- the display connection lost --------------------------------------------------------------
case=display-lost
setup_case "$case"
Xvfb :162 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb162.log" 2>&1 &
lost_pid=$!
if DISPLAY=:162 until_true 20 xdpyinfo >/dev/null 2>&1; then
    DISPLAY=:162 start && {
        DISPLAY=:162 open_and_type " lost"
        # At once, well before a copy is due from the pause in typing.
        kill -9 "$lost_pid"
        end_with none
        [ "$status" = 1 ] || fail "$case: exit status $status"
        holds "$base/01/plan.txt" "old text" || fail "$case: plan.txt changed"
        [ "$(copies)" = 1 ] || fail "$case: no recovery copy after the display went"
        start && until_true 10 test -f "$base/01/plan (recovered).txt" ||
            fail "$case: nothing recovered at the next start"
        holds "$base/01/plan (recovered).txt" "old text lost" ||
            fail "$case: recovered '$(cat "$base/01/plan (recovered).txt")'"
        echo "$case: exit $status, plan.txt='$(cat "$base/01/plan.txt")', recovered '$(cat "$base/01/plan (recovered).txt")'"
        end_with TERM
    }
else
    fail "$case: Xvfb :162 did not start"
fi
kill -9 "$lost_pid" 2>/dev/null

# --- a session manager's save request at logout --------------------------------------------
case=XSMP
setup_case "$case"
mkfifo "$case_dir/ctl"
(in_case "$probe" "$quillane" <"$case_dir/ctl" >"$case_dir/probe.out" 2>"$case_dir/app.log") &
probe_pid=$!
exec 3>"$case_dir/ctl"
probe_says() { grep -q "^$1" "$case_dir/probe.out"; }
if until_true 10 probe_says child && app_pid=$(awk '/^child/ { print $2 }' "$case_dir/probe.out") &&
    find_window; then
    until_true 10 probe_says registered || fail "$case: the program did not register with the session manager"
    open_and_type " kept at logout"
    echo save >&3
    until_true 10 probe_says done || fail "$case: the save request was not answered"
    probe_says "done 1" || fail "$case: the program reported a failed save"
    probe_says interact-request && fail "$case: the program asked to interact at a logout"
    holds "$base/01/plan.txt" "old text kept at logout" ||
        fail "$case: plan.txt holds '$(cat "$base/01/plan.txt")'"
    grep -q '^FormVersion=0' "$case_dir/config/Quillane.ini" || fail "$case: the settings file was not written"
    kill -0 "$app_pid" || fail "$case: the program ended on a save request"
    echo "$case: $(grep '^done' "$case_dir/probe.out"), plan.txt='$(cat "$base/01/plan.txt")', settings written"
    end_with TERM
else
    fail "$case: the program did not start under the session manager: $(cat "$case_dir/app.log")"
fi
exec 3>&-
wait "$probe_pid" 2>/dev/null

[ "$failures" = 0 ] || exit 1
echo PASS
