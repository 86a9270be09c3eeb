#!/usr/bin/env bash
# Draws the toolbox window's pictures with ImageMagick, in the companion's dark-blue skin (the PNG
# files beside this script are its output, kept in the repository; run it again only to change
# them). Sizes are the window's:
#   toolbox-backdrop.png            540 x 390  the window, rounded corners transparent (its outline)
#   toolbox-panel.png               524 x 258  the face of a tab
#   toolbox-dials.png               524 x 258  DRIVE STATUS: the face with two dials of 172 x 172
#                                              at (10, 28) and (342, 28): free space and health
#   digit-n0..9.png                  28 x 39   large digits, lit white-blue
#   digit-r0..9.png                  28 x 39   large digits, lit red (low health)
#   digit-s0..9.png                  16 x 24   small digits
#   digit-dot.png                     8 x 24   the decimal point between small digits
#   thermo-normal.png, thermo-hot.png 24 x 48  the drive temperature: normal, too hot
#   combo-strip.png                1560 x 38   the drive list's box: normal, hover or focus, pressed
#   combo-left.png                   24 x 24   a drive, left in the box
#   combo-right.png                  12 x 12   the drop arrow, right in the box
#   tab.png, tab-hover.png, tab-down.png 74 x 40  tab buttons
#   link.png, link-hover.png        160 x 36   an action link, unlit and lit
#   close.png, close-hover.png, mini.png, mini-hover.png  20 x 20  the window's own caption buttons
#   tray-16.png, tray-check-16.png   16 x 16   the tray icon, and the check of a menu item
# A dial's scale runs as its needle does: value 0 at the lower left, 50 at the top, 100 at the
# lower right (280 degrees clockwise); the health dial shows 100 minus the health, so green is low.
set -euo pipefail
cd "$(dirname "$0")"

DEEP='#06132b'; NAVY='#0b1f3f'; MID='#14386b'; ACCENT='#2f6db3'; LIGHT='#8cc8ff'; GLOW='#7fd4ff'
FONT=DejaVu-Sans; FONT_BOLD=DejaVu-Sans-Bold

# ---- window and tab faces ----

# The window: a deep blue gradient with a soft glow at the upper left, faint quill strokes, a
# header band (0-34) with a light edge, rounded corners cut away, a thin light rim.
convert -size 540x390 gradient:"$MID"-"$DEEP" \
  \( -size 900x700 radial-gradient:'#1a4274'-none +repage -crop 540x390+330+300 +repage \) -compose screen -composite \
  \( -size 540x390 xc:none -stroke '#ffffff14' -strokewidth 1 -fill none \
     -draw "path 'M -20,370 C 140,230 330,150 580,120'" \
     -draw "path 'M -20,388 C 160,260 350,185 580,160'" \
     -stroke '#7fd4ff1c' -draw "path 'M -20,380 C 150,245 340,168 580,140'" \) -compose over -composite \
  \( -size 540x34 gradient:'#0a1d3a'-'#071632' \) -geometry +0+0 -compose over -composite \
  \( -size 540x1 xc:'#3a78c0' \) -geometry +0+34 -compose over -composite \
  \( -size 540x390 xc:black -fill white -draw "roundrectangle 0,0 539,389 16,16" \) -alpha off -compose copy_opacity -composite \
  \( -size 540x390 xc:none -fill none -stroke '#3a6aa8' -strokewidth 1 -draw "roundrectangle 0.5,0.5 538.5,388.5 16,16" \) -compose over -composite \
  -depth 8 toolbox-backdrop.png

panel() {
  convert -size 524x258 gradient:'#0c2144'-'#081630' \
    \( -size 524x258 xc:none -fill none -stroke '#1e4478' -strokewidth 1 -draw "roundrectangle 0.5,0.5 523.5,257.5 8,8" \) -compose over -composite \
    -depth 8 "$1"
}
panel toolbox-panel.png

# ---- dials ----

# A point of the scale for value v at radius r around (cx, cy): the needle's own formula.
point() { awk -v v="$1" -v r="$2" -v cx="$3" -v cy="$4" 'BEGIN { a = (v * 2.8 - 50) * 3.14159265 / 180; printf "%.1f,%.1f", cx - cos(a) * r, cy - sin(a) * r }'; }
# The scale from value v0 to v1 at radius r, as short lines (a long polyline would be closed).
band() { awk -v a="$1" -v b="$2" -v r="$3" -v cx="$4" -v cy="$5" 'BEGIN {
  for (v = a; v < b - 0.001; v += 0.5) {
    t = (v * 2.8 - 50) * 3.14159265 / 180; u = ((v + 0.5 > b ? b : v + 0.5) * 2.8 - 50) * 3.14159265 / 180
    printf " line %.1f,%.1f %.1f,%.1f", cx - cos(t) * r, cy - sin(t) * r, cx - cos(u) * r, cy - sin(u) * r } }'; }

dial() {  # dial out.png kind(free|health)
  local out=$1 kind=$2 cx=86 cy=86 draw=""
  # Scale bands.
  if [ "$kind" = health ]; then
    draw+="stroke '#2fd07a' $(band 0 49 76 $cx $cy) "
    draw+="stroke '#f2c230' $(band 51 79 76 $cx $cy) "
    draw+="stroke '#ff4a3a' $(band 81 100 76 $cx $cy) "
  else
    draw+="stroke '#1d4f8f' $(band 0 100 76 $cx $cy) "
    draw+="stroke '#3a8ee0' $(band 0 25 76 $cx $cy) "
    draw+="stroke '$GLOW' $(band 0 8 76 $cx $cy) "
  fi
  local ticks=""
  for v in $(seq 0 5 100); do
    local inner=68
    if [ $((v % 50)) -eq 0 ]; then inner=60; elif [ $((v % 10)) -eq 0 ]; then inner=64; fi
    ticks+="line $(point "$v" "$inner" $cx $cy) $(point "$v" 71 $cx $cy) "
  done
  local labels=""
  for v in 0 50 100; do
    local p; p=$(point "$v" 47 $cx $cy)
    labels+="text $(awk -v p="$p" -v v=$v 'BEGIN { split(p, q, ","); w = (v == 100 ? 10 : v == 50 ? 7 : 4); printf "%d,%d", q[1] - w, q[2] + 4 }') '$v' "
  done
  convert -size 172x172 xc:none \
    \( -size 172x172 radial-gradient:'#16335e'-'#050f22' \
       \( -size 172x172 xc:black -fill white -draw "circle $cx,$cy $cx,2" \) -alpha off -compose copy_opacity -composite \) -compose over -composite \
    -fill none -stroke "$ACCENT" -strokewidth 2 -draw "circle $cx,$cy $cx,3" \
    -stroke '#ffffff10' -strokewidth 1 -draw "circle $cx,$cy $cx,10" \
    -fill none -strokewidth 6 -draw "$draw" \
    -stroke '#b8d8f8' -strokewidth 1 -draw "$ticks" \
    -stroke none -fill '#8fb4dc' -font "$FONT" -pointsize 10 -draw "$labels" \
    -fill "$MID" -stroke "$ACCENT" -strokewidth 1 -draw "circle $cx,$cy $cx,$((cy-7))" \
    -depth 8 "$out"
}
dial /tmp/dial-free.png free
dial /tmp/dial-health.png health
panel /tmp/panel.png
convert /tmp/panel.png /tmp/dial-free.png -geometry +10+28 -compose over -composite \
  /tmp/dial-health.png -geometry +342+28 -compose over -composite -depth 8 toolbox-dials.png

# ---- seven-segment digits ----

# The segments of a digit in a w x h box with thickness t: a list of polygons (a f b g e c d).
segments() {  # segments w h t -> "a|b|c|d|e|f|g" polygon point lists
  awk -v w="$1" -v h="$2" -v t="$3" 'BEGIN {
    m = t / 2 + 1; g = 1; x1 = m; x2 = w - 1 - m; y1 = m; y2 = (h - 1) / 2; y3 = h - 1 - m; s = t / 2
    hs = "%.1f,%.1f %.1f,%.1f %.1f,%.1f %.1f,%.1f %.1f,%.1f %.1f,%.1f"
    # horizontal from xa to xb at y; vertical from ya to yb at x
    a = sprintf(hs, x1+g, y1, x1+g+s, y1-s, x2-g-s, y1-s, x2-g, y1, x2-g-s, y1+s, x1+g+s, y1+s)
    gg = sprintf(hs, x1+g, y2, x1+g+s, y2-s, x2-g-s, y2-s, x2-g, y2, x2-g-s, y2+s, x1+g+s, y2+s)
    d = sprintf(hs, x1+g, y3, x1+g+s, y3-s, x2-g-s, y3-s, x2-g, y3, x2-g-s, y3+s, x1+g+s, y3+s)
    vs = "%.1f,%.1f %.1f,%.1f %.1f,%.1f %.1f,%.1f %.1f,%.1f %.1f,%.1f"
    f = sprintf(vs, x1, y1+g, x1+s, y1+g+s, x1+s, y2-g-s, x1, y2-g, x1-s, y2-g-s, x1-s, y1+g+s)
    b = sprintf(vs, x2, y1+g, x2+s, y1+g+s, x2+s, y2-g-s, x2, y2-g, x2-s, y2-g-s, x2-s, y1+g+s)
    e = sprintf(vs, x1, y2+g, x1+s, y2+g+s, x1+s, y3-g-s, x1, y3-g, x1-s, y3-g-s, x1-s, y2+g+s)
    c = sprintf(vs, x2, y2+g, x2+s, y2+g+s, x2+s, y3-g-s, x2, y3-g, x2-s, y3-g-s, x2-s, y2+g+s)
    print a "|" b "|" c "|" d "|" e "|" f "|" gg }'
}
LIT=("abcdef" "bc" "abged" "abgcd" "fgbc" "afgcd" "afgedc" "abc" "abcdefg" "abcdfg")

digit() {  # digit out w h t on glow off d
  local out=$1 w=$2 h=$3 t=$4 on=$5 glow=$6 off=$7 d=$8
  IFS='|' read -r A B C D E F G <<<"$(segments "$w" "$h" "$t")"
  local lit="" dark="" seg
  for seg in a b c d e f g; do
    local poly
    case $seg in a) poly=$A;; b) poly=$B;; c) poly=$C;; d) poly=$D;; e) poly=$E;; f) poly=$F;; g) poly=$G;; esac
    if [[ ${LIT[$d]} == *$seg* ]]; then lit+="polygon $poly "; else dark+="polygon $poly "; fi
  done
  convert -size "${w}x${h}" xc:none \
    -fill "$off" -draw "$dark" \
    \( -size "${w}x${h}" xc:none -fill "$glow" -draw "$lit" -blur 0x1.6 \) -compose over -composite \
    -fill "$on" -draw "$lit" -depth 8 "$out"
}
for d in 0 1 2 3 4 5 6 7 8 9; do
  digit "digit-n$d.png" 28 39 4 '#eaf6ff' '#5fbfff' '#ffffff14' "$d"
  digit "digit-r$d.png" 28 39 4 '#ff6a55' '#ff2a1a' '#ff4a3a18' "$d"
  digit "digit-s$d.png" 16 24 3 '#dcefff' '#5fbfff' '#ffffff12' "$d"
done
convert -size 8x24 xc:none \( -size 8x24 xc:none -fill '#5fbfff' -draw "circle 4,20 4,17.5" -blur 0x1.2 \) -compose over -composite \
  -fill '#dcefff' -draw "circle 4,20 4,18" -depth 8 digit-dot.png

# ---- thermometers ----
thermo() {  # out fill level(top y of the liquid)
  convert -size 24x48 xc:none \
    -fill '#0a1a33' -stroke '#8fb4dc' -strokewidth 1.2 -draw "roundrectangle 8.5,2.5 15.5,36 3.5,3.5" -draw "circle 12,38.5 12,31.5" \
    -stroke none -fill "$2" -draw "roundrectangle 10.5,$3 13.5,36 1.5,1.5" -draw "circle 12,38.5 12,33.5" \
    -stroke '#8fb4dc' -strokewidth 1 -draw "line 17,10 19,10" -draw "line 17,18 19,18" -draw "line 17,26 19,26" \
    -fill '#ffffff55' -stroke none -draw "circle 10,36.5 10,35.5" -depth 8 "$1"
}
thermo thermo-normal.png '#3fb6ff' 20
thermo thermo-hot.png '#ff4a3a' 6

# ---- the drive list's box ----
frame() {  # out top bottom rim sheen
  convert -size 520x38 gradient:"$2"-"$3" \
    \( -size 520x38 xc:none -fill "$5" -draw "rectangle 1,1 518,17" \) -compose over -composite \
    \( -size 520x38 xc:none -fill none -stroke "$4" -strokewidth 1 -draw "rectangle 0.5,0.5 519.5,37.5" \) -compose over -composite \
    -depth 8 "$1"
}
frame /tmp/frame0.png '#1b4176' '#0b2247' '#2f6db3' '#ffffff0c'
frame /tmp/frame1.png '#eef8ff' '#b4dbf7' '#5fa8e8' '#ffffff50'
frame /tmp/frame2.png '#0a1f42' '#1d4f8f' '#4a94e6' '#00000018'
convert /tmp/frame0.png /tmp/frame1.png /tmp/frame2.png +append -depth 8 combo-strip.png
convert -size 24x24 xc:none \
  -fill "$ACCENT" -stroke "$LIGHT" -strokewidth 1 -draw "roundrectangle 2.5,5.5 21.5,18.5 3,3" \
  -stroke none -fill "$LIGHT" -draw "rectangle 6,9 9,14" -draw "rectangle 11,9 14,14" \
  -fill '#dff1ff' -draw "rectangle 17,11 19,12" -depth 8 combo-left.png
convert -size 12x12 xc:none -fill "$ACCENT" -stroke '#dff1ff' -strokewidth 1 -draw "polygon 1.5,3.5 10.5,3.5 6,9" -depth 8 combo-right.png

# ---- tabs, links, caption buttons ----
tab() {  # out top bottom rim accent
  convert -size 74x40 gradient:"$2"-"$3" \
    \( -size 74x40 xc:none -fill none -stroke "$4" -strokewidth 1 -draw "roundrectangle 0.5,0.5 73.5,39.5 5,5" \) -compose over -composite \
    \( -size 74x3 xc:"$5" \) -geometry +6+36 -compose over -composite \
    \( -size 74x40 xc:black -fill white -draw "roundrectangle 0,0 73,39 5,5" \) -alpha off -compose copy_opacity -composite \
    -depth 8 "$1"
}
tab tab.png '#163a6a' '#0b2247' '#244f86' '#00000000'
tab tab-hover.png '#2a5d9c' '#143c70' '#6fb0ee' '#00000000'
tab tab-down.png '#2f6db3' '#163f77' "$LIGHT" "$GLOW"
convert -size 160x36 xc:none -fill none -stroke '#2f6db355' -strokewidth 1 -draw "roundrectangle 0.5,0.5 159.5,35.5 8,8" -depth 8 link.png
convert -size 160x36 xc:none \
  \( -size 160x36 gradient:'#3a7bd5'-'#143c70' \
     \( -size 160x36 xc:black -fill white -draw "roundrectangle 0,0 159,35 8,8" \) -alpha off -compose copy_opacity -composite \) -compose over -composite \
  \( -size 160x36 xc:none -fill '#ffffff22' -draw "roundrectangle 2,1 157,16 7,7" \) -compose over -composite \
  -fill none -stroke "$LIGHT" -strokewidth 1 -draw "roundrectangle 0.5,0.5 159.5,35.5 8,8" -depth 8 link-hover.png
convert -size 20x20 xc:none -stroke '#c8d8ee' -strokewidth 2 -draw "line 6,6 14,14" -draw "line 14,6 6,14" -depth 8 close.png
convert -size 20x20 xc:none -fill '#d83a3a' -draw "circle 10,10 10,1" -stroke white -strokewidth 2 -draw "line 6.5,6.5 13.5,13.5" -draw "line 13.5,6.5 6.5,13.5" -depth 8 close-hover.png
convert -size 20x20 xc:none -stroke '#c8d8ee' -strokewidth 2 -draw "line 5,13 15,13" -depth 8 mini.png
convert -size 20x20 xc:none -fill "$ACCENT" -draw "circle 10,10 10,1" -stroke white -strokewidth 2 -draw "line 5.5,12.5 14.5,12.5" -depth 8 mini-hover.png

# ---- tray ----
convert -size 16x16 xc:none -fill "$ACCENT" -stroke "$LIGHT" -strokewidth 1 -draw "roundrectangle 0.5,0.5 15.5,15.5 3,3" \
  -stroke none -fill white -font "$FONT_BOLD" -pointsize 12 -gravity center -annotate +0+0 'Q' -depth 8 tray-16.png
convert -size 16x16 xc:none -fill none -stroke "$GLOW" -strokewidth 2 -draw "polyline 3,8 7,12 13,4" -depth 8 tray-check-16.png
