#!/usr/bin/env bash
# Runs the table of selections replaced in a long line on a real X server with a window
# manager, where a drag of the selection within the editor goes through X's drag and drop.
#   x11_drag.sh TST_LONGLINES
set -u
test_binary=$1
source "$(dirname "${BASH_SOURCE[0]}")/../support/xsession.sh"
start_x_session 187

# Every row runs, none skipped: a skipped drag would pass here without having been made.
output=$(XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb "$test_binary" \
    selectionFromABlockStartReplaced 2>&1)
status=$?
echo "$output"
[ "$status" -eq 0 ] || exit "$status"
! grep -q '^SKIP' <<<"$output" || fail "a row was skipped on X"
drags=$(grep -c '^PASS.*moved by a drag' <<<"$output")
[ "$drags" -eq 2 ] || fail "$drags drag rows passed on X, not 2"
