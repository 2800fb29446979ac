# Sourced by the tests that need a real X server with a real window manager. Gives:
#   fail MESSAGE            the test fails with MESSAGE
#   until_true SECONDS CMD  runs CMD until it succeeds; false when SECONDS pass first
#   start_x_session N       Xvfb on :N (1280x800) and openbox on it, DISPLAY exported
# and `work`, a private folder (with a 0700 `runtime` for XDG_RUNTIME_DIR) removed at exit
# together with the server, the window manager and the process in `app_pid`, if any.

fail() { echo "FAIL: $*" >&2; exit 1; }

until_true() {
    local deadline=$(( SECONDS + $1 )); shift
    until "$@"; do
        [ "$SECONDS" -ge "$deadline" ] && return 1
        sleep 0.1
    done
}

for tool in Xvfb openbox wmctrl xdpyinfo; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (packages xvfb, openbox, wmctrl, x11-utils)"
done

work=$(mktemp -d)
xvfb_pid=
wm_pid=
app_pid=
cleanup_x_session() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup_x_session EXIT
trap 'exit 1' INT TERM HUP PIPE
mkdir -p "$work/runtime" && chmod 700 "$work/runtime"

start_x_session() {
    local display=:$1
    Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp 2>"$work/xvfb.log" &
    xvfb_pid=$!
    export DISPLAY=$display
    xvfb_up() { kill -0 "$xvfb_pid" 2>/dev/null && xdpyinfo >/dev/null 2>&1; }
    until_true 20 xvfb_up || fail "Xvfb did not start on $display: $(cat "$work/xvfb.log")"
    # A window manager that cannot reach a server still busy starting is tried again.
    wm_up() { kill -0 "$wm_pid" 2>/dev/null && wmctrl -m >/dev/null 2>&1; }
    local attempt
    for attempt in 1 2 3; do
        openbox --sm-disable >"$work/openbox.log" 2>&1 &
        wm_pid=$!
        until_true 20 eval 'wm_up || ! kill -0 "$wm_pid" 2>/dev/null'
        wm_up && return 0
        wait "$wm_pid" 2>/dev/null
        wm_pid=
        sleep 1
    done
    fail "openbox did not start: $(cat "$work/openbox.log"); Xvfb: $(cat "$work/xvfb.log")"
}
