#!/usr/bin/env bash
# Remakes the seed corpus of the font file fuzz target (fuzz/corpus/font_file) with our baker.
# Each seed is one flag byte (bit 0 flip, bit 1 markup, bit 2 scale) followed by a font file.
#   tools/fontbaker/make-fuzz-corpus.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:?usage: $0 BUILD_DIR}"
cmake --build "$build" --target zid_fontbaker
baker="$build/src/zid_fontbaker"
fonts=/usr/share/fonts/truetype/dejavu
out=fuzz/corpus/font_file
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
"$baker" --font "$fonts/DejaVuSans.ttf" --size 15 --name default-15 --out "$work" --page 256x128 --missing-glyph \
    --face "DejaVu Sans"
"$baker" --font "$fonts/DejaVuSans.ttf" --size 12 --name small --out "$work" --page 128x64 \
    --chars 65-75,97-108 --missing-glyph
{ printf '\x00'; cat "$work/default-15.fnt"; } >"$out/default-15"
{ printf '\x03'; cat "$work/small.fnt"; } >"$out/small-markup"
{
    printf '\x05'
    sed 's/pages=1/pages=2/; s/^page id=0 file="small.png"$/page id=0 file="small.png"\npage id=1 file="second.png"/;
         s/page=0 chnl=0$/page=1 chnl=0/' "$work/small.fnt"
    printf 'metrics ascent=3.5 descent=-2 down=-14 capHeight=9 lineHeight=14 spaceXadvance=4 xHeight=6\n'
} >"$out/two-pages-metrics-flipped"
