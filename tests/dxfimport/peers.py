"""Writes DXF files of every kind the importer reads through ezdxf, at R12, R2000, R2010 and R2018,
in GBK and in UTF-8, and beside each a list of what ezdxf itself reads back from it.

Usage: /usr/bin/python3 peers.py FOLDER
For each file NAME.dxf it writes NAME.expect with lines:
  count KIND N        model-space entities of that DXF kind, as ezdxf counts them (an INSERT's
                      ATTRIBs are part of it)
  extents X1 Y1 X2 Y2 of the geometry (texts, dimensions and skipped kinds left out), through
                      ezdxf's own flattening of every entity at a distance of 1e-5
  curves 0|1          whether ellipses or splines are in the extents (they are approximated)
"""
import math
import os
import struct
import sys
import zlib

import ezdxf
from ezdxf import disassemble
from ezdxf.math import BoundingBox

GEOMETRY_LEFT_OUT = {"TEXT", "MTEXT", "ATTRIB", "ATTDEF", "DIMENSION", "HATCH", "SOLID"}


def tiny_png(path):
    raw = b"\x00\xff\x00\x00" + b"\x00\x00\xff\x00"
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 2, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def build(version, gbk, folder, name):
    doc = ezdxf.new(version)
    if gbk:
        doc.encoding = "gbk"  # $DWGCODEPAGE ANSI_936 (R2007 and later are UTF-8 whatever it says)
    doc.header["$INSUNITS"] = 4
    msp = doc.modelspace()
    doc.layers.add("walls", color=1)
    doc.layers.add("hidden", color=3).off()
    new = version != "R12"

    msp.add_line((0, 0), (100, 50), dxfattribs={"layer": "walls", "color": 2})
    msp.add_line((-20, 5), (10, -30), dxfattribs={"lineweight": 50})
    msp.add_circle((40, 40), 12.5)
    msp.add_arc((80, 10), 7, 20, 250)
    msp.add_point((-30, 60))
    msp.add_text("\u4e2d\u6587 text", dxfattribs={"height": 2.5}).set_pos((5, 5), align="MIDDLE_CENTER")
    poly = msp.add_polyline2d([(0, 70), (20, 80), (40, 70)], dxfattribs={"layer": "hidden"})
    poly.vertices[0].dxf.bulge = 0.5

    blk = doc.blocks.new(name="FRAME", base_point=(1, 1))
    blk.add_line((0, 0), (10, 0))
    blk.add_circle((5, 5), 3)
    blk.add_attdef("TAG", (0, -2), dxfattribs={"height": 1.0})
    ref = msp.add_blockref("FRAME", (120, 20), dxfattribs={"xscale": 2, "yscale": -1.5, "rotation": 30})
    ref.add_attrib("TAG", "value", (120, 18), dxfattribs={"height": 1.0})
    arr = msp.add_blockref("FRAME", (-60, -40))
    arr.dxf.column_count = 3
    arr.dxf.row_count = 2
    arr.dxf.column_spacing = 15
    arr.dxf.row_spacing = 12
    dim = msp.add_linear_dim(base=(20, 12), p1=(15, 10), p2=(25, 10), dxfattribs={"layer": "walls"})
    dim.render()
    msp.add_solid([(0, 0), (1, 0), (0, 1)])
    if new:
        msp.add_lwpolyline([(0, -10, 0, 0, 1), (20, -10, 0, 0, -0.4), (20, -20), (0, -20)], format="xyseb",
                           close=True)
        msp.add_ellipse((60, -30), major_axis=(15, 5), ratio=0.4, start_param=0.3, end_param=5.0)
        msp.add_ellipse((20, 100), major_axis=(0, 8), ratio=0.5)
        msp.add_open_spline([(70, 60), (80, 90), (100, 90), (110, 60), (130, 70)], degree=3)
        msp.add_mtext("{\\fArial;first}\\P\u7b2c\u4e8c\u884c", dxfattribs={"char_height": 2.0, "insert": (0, 40)})
        msp.add_leader([(50, 50), (60, 60), (70, 60)])
        hatch = msp.add_hatch(color=2)
        hatch.paths.add_polyline_path([(0, 0), (5, 0), (5, 5)], is_closed=True)
        png = os.path.join(folder, name + ".png")
        tiny_png(png)
        image_def = doc.add_image_def(filename=name + ".png", size_in_pixel=(1, 2))
        msp.add_image(image_def, insert=(140, 60), size_in_units=(10, 20), rotation=15)
    path = os.path.join(folder, name + ".dxf")
    doc.saveas(path)
    return path


def expect(path):
    doc = ezdxf.readfile(path)
    msp = doc.modelspace()
    counts = {}
    box = BoundingBox()
    curves = 0
    for e in msp:
        kind = e.dxftype()
        counts[kind] = counts.get(kind, 0) + 1
        if kind in GEOMETRY_LEFT_OUT:
            continue
        if kind in ("ELLIPSE", "SPLINE"):
            curves = 1
        parts = [e]
        if kind == "INSERT":
            parts = [v for v in disassemble.recursive_decompose([e]) if v.dxftype() not in GEOMETRY_LEFT_OUT]
        for prim in disassemble.to_primitives(parts, max_flattening_distance=1e-5):
            box.extend(prim.vertices())
    lines = ["count %s %d" % kv for kv in sorted(counts.items())]
    lines.append("extents %.17g %.17g %.17g %.17g" % (box.extmin.x, box.extmin.y, box.extmax.x, box.extmax.y))
    lines.append("curves %d" % curves)
    with open(path[:-4] + ".expect", "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for version in ("R12", "R2000", "R2010", "R2018"):
        for gbk in (True, False):
            name = "%s_%s" % (version, "gbk" if gbk else "utf8")
            expect(build(version, gbk, folder, name))


if __name__ == "__main__":
    main()
