#!/bin/sh
# Regenerates the PNG icons in this folder from the SVG drawings in src/.
#
# Needs: rsvg-convert (Debian package librsvg2-bin) and python3 (standard
# library only, for to-rgba.py beside this script).
#   apt-get install librsvg2-bin python3
# Run from anywhere:  sh resources/icons/render.sh
#
# Image list icons: src/imageN.svg is drawn on a 16 x 16 grid and gives
# imageN.png (16 x 16) and imageN@2x.png (32 x 32). Where a drawing tuned
# for 32 pixels exists (src/imageN@2x.svg), it is used for the @2x file.
#
# Application icon: src/quorin.svg gives every size; where a drawing tuned
# for one size exists (src/quorin-SIZE.svg), it is used for that size.
#
# Drawings tuned for their pixel grid carry, in a comment, a map of the whole
# pixels that their paths fill; keep map and paths in step when editing.
#
# All outputs are 8-bit RGBA PNGs: rsvg-convert writes an opaque picture as
# RGB, so to-rgba.py adds the alpha channel to those.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
src="$here/src"

command -v rsvg-convert >/dev/null 2>&1 || {
    echo "render.sh: rsvg-convert not found (apt-get install librsvg2-bin)" >&2
    exit 1
}
command -v python3 >/dev/null 2>&1 || {
    echo "render.sh: python3 not found (apt-get install python3)" >&2
    exit 1
}

render() { # svg size out
    rsvg-convert --format=png --width="$2" --height="$2" --keep-aspect-ratio \
        --output="$3" "$1"
    python3 "$here/to-rgba.py" "$3"
    echo "$3"
}

for n in 0 1 2 3 4 5 6 7; do
    render "$src/image$n.svg" 16 "$here/image$n.png"
    big="$src/image$n@2x.svg"
    [ -f "$big" ] || big="$src/image$n.svg"
    render "$big" 32 "$here/image$n@2x.png"
done

mkdir -p "$here/app"
for size in 16 32 48 64 128 256; do
    svg="$src/quorin-$size.svg"
    [ -f "$svg" ] || svg="$src/quorin.svg"
    render "$svg" "$size" "$here/app/quorin-$size.png"
done
