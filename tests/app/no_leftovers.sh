#!/bin/bash
# With no session bus (DBUS_SESSION_BUS_ADDRESS unset, no bus socket in XDG_RUNTIME_DIR),
# a run of the program leaves no process behind: libdbus and GDBus would otherwise start a
# bus of their own with `dbus-launch --autolaunch`, which outlives the program. The program
# runs under a private X server in a PID namespace of its own, shows its window, deletes a
# note to the trash, and ends by the window manager's close; afterwards the namespace must
# hold nothing but this script and the X server.
# Usage: no_leftovers.sh QUILLANE TRASH_PROBE
set -u
quillane=$(realpath "$1") probe=$(realpath "$2")
for tool in Xvfb xdotool unshare; do
    command -v $tool >/dev/null || { echo "$tool missing"; exit 77; }
done
unshare --pid --fork --mount-proc true 2>/dev/null || { echo "no private PID namespace"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/run" "$work/base/01"
chmod 700 "$work/run"
printf 'x' >"$work/base/01/gone.txt"

exec env -u DBUS_SESSION_BUS_ADDRESS HOME="$work/home" XDG_RUNTIME_DIR="$work/run" \
    XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
    unshare --pid --fork --mount-proc bash -s "$quillane" "$probe" "$work" <<'INNER'
set -u
quillane=$1 probe=$2 work=$3
status=0
fail() { echo "FAIL: $*"; status=1; }
# Everything in the namespace but this shell, the X server and the listing itself.
others() {
    local listing
    listing=$(ps -e -o pid=,ppid=,comm=)
    awk -v self=$$ -v x="$xvfb" '$1 != self && $1 != x && $2 != self && $3 != "ps"' <<<"$listing"
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 77; }
export DISPLAY=:$(head -1 "$work/display") QT_QPA_PLATFORM=xcb

(cd "$work/base" && exec "$quillane" 2>"$work/stderr") &
program=$!
window=$(timeout 20 xdotool search --sync --pid $program --onlyvisible --name '^Quillane$' 2>/dev/null | head -1)
[ -n "$window" ] || fail "no window"
# The trash is GLib's, which looks for a session bus of its own.
timeout 20 "$probe" "$work/base/01/gone.txt" || fail "the probe could not trash a note"
[ -e "$work/base/01/gone.txt" ] && fail "the note is still there"
sleep 1
if [ -n "$window" ]; then
    xdotool windowfocus --sync "$window"
    xdotool key ctrl+q
fi
for _ in $(seq 100); do kill -0 $program 2>/dev/null || break; sleep 0.1; done
kill -0 $program 2>/dev/null && { fail "the program did not end on Ctrl+Q"; kill -KILL $program; }
wait $program
rc=$?
[ $rc = 0 ] || fail "exit status $rc: $(cat "$work/stderr")"
sleep 0.5
left=$(others)
[ -z "$left" ] || fail "left running after the end: $(tr '\n' ' ' <<<"$left")"
kill $xvfb
exit $status
INNER
