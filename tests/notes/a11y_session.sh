#!/usr/bin/env bash
# Runs a test program where Qt's accessibility is switched on as under a screen reader: an X
# server, a session bus with the accessibility bus and its registry, and the program on xcb
# with Qt's AT-SPI bridge forced on. Qt hands accessibility events to nobody, an update
# handler included, until the bridge has found the registry.
#   a11y_session.sh TEST_PROGRAM [ARGS...]
set -u
for tool in Xvfb xdpyinfo dbus-launch dbus-send /usr/libexec/at-spi-bus-launcher; do
    command -v "$tool" >/dev/null || { echo "$tool missing"; exit 77; }
done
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
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime HOME=$work

# Xvfb picks a free display itself: no clash with another test's server.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(tr -d '[:space:]' <"$work/display")
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
eval "$(dbus-launch --sh-syntax 2>"$work/dbus.log")"
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "no session bus"; cat "$work/dbus.log"; exit 77; }
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/bus-launcher.log" 2>&1 &
pids+=($!)
a11y=
for _ in $(seq 300); do
    a11y=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress 2>/dev/null | tr -d ' ')
    [ -n "$a11y" ] && break
    sleep 0.1
done
[ -n "$a11y" ] || { echo "the accessibility bus did not start"; exit 77; }

QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$@"
