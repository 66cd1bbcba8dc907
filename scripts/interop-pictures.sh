#!/usr/bin/env bash
# Makes the pictures of docs/interop.md again: the stress drawing (examples/interop_stress.cpp)
# as our PNG, and our DXF of it as LibreCAD and ezdxf draw it, into docs/images/.
# Needs a build (BUILD_DIR, default ./build) with the target interop_stress, librecad,
# poppler-utils and Debian's python3-ezdxf with python3-matplotlib.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$top/build}
images=$top/docs/images
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build "$build_dir" -j3 --target interop_stress >/dev/null
"$build_dir/examples/interop_stress" "$work" >/dev/null
cp "$work/interop.png" "$images/interop_ours.png"

# LibreCAD: dxf2pdf writes beside its input; its paper option is not honoured by 2.2, so the
# drawing is fitted to its A4 portrait page (297 mm wide drawing on 210 mm) and the band it
# fills is cut out at 1485 pixels across, as wide as ours.
mkdir "$work/lc"
cp "$work/interop.dxf" "$work/lc/"
(cd "$work/lc" && QT_QPA_PLATFORM=offscreen librecad dxf2pdf -a -f 0,0,0,0 interop.dxf >/dev/null 2>&1)
dpi=$(awk 'BEGIN { printf "%.4f", 1485 / 210 * 25.4 }')
top_px=$(awk -v d="$dpi" 'BEGIN { printf "%d", (297 - 210 * 210 / 297) / 2 / 25.4 * d + 0.5 }')
pdftoppm -png -singlefile -r "$dpi" -x 0 -y "$top_px" -W 1485 -H 1050 "$work/lc/interop.pdf" "$work/librecad"
cp "$work/librecad.png" "$images/interop_librecad.png"

# ezdxf's drawing add-on through matplotlib, with its own defaults (dark background).
/usr/bin/python3 -m ezdxf draw --dpi 220 -o "$work/ezdxf.png" "$work/interop.dxf" >/dev/null 2>&1
cp "$work/ezdxf.png" "$images/interop_ezdxf.png"
echo "wrote $images/interop_ours.png, interop_librecad.png, interop_ezdxf.png"
