#!/usr/bin/env bash
# What a screen reader gets from the real program: an X server with a window manager, a
# session bus with the accessibility bus, the program with Qt's AT-SPI bridge switched on,
# and atspi_check.py reading the tree and sending real keys.
#   atspi.sh QUILLANE
set -u
quillane=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
for tool in Xvfb openbox xdotool dbus-launch dbus-send /usr/libexec/at-spi-bus-launcher; do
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

# Explains a failure with what each piece said; gdb shows where a live program waits.
report() {
    echo "$1"
    for log in xvfb openbox dbus bus-launcher app; do
        [ -s "$work/$log.log" ] && { echo "--- $log.log"; tail -n 40 "$work/$log.log"; }
    done
    if [ -n "${app_pid:-}" ] && kill -0 "$app_pid" 2>/dev/null && command -v gdb >/dev/null; then
        echo "--- where the program is"
        timeout 60 gdb -q -batch -p "$app_pid" -ex 'thread apply all bt 12' 2>/dev/null | grep -E '^(#|Thread)'
    elif [ -n "${app_pid:-}" ]; then
        wait "$app_pid"; echo "the program ended with status $?"
    fi
}

# Xvfb picks a free display itself and reports its number: no clash with another test's
# server or a stale lock of one.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(tr -d '[:space:]' <"$work/display")
for _ in $(seq 100); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo -display "$display" >/dev/null 2>&1 || { report "Xvfb did not start ($display)"; exit 1; }
export DISPLAY=$display
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
eval "$(dbus-launch --sh-syntax 2>"$work/dbus.log")"
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { report "no session bus"; exit 77; }
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/bus-launcher.log" 2>&1 &
pids+=($!)

# Qt's bridge asks the registry a few questions with blocking calls while it starts, so
# the accessibility bus and its registry are brought up first; the program then starts
# against a desktop that answers, as a logged-in session's does. A machine whose desktop
# pieces cannot start skips the test (77) and says which piece.
a11y_address() {
    dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
        org.a11y.Bus.GetAddress 2>/dev/null | tr -d ' '
}
a11y=
for _ in $(seq 300); do a11y=$(a11y_address); [ -n "$a11y" ] && break; sleep 0.1; done
[ -n "$a11y" ] || { report "the accessibility bus did not start"; exit 77; }
registry_up=
for _ in $(seq 60); do
    dbus-send --bus="$a11y" --print-reply --dest=org.a11y.atspi.Registry \
        /org/a11y/atspi/registry org.a11y.atspi.Registry.GetRegisteredEvents >/dev/null 2>&1 &&
        { registry_up=1; break; }
    sleep 0.5
done
[ -n "$registry_up" ] || { report "the accessibility registry did not answer"; exit 77; }

cd "$work/base"
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 \
    QT_LOGGING_RULES='qt.accessibility.atspi.debug=true' \
    "$quillane" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
window=$(timeout 90 xdotool search --sync --onlyvisible --name '^Quillane$' | head -n 1)
[ -n "$window" ] || { report "no window"; exit 1; }
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"

/usr/bin/python3 "$here/atspi_check.py" "$window" || { report "the checks failed"; exit 1; }
