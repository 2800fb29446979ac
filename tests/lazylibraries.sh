#!/usr/bin/env bash
# The program opens libgit2 and GIO when first needed, and the package depends on them only
# through the probe that links the same lists of functions (src/app/lazyprobe.cpp). Two ways
# the lists and what the program really opens could part, each checked here:
#   - a function taken with LAZY_FUNCTION but missing from its library's list must not build
#     (and one on the list must, or the first check proves nothing);
#   - every list a library's `functions` are made from must be one the probe expands, and
#     nothing but core/lazylibrary.cpp may dlopen, or a library would be opened that the
#     package does not depend on.
#   bash tests/lazylibraries.sh CXX SRC
set -euo pipefail

cxx=$1
src=$2
fixture=$(dirname "${BASH_SOURCE[0]}")/lazylibraries.cpp
status=0
fail() {
    echo "$*"
    status=1
}

compile() {
    "$cxx" -std=c++20 -fsyntax-only -I"$src" -DTAKEN="$1" "$fixture" 2>&1
}
if ! out=$(compile listedFunction); then
    fail "a listed function does not build: $out"
fi
if out=$(compile unlistedFunction); then
    fail "a function missing from the list builds"
elif ! grep -q "missing from its library's list" <<<"$out"; then
    fail "a function missing from the list fails to build, but not for that reason: $out"
fi

probe=$src/app/lazyprobe.cpp
lists=0
while IFS=: read -r file line list; do
    lists=$((lists + 1))
    grep -q "\b$list(PROBE_ADDRESS)" "$probe" ||
        fail "${file#"$src"/}:$line: $list is opened at run time, but lazyprobe.cpp does not link it"
done < <(grep -rnoE --include='*.cpp' --include='*.h' 'functions\[\] = \{[A-Z0-9_]+\(LAZY_NAME\)' "$src" |
    sed -E 's/functions\[\] = \{([A-Z0-9_]+)\(LAZY_NAME\)/\1/')
# Each lazily opened library takes its names from a list: a hand-written array would escape
# the probe.
while IFS= read -r found; do
    fail "$found: a library's functions not made from a list the probe can link"
done < <(grep -rnE --include='*.cpp' --include='*.h' 'functions\[\] = ' "$src" |
    grep -vE 'functions\[\] = \{[A-Z0-9_]+\(LAZY_NAME\)\};' | sed "s|^$src/||" || true)
while IFS= read -r found; do
    fail "$found: opens a library outside core/lazylibrary.cpp, where the probe cannot see it"
done < <(grep -rnE --include='*.cpp' --include='*.h' '\bdlopen\s*\(' "$src" |
    sed "s|^$src/||" | grep -v '^core/lazylibrary\.cpp:' || true)
[ "$lists" -ge 2 ] || fail "found $lists lists of lazily opened functions; libgit2's and GIO's at least"

[ "$status" = 0 ] && echo "LAZY_FUNCTION takes only listed functions; $lists lists, all linked by the probe"
exit "$status"
