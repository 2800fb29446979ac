#!/usr/bin/env bash
# What a screen reader gets from the real program: an X server with a window manager, a
# session bus with the accessibility bus, the program with Qt's AT-SPI bridge switched on,
# and atspi_check.py reading the tree and sending real keys.
#   atspi.sh QUILLANE
set -u
quillane=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
display=:204
for tool in Xvfb openbox xdotool dbus-launch /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || { echo "$tool missing"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "python3-pyatspi missing"; exit 77; }

work=$(mktemp -d)
pids=()
cleanup() {
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
    [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP PIPE
mkdir -p "$work/base/01" "$work/home" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
printf 'a note' >"$work/base/01/shopping.txt"
# Down from the focus mark on the first entry opens the second.
printf 'first' >"$work/base/01/a.txt"
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime

Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY=$display
openbox >/dev/null 2>&1 &
pids+=($!)
eval "$(dbus-launch --sh-syntax)"
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)

cd "$work/base"
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 \
    "$quillane" >"$work/app.log" 2>&1 &
pids+=($!)
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Quillane$' | head -n 1)
[ -n "$window" ] || { echo "no window: $(cat "$work/app.log")"; exit 1; }
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"

/usr/bin/python3 "$here/atspi_check.py" "$window"
