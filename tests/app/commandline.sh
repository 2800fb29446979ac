#!/bin/bash
# The command line as a user meets it: help and version print and end the run without
# creating anything, mistakes end it with status 2 and a usage line on stderr, and the base
# folder is the working folder, FOLDER, or ~/Notes with --notes, which the menu entry uses.
# Usage: commandline.sh QUILLANE VERSION DESKTOP_ENTRY
set -u
quillane=$1 version=$2 entry=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
export QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"
status=0
fail() { echo "FAIL: $*"; status=1; }

empty() { [ -z "$(ls -A "$1")" ]; }

# run DIR ARGS...: runs in DIR, leaves the exit status in $rc and the output in $out, $err.
run() {
    local dir=$1
    shift
    (cd "$dir" && exec timeout 10 "$quillane" "$@" >"$work/out" 2>"$work/err")
    rc=$?
    out=$(cat "$work/out") err=$(cat "$work/err")
}

cwd=$work/cwd
mkdir -p "$cwd"
for args in --help -h; do
    run "$cwd" $args
    [ $rc = 0 ] || fail "$args exits $rc"
    grep -q '^Usage: quillane \[options\] \[FOLDER\]' <<<"$out" || fail "$args prints: $out"
    grep -q -- '--notes' <<<"$out" || fail "$args does not explain --notes"
    [ -z "$err" ] || fail "$args writes to stderr: $err"
done
for args in --version -v; do
    run "$cwd" $args
    [ $rc = 0 ] && [ "$out" = "Quillane $version" ] || fail "$args: status $rc, prints '$out'"
done
# Mistakes: a usage line on stderr, nothing on stdout, status 2.
for args in --bogus -x "--notes somewhere" "one two" "--version=3"; do
    run "$cwd" $args
    [ $rc = 2 ] || fail "'$args' exits $rc"
    grep -q '^Usage: quillane' <<<"$err" || fail "'$args' gives no usage line: $err"
    [ -z "$out" ] || fail "'$args' writes to stdout: $out"
done
# A folder that is not there is not made up from a typo.
run "$cwd" "$work/missing"
[ $rc = 1 ] && grep -q 'No such file or directory' <<<"$err" || fail "a missing FOLDER: $rc $err"
[ -e "$work/missing" ] && fail "a missing FOLDER was created"
empty "$cwd" || fail "the runs above created: $(ls -A "$cwd")"
empty "$HOME" || fail "the runs above created in the home folder: $(ls -A "$HOME")"

# started DIR ARGS...: starts the window in DIR and waits until FOLDER ($target) holds the
# notebooks, then ends it.
started() {
    local dir=$1
    shift
    (cd "$dir" && exec "$quillane" "$@" >/dev/null 2>&1) &
    local pid=$! i
    for i in $(seq 100); do
        [ -d "$target/10" ] && [ -d "$target/Tags" ] && break
        sleep 0.1
    done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    [ -d "$target/01" ] && [ -d "$target/10" ] && [ -d "$target/Tags" ] ||
        fail "'$*' from $dir did not make its notebooks in $target"
}

# FOLDER, with blanks and non-ASCII letters; the toolkit's own options pass through.
target="$work/café notes"
mkdir -p "$target"
started "$cwd" -platform offscreen "$target"
empty "$cwd" || fail "FOLDER: the working folder got $(ls -A "$cwd")"

# No argument: the working folder, as from a terminal.
target=$work/terminal
mkdir -p "$target"
started "$target"

# The menu entry, run as a launcher does (no shell, working folder = home): ~/Notes.
exec_line=$(sed -n 's/^Exec=//p' "$entry")
read -r -a argv <<<"$exec_line"
[ "${argv[0]}" = quillane ] || fail "the menu entry runs ${argv[0]}"
target=$HOME/Notes
started "$HOME" "${argv[@]:1}"
[ "$(ls -A "$HOME")" = "Notes" ] || fail "the menu entry left in the home folder: $(ls -A "$HOME")"
# A second start finds ~/Notes there and keeps what is in it.
printf 'kept' >"$HOME/Notes/01/a.txt"
started "$HOME" "${argv[@]:1}"
[ "$(cat "$HOME/Notes/01/a.txt")" = kept ] || fail "a second start from the menu lost a note"
exit $status
