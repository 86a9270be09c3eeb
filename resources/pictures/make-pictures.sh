#!/usr/bin/env bash
# Draws the project's own pictures with ImageMagick (the PNG files beside this script are its
# output, kept in the repository; run it again only to change them).
#   companion-backdrop.png      523 x 295  the companion dialog's backdrop (dark blue gradient)
#   companion-button.png        126 x 30   its button face
#   companion-button-hover.png  126 x 30   the same face, brighter, under the mouse
set -euo pipefail
cd "$(dirname "$0")"

# Backdrop: a deep blue diagonal gradient, a soft glow at the top left, a few faint light
# strokes sweeping across like the vanes of a quill, and a thin darker band at the bottom where
# the button sits.
convert -size 523x295 gradient:'#14386b'-'#06132b' -rotate 0 \
  \( -size 900x600 radial-gradient:'#2c5f9e'-none +repage -crop 523x295+320+230 +repage \) -compose screen -composite \
  \( -size 523x295 xc:none -stroke '#ffffff18' -strokewidth 1 -fill none \
     -draw "path 'M -20,250 C 120,120 300,60 560,40'" \
     -draw "path 'M -20,270 C 140,150 320,90 560,75'" \
     -draw "path 'M -20,290 C 160,180 340,120 560,110'" \
     -stroke '#7fd4ff22' -draw "path 'M -20,260 C 130,135 310,75 560,58'" \) -compose over -composite \
  \( -size 523x60 gradient:none-'#00000055' -geometry +0+235 \) -compose over -composite \
  -depth 8 -define png:color-type=2 companion-backdrop.png

# Button face: a rounded bar, blue gradient, a light rim and a soft top sheen; corners
# transparent.
make_button() {
  local top=$1 bottom=$2 rim=$3 sheen=$4 out=$5
  convert -size 126x30 xc:none \
    \( -size 126x30 gradient:"$top"-"$bottom" \
       \( -size 126x30 xc:black -fill white -draw "roundrectangle 0,0 125,29 8,8" \) \
       -alpha off -compose copy_opacity -composite \) -compose over -composite \
    \( -size 126x30 xc:none -fill "$sheen" -draw "roundrectangle 2,1 123,13 7,7" \) -compose over -composite \
    \( -size 126x30 xc:none -fill none -stroke "$rim" -strokewidth 1 -draw "roundrectangle 0.5,0.5 125.5,29.5 8,8" \) \
    -compose over -composite -depth 8 "$out"
}
make_button '#2f6db3' '#123a6e' '#8cc8ff' '#ffffff2a' companion-button.png
make_button '#4a94e6' '#1d5aa3' '#c8e8ff' '#ffffff40' companion-button-hover.png
