#!/usr/bin/env bash
# Runs the table of selections replaced in a long line on a real X server with a window
# manager, where a drag of the selection within the editor goes through X's drag and drop.
#   x11_drag.sh TST_LONGLINES
set -u
test_binary=$1
display=:187

fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in Xvfb openbox; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done
work=$(mktemp -d)
cleanup() {
    [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP PIPE
mkdir -p "$work/runtime" && chmod 700 "$work/runtime"

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done
[ -e "/tmp/.X11-unix/X${display#:}" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=$display
openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!
sleep 0.5

# Every row runs, none skipped: a skipped drag would pass here without having been made.
output=$(XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb "$test_binary" \
    selectionFromABlockStartReplaced 2>&1)
status=$?
echo "$output"
[ "$status" -eq 0 ] || exit "$status"
! grep -q '^SKIP' <<<"$output" || fail "a row was skipped on X"
