#!/bin/bash
# Notes deleted to the trash must come back from a GLib-based file manager under their exact
# name with their exact bytes: the trash entry is read with `gio trash --list` and the note
# restored the way a file manager does it, `gio move trash:///NAME ORIGINAL` (`gio trash
# --restore` in GLib 2.74 mangles non-ASCII names even for its own entries).
# Usage: trash_gio.sh TRASH_PROBE
set -u
probe=$1
command -v gio >/dev/null && command -v dbus-run-session >/dev/null &&
    test -x /usr/libexec/gvfsd || { echo "gio, dbus or gvfs missing"; exit 77; }

work=$(mktemp -d)
# gvfs's metadata daemon may still be writing when the session ends.
trap 'rm -rf "$work" 2>/dev/null' EXIT
export LC_ALL=C.UTF-8 HOME=$work/home XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
notes=$work/notes/01
mkdir -p "$notes"

# Each note's own bytes are its name, so a restore under a swapped name shows too.
names=(
    'plain.txt'
    '50%25off.txt'
    '100% done.txt'
    'two  spaces and #hash?.txt'
    $'\xc3\x9cn\xc3\xaf c\xc3\xb6d\xc3\xa9 100%.txt'
    $'Windows \xe9t\xe9.txt'
    $'tab\there.txt'
)
for n in "${names[@]}"; do printf '%s' "$n" >"$notes/$n"; done
# Trashed twice under the same name: the second entry must not overwrite the first.
printf 'first' >"$notes/again.txt"

check() {
    dbus-run-session -- bash -s "$probe" "$notes" "${names[@]}" <<'INNER'
set -u
probe=$1 notes=$2; shift 2
names=("$@")
status=0
fail() { echo "FAIL: $*"; status=1; }
# A path as gio prints it: bytes outside printable ASCII as \xNN.
shown() {
    local LC_ALL=C s=$1 out= c code i
    for ((i = 0; i < ${#s}; i++)); do
        c=${s:i:1}
        printf -v code '%d' "'$c"
        ((code < 0)) && ((code += 256))
        if ((code < 32 || code > 126)); then printf -v c '\\x%02x' "$code"; fi
        out+=$c
    done
    printf '%s' "$out"
}

"$probe" "${names[@]/#/$notes/}" "$notes/again.txt" || fail "the probe could not trash a note"
printf 'second' >"$notes/again.txt"
"$probe" "$notes/again.txt" || fail "the probe could not trash again.txt a second time"

for n in "${names[@]}" again.txt; do
    test -e "$notes/$n" && fail "$(printf %q "$n") is still in the notebook"
done

# Every entry must be readable by GLib and name its original path exactly.
list=$(gio trash --list 2>&1) || fail "gio trash --list: $list"
for n in "${names[@]}"; do
    grep -qF -- "$(shown "$notes/$n")" <<<"$list" || fail "gio trash --list does not show $(printf %q "$notes/$n")"
done
for info in "$XDG_DATA_HOME"/Trash/info/*.trashinfo; do
    grep -q '^DeletionDate=[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]T[0-9:]\{8\}$' "$info" ||
        fail "$(basename "$info") has no DeletionDate"
    path=$(sed -n 's/^Path=//p' "$info")
    grep -q '^/[A-Za-z0-9/._~%-]*$' <<<"$path" || fail "Path not escaped as in a URI: $path"
done

# The trash items whose original path is $1.
items_of() {
    gio list -u trash:/// 2>/dev/null | while read -r u; do
        orig=$(gio info -a trash::orig-path "$u" | sed -n 's/^ *trash::orig-path: //p')
        [ "$orig" = "$(shown "$1")" ] && echo "$u"
    done
}

# Both deletions of again.txt are kept, each with its own bytes.
again=$(items_of "$notes/again.txt" | while read -r u; do gio cat "$u"; echo; done | sort | tr '\n' ' ')
[ "$again" = "first second " ] || fail "the two deletions of again.txt hold: $again"

# Restore each note as a file manager does: the trash item named after it, moved back to
# the original path the trash reports.
for n in "${names[@]}"; do
    uri=$(items_of "$notes/$n" | head -n 1)
    if [ -z "$uri" ]; then
        fail "no trash item has the original path $(printf %q "$notes/$n")"
        continue
    fi
    gio move "$uri" "$notes/$n" || fail "gio move $uri failed"
done
for n in "${names[@]}"; do
    test -f "$notes/$n" || { fail "$(printf %q "$n") was not restored"; continue; }
    [ "$(cat "$notes/$n")" = "$n" ] || fail "$(printf %q "$n") came back with other bytes"
done
exit $status
INNER
}
check
