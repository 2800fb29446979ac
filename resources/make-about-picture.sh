#!/bin/sh
# Draws the About picture: the program's name under a quill resting on an open notebook.
# The About box takes the picture's own size, so keep it 250 x 298 unless the box should
# change too. libjpeg must read it back as a plain baseline JFIF with no chroma
# subsampling, which is what the output options below pin down.
#
# Needs ImageMagick 6 (convert) and the DejaVu fonts. Run from anywhere; writes about.jpg
# beside this script.
set -eu
cd "$(dirname "$0")"

fonts=/usr/share/fonts/truetype/dejavu
serif_bold=$fonts/DejaVuSerif-Bold.ttf
serif_italic=$fonts/DejaVuSerif-Italic.ttf

convert -size 250x298 gradient:'#fbf6e9'-'#dfe9f2' \
    \( -size 250x298 xc:none \
       -fill '#00000022' -stroke none \
       -draw "roundrectangle 44,36 214,206 6,6" \
    \) -composite \
    -stroke '#8a7f66' -strokewidth 2 -fill '#fffdf6' \
    -draw "roundrectangle 38,30 208,200 6,6" \
    -stroke none -fill '#f1e9d2' \
    -draw "rectangle 39,31 58,199" \
    -stroke '#d9534f' -strokewidth 1.5 \
    -draw "line 66,32 66,198" \
    -stroke '#9dbbdc' -strokewidth 1.2 \
    -draw "line 70,62 200,62" -draw "line 70,80 200,80" -draw "line 70,98 200,98" \
    -draw "line 70,116 200,116" -draw "line 70,134 200,134" -draw "line 70,152 200,152" \
    -draw "line 70,170 200,170" -draw "line 70,188 200,188" \
    -stroke none -fill '#5b6470' \
    -draw "circle 49,51 49,54" -draw "circle 49,81 49,84" -draw "circle 49,111 49,114" \
    -draw "circle 49,141 49,144" -draw "circle 49,171 49,174" \
    -stroke '#5b6470' -strokewidth 3 -fill none \
    -draw "arc 26,44 50,58 180,360" -draw "arc 26,74 50,88 180,360" \
    -draw "arc 26,104 50,118 180,360" -draw "arc 26,134 50,148 180,360" \
    -draw "arc 26,164 50,178 180,360" \
    -stroke '#33506e' -strokewidth 1.6 -fill none \
    -draw "path 'M 76,76 C 86,66 94,84 104,74 S 118,70 126,76'" \
    -draw "path 'M 76,94 C 84,88 92,100 102,92 S 112,90 116,94'" \
    -draw "path 'M 76,112 C 88,104 96,118 108,110 S 124,108 134,112 S 144,110 150,112'" \
    -stroke '#7a4a1c' -strokewidth 1.2 -fill '#f2c14e' \
    -draw "path 'M 128,150 C 140,104 176,54 232,14 C 222,62 196,112 138,158 Z'" \
    -stroke '#b0802a' -strokewidth 1 -fill none \
    -draw "line 142,140 132,139" -draw "line 142,140 146,149" \
    -draw "line 156,121 146,120" -draw "line 156,121 160,130" \
    -draw "line 170,102 160,101" -draw "line 170,102 174,111" \
    -draw "line 185,82 175,81" -draw "line 185,82 189,91" \
    -draw "line 200,62 190,61" -draw "line 200,62 204,71" \
    -draw "line 214,43 204,42" -draw "line 214,43 218,52" \
    -stroke '#4a2f14' -strokewidth 2 -fill none \
    -draw "path 'M 118,168 C 150,122 190,66 230,16'" \
    -stroke none -fill '#2b2b2b' \
    -draw "path 'M 110,180 L 116,164 L 124,170 Z'" \
    -fill '#2f5d62' -font "$serif_bold" -pointsize 38 -gravity north \
    -annotate +0+220 'Quillane' \
    -fill '#5b6470' -font "$serif_italic" -pointsize 13 \
    -annotate +0+266 'notes in ten notebooks' \
    -strip -colorspace sRGB -type TrueColor -depth 8 \
    -sampling-factor 1x1 -interlace none -quality 92 \
    about.jpg
