#!/usr/bin/env bash
# The window's place under a real X server with a real window manager (openbox): the outer
# frame that appears is the one stored, ten restarts leave the stored "NormPos" unchanged, the
# first start and Ctrl+Alt+D on a maximized window give an outer size of 600 x 400, and an
# empty title stays empty.
#   x11_placement.sh QUILLANE DISPLAY_NUMBER
set -u

quillane=$1
source "$(dirname "${BASH_SOURCE[0]}")/../support/xsession.sh"
for tool in xdotool xwininfo xprop; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (packages xdotool, x11-utils)"
done
mkdir -p "$work/base" "$work/home" "$work/config" "$work/state"
settings=$work/config/Quillane.ini
start_x_session "$2"

window=
start_app() {
    cd "$work/base"
    HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state \
        XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb "$quillane" >>"$work/app.log" 2>&1 &
    app_pid=$!
    cd - >/dev/null
    window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$app_pid" 2>/dev/null | head -n 1)
    [ -n "$window" ] || fail "no Quillane window appeared: $(cat "$work/app.log")"
    # The frame is known and the window has its place once its outer geometry stays put.
    local last= now= still=0
    for _ in $(seq 60); do
        now=$(outer)
        if [ -n "$now" ] && [ "$now" = "$last" ]; then
            still=$((still + 1))
            [ "$still" -ge 10 ] && return 0
        else
            still=0
        fi
        last=$now
        sleep 0.1
    done
    fail "the window did not settle: last outer geometry $now"
}

stop_app() {
    wmctrl -i -c "$window" || fail "cannot send the close request"
    until_true 20 eval '! kill -0 "$app_pid" 2>/dev/null' || fail "the program did not end on the close request"
    wait "$app_pid"
    local status=$?
    app_pid=
    [ "$status" -eq 0 ] || fail "the program exited with status $status: $(cat "$work/app.log")"
}

# The outer frame, title bar included: "left,top,width,height".
outer() {
    local info extents x y w h l r t b
    info=$(xwininfo -id "$window" 2>/dev/null) || return 1
    x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    w=$(sed -n 's/.*Width: *//p' <<<"$info")
    h=$(sed -n 's/.*Height: *//p' <<<"$info")
    extents=$(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
    [ -n "$extents" ] || return 1
    IFS=, read -r l r t b <<<"$extents"
    echo "$((x - l)),$((y - t)),$((w + l + r)),$((h + t + b))"
}

normpos() { sed -n 's/^NormPos=//p' "$settings" | tr -d '\r'; }

# 1. The first start, without a settings file, shows the design frame: 600 x 400 at 211,168.
start_app
[ "$(outer)" = "211,168,600,400" ] || fail "first start: outer frame $(outer), wanted 211,168,600,400"
stop_app
[ "$(normpos)" = "211,168,811,568" ] || fail "first close stored NormPos=$(normpos)"

# 2. Ten restarts with nothing touched leave the stored place as it was.
for run in $(seq 10); do
    start_app
    stop_app
    [ "$(normpos)" = "211,168,811,568" ] || fail "restart $run moved the window: NormPos=$(normpos)"
done

# 3. A hand-edited rectangle is the outer frame that appears.
sed -i 's/^NormPos\([^=]*\)=.*/NormPos\1=100,50,700,450\r/' "$settings"
start_app
[ "$(outer)" = "100,50,600,400" ] || fail "NormPos=100,50,700,450 opened as $(outer)"

# 4. Ctrl+Alt+D on a maximized window restores it and sizes its frame 600 x 400.
wmctrl -i -r "$window" -b add,maximized_vert,maximized_horz
until_true 10 eval '[ "$(outer | cut -d, -f3)" = 1280 ]' || fail "the window did not maximize: $(outer)"
xdotool windowactivate --sync "$window" >/dev/null 2>&1
xdotool key --window "$window" ctrl+alt+d
sized() { [ "$(outer | cut -d, -f3,4)" = "600,400" ]; }
until_true 10 sized || fail "Ctrl+Alt+D on a maximized window gave $(outer)"
stop_app

# 5. A title the user emptied stays empty: no program name in its place.
sed -i 's/^TitleText_Text=.*/TitleText_Text=\r/' "$settings"
start_app
name=$(xprop -id "$window" _NET_WM_NAME 2>/dev/null)
case "$name" in
    *Quillane*) fail "an empty title shows as: $name" ;;
esac
stop_app
echo "PASS: the window keeps its place and size under openbox"
