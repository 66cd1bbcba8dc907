#!/usr/bin/env bash
# Makes the pictures of docs/interop.md again, into docs/images/:
# - the example panel's front sheet as it is sent (examples/panel_layout.cpp, then
#   `qdconvert --side front --hidden omit` to a DXF in UTF-8, the default R2007), as each reader
#   draws it: LibreCAD, ezdxf, LibreOffice Draw, Inkscape (as it opens the file, and with UTF-8
#   chosen), and our own SVG and PDF of the same side on its A3 sheet at 1:1 through rsvg,
#   a browser (Chromium) and poppler, beside our PNG; sheet_*.png, each 1200 pixels wide;
# - the stress drawing (examples/interop_stress.cpp) as our PNG and, from our DXF of it, as
#   LibreCAD and ezdxf draw it; interop_*.png;
# - two hatched symbols of LibreCAD's library, and a hatched mark of its A3 sheet, as LibreCAD
#   draws them and as we draw them after reading them; symbol_*.png.
# Needs a build (BUILD_DIR, default ./build) with the targets panel_layout, interop_stress and
# qdconvert; librecad, poppler-utils, librsvg2-bin, Debian's python3-ezdxf with
# python3-matplotlib (and python3-pil, which matplotlib brings). For these pictures only, and in
# no setup list: libreoffice-draw, inkscape with python3-cssselect (its DXF input is a Python
# extension that needs it; Debian's inkscape only recommends it) and chromium. A reader that is
# missing is skipped with a message, and its old picture stays.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$top/build}
images=$top/docs/images
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# LibreOffice, Inkscape and Chromium keep a profile in the home folder: a scratch one here.
export HOME=$work/home
mkdir "$HOME"
py=/usr/bin/python3
width=1200

have() { command -v "$1" >/dev/null 2>&1 || { echo "skipped: $2 (no $1)" >&2; return 1; }; }

# Cuts a picture to the box of what is drawn on it (not white) and scales it to $width pixels
# (or $3).
crop_to_drawing() {
  "$py" - "$1" "$2" "${3:-$width}" <<'EOF'
import sys
from PIL import Image, ImageOps
src, dst, width = sys.argv[1], sys.argv[2], int(sys.argv[3])
im = Image.open(src).convert("RGB")
im = im.crop(ImageOps.invert(im.convert("L")).getbbox())
im.resize((width, round(width * im.height / im.width)), Image.LANCZOS).save(dst)
EOF
}

# LibreCAD's dxf2pdf writes beside its input and, in 2.2, ignores its paper option: the drawing
# is fitted to an A4 portrait page (its width on 210 mm), and the band it fills is cut out at
# $2 pixels across. $1: the DXF, with its pictures beside it; $3: drawing width over height.
librecad_png() {
  local dxf=$1 px=$2 aspect=$3 out=$4 dir name dpi top_px
  dir=$(dirname "$dxf"); name=$(basename "$dxf" .dxf)
  (cd "$dir" && QT_QPA_PLATFORM=offscreen librecad dxf2pdf -a -f 0,0,0,0 "$name.dxf" >/dev/null 2>&1)
  dpi=$(awk -v w="$px" 'BEGIN { printf "%.4f", w / 210 * 25.4 }')
  top_px=$(awk -v d="$dpi" -v a="$aspect" 'BEGIN { printf "%d", (297 - 210 / a) / 2 / 25.4 * d + 0.5 }')
  pdftoppm -png -singlefile -r "$dpi" -x 0 -y "$top_px" -W "$px" \
    -H "$(awk -v w="$px" -v a="$aspect" 'BEGIN { printf "%d", w / a + 0.5 }')" "$dir/$name.pdf" "${out%.png}"
}

cmake --build "$build_dir" -j3 --target interop_stress panel_layout qdconvert >/dev/null
qdconvert=$build_dir/qdconvert

# The front sheet as sent: the DXF and its logo, alone in a folder as a recipient has them.
mkdir "$work/panel" "$work/sent"
"$build_dir/examples/panel_layout" "$work/panel" >/dev/null
"$qdconvert" --side front --hidden omit "$work/panel/panel.3xqdg" "$work/sent/front.dxf"
for ext in svg pdf; do
  "$qdconvert" --side front --page A3 --scale 1 "$work/panel/panel.3xqdg" "$work/front.$ext"
done
"$qdconvert" --side front --page A3 --scale 1 --width "$width" "$work/panel/panel.3xqdg" "$images/sheet_ours.png"
made=(sheet_ours.png)

# Each reader gets a copy of the folder, since some write beside their input.
reader_copy() { mkdir "$work/$1"; cp "$work/sent/"* "$work/$1/"; }

if have librecad LibreCAD && have pdftoppm LibreCAD; then
  reader_copy lc
  librecad_png "$work/lc/front.dxf" "$width" "$(awk 'BEGIN { print 420 / 297 }')" "$images/sheet_librecad.png"
  made+=(sheet_librecad.png)
fi

# ezdxf's drawing add-on through matplotlib, with its own defaults (dark background); at
# 177 dpi its picture is about 1200 pixels wide.
reader_copy ez
"$py" -m ezdxf draw --dpi 177 -o "$work/ez/ezdxf.png" "$work/ez/front.dxf" >/dev/null 2>&1
cp "$work/ez/ezdxf.png" "$images/sheet_ezdxf.png"
made+=(sheet_ezdxf.png)

# LibreOffice Draw opens the DXF as one graphic on an A4 portrait page; the page is cut to it.
if have libreoffice "LibreOffice Draw"; then
  reader_copy lo
  (cd "$work/lo" && libreoffice -env:UserInstallation="file://$work/lo-profile" --headless \
     --convert-to pdf front.dxf >/dev/null 2>&1)
  pdftoppm -png -singlefile -r 300 "$work/lo/front.pdf" "$work/lo/page"
  crop_to_drawing "$work/lo/page.png" "$images/sheet_libreoffice.png"
  made+=(sheet_libreoffice.png)
fi

# Inkscape opens a DXF through its Python extension dxf_input.py, which asks for its options in
# a dialog (and so needs a display): it is run here as Inkscape runs it, with the dialog's
# defaults (character encoding Latin 1), and once more with UTF-8 chosen; Inkscape then turns
# the SVG it made into a PNG of the drawing's area.
ink_ext=/usr/share/inkscape/extensions
if have inkscape Inkscape && [ -f "$ink_ext/dxf_input.py" ]; then
  reader_copy ink
  for enc in latin_1 utf_8; do
    (cd "$ink_ext" && "$py" dxf_input.py --encoding="$enc" "$work/ink/front.dxf") > "$work/ink/$enc.svg" 2>/dev/null
    inkscape --export-type=png --export-area-drawing --export-width="$width" \
      --export-background=white --export-background-opacity=1 \
      --export-filename="$work/ink/$enc.png" "$work/ink/$enc.svg" >/dev/null 2>&1
  done
  cp "$work/ink/latin_1.png" "$images/sheet_inkscape.png"
  cp "$work/ink/utf_8.png" "$images/sheet_inkscape_utf8.png"
  made+=(sheet_inkscape.png sheet_inkscape_utf8.png)
fi

# Our SVG through rsvg and through a browser, our PDF through poppler.
rsvg-convert -w "$width" -b white -o "$images/sheet_rsvg.png" "$work/front.svg"
pdftoppm -png -singlefile -scale-to-x "$width" -scale-to-y -1 "$work/front.pdf" "$work/poppler"
cp "$work/poppler.png" "$images/sheet_poppler.png"
made+=(sheet_rsvg.png sheet_poppler.png)
if have chromium Chromium; then
  height=$(awk -v w="$width" 'BEGIN { printf "%d", w * 297 / 420 + 0.5 }')
  printf '<!DOCTYPE html><html><body style="margin:0"><img src="front.svg" style="display:block;width:%dpx;height:%dpx"></body></html>\n' \
    "$width" "$height" > "$work/page.html"
  chromium --headless=new --no-sandbox --disable-gpu --hide-scrollbars --force-device-scale-factor=1 \
    --window-size="$width,$height" --screenshot="$work/chromium.png" "file://$work/page.html" >/dev/null 2>&1
  cp "$work/chromium.png" "$images/sheet_chromium.png"
  made+=(sheet_chromium.png)
fi

# The stress drawing: our PNG, and our DXF (with its picture beside it) in LibreCAD and ezdxf.
mkdir "$work/stress"
"$build_dir/examples/interop_stress" "$work/stress" >/dev/null
cp "$work/stress/interop.png" "$images/interop_ours.png"
made+=(interop_ours.png)
if have librecad LibreCAD; then
  mkdir "$work/stress/lc"
  cp "$work/stress/interop.dxf" "$work/stress/interop-"*.png "$work/stress/lc/"
  librecad_png "$work/stress/lc/interop.dxf" 1485 "$(awk 'BEGIN { print 297 / 210 }')" "$images/interop_librecad.png"
  made+=(interop_librecad.png)
fi
"$py" -m ezdxf draw --dpi 220 -o "$work/stress/ezdxf.png" "$work/stress/interop.dxf" >/dev/null 2>&1
cp "$work/stress/ezdxf.png" "$images/interop_ezdxf.png"
made+=(interop_ezdxf.png)

# Hatched symbols of LibreCAD's own library (solid hatches, one of them with islands): the
# original as LibreCAD draws it, and as we draw it after reading it (qdconvert, DXF to PNG);
# both cut to the drawing and 400 pixels wide.
library=/usr/share/librecad/library
symbol_width=400
for symbol in elektro/lamp/hl_18 plan/vegetation/v21; do
  name=$(basename "$symbol")
  [ -f "$library/$symbol.dxf" ] || { echo "skipped: $symbol (not in $library)" >&2; continue; }
  mkdir -p "$work/symbols"
  cp "$library/$symbol.dxf" "$work/symbols/$name.dxf"
  "$qdconvert" --width 1600 "$work/symbols/$name.dxf" "$work/symbols/${name}_ours.png"
  crop_to_drawing "$work/symbols/${name}_ours.png" "$images/symbol_${name}_ours.png" "$symbol_width"
  made+=("symbol_${name}_ours.png")
  if have librecad LibreCAD && have pdftoppm LibreCAD; then
    (cd "$work/symbols" && QT_QPA_PLATFORM=offscreen librecad dxf2pdf -a -f 0,0,0,0 "$name.dxf" >/dev/null 2>&1)
    pdftoppm -png -singlefile -r 300 "$work/symbols/$name.pdf" "$work/symbols/${name}_librecad"
    crop_to_drawing "$work/symbols/${name}_librecad.png" "$images/symbol_${name}_librecad.png" "$symbol_width"
    made+=("symbol_${name}_librecad.png")
  fi
done

# The library's A3 sheet (misc/a3.dxf): its centring marks are triangles hatched ANSI31, the only
# patterned hatches of the library. One mark (x 116 to 134, y 280 to 296 on the sheet) cut out
# of our PNG of the sheet at 1:1 (20 pixels a millimetre) and of LibreCAD's page, on which
# dxf2pdf fits the sheet's width to its A4 portrait width (1:2, the sheet's height centred:
# 74.25 mm above it), read at 1016 dpi (20 pixels a millimetre of the sheet).
if [ -f "$library/misc/a3.dxf" ]; then
  mkdir -p "$work/symbols"
  cp "$library/misc/a3.dxf" "$work/symbols/a3.dxf"
  "$qdconvert" --page A3 --scale 1 --width 8400 "$work/symbols/a3.dxf" "$work/symbols/a3_ours.png"
  "$py" -c 'import sys
from PIL import Image
Image.MAX_IMAGE_PIXELS = None
im = Image.open(sys.argv[1]).convert("RGB").crop((116 * 20, (297 - 296) * 20, 134 * 20, (297 - 280) * 20))
w = int(sys.argv[3])
im.resize((w, round(w * im.height / im.width)), Image.LANCZOS).save(sys.argv[2])' \
    "$work/symbols/a3_ours.png" "$images/symbol_a3_mark_ours.png" "$symbol_width"
  made+=(symbol_a3_mark_ours.png)
  if have librecad LibreCAD && have pdftoppm LibreCAD; then
    (cd "$work/symbols" && QT_QPA_PLATFORM=offscreen librecad dxf2pdf -a -f 0,0,0,0 a3.dxf >/dev/null 2>&1)
    px() { awk -v mm="$1" 'BEGIN { printf "%d", mm * 1016 / 25.4 + 0.5 }'; }
    pdftoppm -png -singlefile -r 1016 -x "$(px 58)" -y "$(px 74.75)" -W "$(px 9)" -H "$(px 8)" \
      "$work/symbols/a3.pdf" "$work/symbols/a3_librecad"
    "$py" -c 'import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
w = int(sys.argv[3])
im.resize((w, round(w * im.height / im.width)), Image.LANCZOS).save(sys.argv[2])' \
      "$work/symbols/a3_librecad.png" "$images/symbol_a3_mark_librecad.png" "$symbol_width"
    made+=(symbol_a3_mark_librecad.png)
  fi
fi

# Small files: a palette of 256 colours (octree, which keeps the few pixels of a thin coloured
# line their colour) holds every line and the antialiased text.
for f in "${made[@]}"; do
  "$py" -c 'import sys
from PIL import Image
p = sys.argv[1]
Image.open(p).convert("RGB").quantize(256, method=Image.Quantize.FASTOCTREE).save(p, optimize=True)' "$images/$f"
done
echo "wrote ${made[*]} in $images"
