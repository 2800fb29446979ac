#!/usr/bin/env bash
# Dependencies between the folders of src/ point down only: core, then widgets, then the
# peers notes / tags / settings / about / search, then app. A folder may include its own
# headers and those of the folders beneath it; an include from a folder above, or from a
# peer, is named with its file and line. The libraries link only downwards too, but an
# upward include of a header-only piece would still build; this catches it.
#   bash tests/layering.sh [SRC]    SRC defaults to the src/ beside this folder
set -euo pipefail

src=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../src" && pwd)}

# A new folder has to be given its place here before anything may include it.
declare -A level=([core]=0 [widgets]=1 [notes]=2 [tags]=2 [settings]=2 [about]=2 [search]=2
                  [app]=3)

status=0
checked=0
while IFS= read -r -d '' file; do
    relative=${file#"$src"/}
    folder=${relative%%/*}
    if [ "$folder" = "$relative" ]; then
        continue # CMakeLists.txt and the like at the top of src/
    fi
    if [ -z "${level[$folder]+set}" ]; then
        echo "$relative: folder $folder has no place in the layering (tests/layering.sh)"
        status=1
        continue
    fi
    line=0
    while IFS= read -r text || [ -n "$text" ]; do
        line=$((line + 1))
        [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
        target=${BASH_REMATCH[1]}
        while [[ $target == ../* ]]; do target=${target#../}; done
        [[ $target == */* ]] || continue # a header beside the file, in its own folder
        used=${target%%/*}
        checked=$((checked + 1))
        [ "$used" = "$folder" ] && continue
        if [ -z "${level[$used]+set}" ]; then
            echo "$relative:$line: includes \"$target\": $used has no place in the layering"
            status=1
        elif [ "${level[$used]}" -eq "${level[$folder]}" ]; then
            echo "$relative:$line: includes \"$target\": $folder may not include its peer $used"
            status=1
        elif [ "${level[$used]}" -gt "${level[$folder]}" ]; then
            echo "$relative:$line: includes \"$target\": $used is above $folder"
            status=1
        fi
    done <"$file"
done < <(find "$src" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

if [ "$checked" -eq 0 ]; then
    echo "no includes found under $src"
    exit 1
fi
[ "$status" -eq 0 ] && echo "$checked includes checked, none points up or sideways"
exit "$status"
