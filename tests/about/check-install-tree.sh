#!/bin/sh
# Installs the desktop component into a scratch prefix and checks the installed pieces
# against each other: appstreamcli finds the desktop entry the metainfo launches, and the
# icon the entry names is there in every size of the hicolor theme.
# Usage: check-install-tree.sh CMAKE BUILD_DIR SCRATCH_PREFIX APPSTREAMCLI APP_ID
set -eu
cmake=$1 build=$2 prefix=$3 appstreamcli=$4 app_id=$5

rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" --component desktop >/dev/null
"$appstreamcli" validate-tree --no-net --strict "$prefix"

entry=$prefix/share/applications/$app_id.desktop
icon=$(sed -n 's/^Icon=//p' "$entry")
test -n "$icon" || { echo "$entry names no icon"; exit 1; }
status=0
for size in 32 48 64 128 256; do
    file=$prefix/share/icons/hicolor/${size}x$size/apps/$icon.png
    if ! test -f "$file"; then
        echo "missing $file"
        status=1
    elif ! file "$file" | grep -q "PNG image data, $size x $size,"; then
        echo "$file is not a $size x $size PNG: $(file -b "$file")"
        status=1
    fi
done
test -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ||
    { echo "missing scalable $icon.svg"; status=1; }
exit $status
