#!/bin/sh
# Draws the window and desktop icon: a quill over a ruled page on a rounded tile.
# One set of outlines, in a 256-unit square, feeds both the scalable SVG and the PNG
# sizes the desktop's icon theme asks for; each PNG is drawn at its own size rather than
# shrunk from a large one, so the small sizes keep crisp edges.
#
# Needs ImageMagick 6 (convert). Run from anywhere; writes quillane.svg and
# quillane-<size>.png beside this script.
set -eu
cd "$(dirname "$0")"

tile='M 56,16 H 200 A 40,40 0 0 1 240,56 V 200 A 40,40 0 0 1 200,240 H 56 A 40,40 0 0 1 16,200 V 56 A 40,40 0 0 1 56,16 Z'
page='M 56,40 H 188 V 220 H 56 Z'
binding='M 56,40 H 80 V 220 H 56 Z'
margin='M 94,40 V 220'
rules='M 102,84 H 180 M 102,116 H 180 M 102,148 H 180 M 102,180 H 180'
vane='M 118,196 C 134,140 180,76 238,24 C 228,86 198,144 130,206 Z'
shaft='M 100,226 C 148,162 196,94 236,28'
nib='M 86,244 L 94,218 L 108,228 Z'

# name fill stroke stroke-width path
shapes() {
    cat <<SHAPES
tile|#2f5d62|none|0|$tile
page|#fffdf6|#8a7f66|4|$page
binding|#e8dcb8|none|0|$binding
margin|none|#d9534f|6|$margin
rules|none|#7fa6d2|8|$rules
vane|#f2c14e|#7a4a1c|4|$vane
shaft|none|#4a2f14|6|$shaft
nib|#2b2b2b|none|0|$nib
SHAPES
}

{
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">'
    echo '  <title>Quillane</title>'
    shapes | while IFS='|' read -r name fill stroke width path; do
        echo "  <path id=\"$name\" d=\"$path\" fill=\"$fill\" stroke=\"$stroke\" stroke-width=\"$width\" stroke-linejoin=\"round\" stroke-linecap=\"round\"/>"
    done
    echo '</svg>'
} >quillane.svg

for size in 32 48 64 128 256; do
    mvg=$(
        echo "viewbox 0 0 $size $size"
        scale=$(awk "BEGIN { print $size / 256 }")
        echo "affine $scale,0,0,$scale,0,0"
        echo "stroke-linejoin round"
        echo "stroke-linecap round"
        shapes | while IFS='|' read -r name fill stroke width path; do
            echo "fill $fill"
            echo "stroke $stroke"
            echo "stroke-width $width"
            echo "path '$path'"
        done
    )
    convert -size "${size}x$size" xc:none -draw "$mvg" \
        -strip -define png:exclude-chunks=date,time PNG32:"quillane-$size.png"
done
