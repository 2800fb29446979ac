#!/usr/bin/env bash
# Runs a test program natively on Wayland: a headless weston of its own, with its own
# runtime folder and socket, and the program with QT_QPA_PLATFORM=wayland.
#   wayland.sh TEST_PROGRAM
set -u
program=$1
command -v weston >/dev/null || { echo "weston missing"; exit 77; }
plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
ls "$plugins"/platforms/libqwayland* >/dev/null 2>&1 || { echo "qt6-wayland missing"; exit 77; }

export XDG_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"
socket=quillane-test-$$
weston --backend=headless-backend.so --socket="$socket" --width=1280 --height=800 \
    --idle-time=0 >"$XDG_RUNTIME_DIR/weston.log" 2>&1 &
weston_pid=$!
trap 'kill $weston_pid 2>/dev/null; wait 2>/dev/null; rm -rf "$XDG_RUNTIME_DIR"' EXIT
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/$socket" ] && break; sleep 0.1; done
[ -S "$XDG_RUNTIME_DIR/$socket" ] || { echo "weston did not start:"; cat "$XDG_RUNTIME_DIR/weston.log"; exit 1; }

# Headless weston has no seat, and Qt 6.4's text-input context then dereferences a missing
# input device on the first key; the compose context, what a desktop without an input
# method uses, stands in.
WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland QT_IM_MODULE=compose "$program"
