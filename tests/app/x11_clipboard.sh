#!/usr/bin/env bash
# Runs the character table of tst_notefiles on a real X server with a window manager, where
# a cut and its paste go through the X clipboard of another process (clipboard_relay).
#   x11_clipboard.sh TST_NOTEFILES
set -u
test_binary=$1
source "$(dirname "${BASH_SOURCE[0]}")/../support/xsession.sh"
start_x_session 171

XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb "$test_binary" charactersKept
