"""Example: the layout drawing of an electrical panel, drawn with the radevad Python module.

It draws the same drawing as examples/panel_layout.cpp, call for call, and writes the same files:
panel.3xqdg (byte for byte the C++ example's), and the front and the back as DXF, SVG, PDF and
PNG (panel_front.*, panel_back.*; the pictures on an A3 sheet at 1:1), with the logo picture
logo.png.

Usage: python3 panel_layout.py [output folder]   (default: the working folder)
"""

import math
import os
import struct
import sys
import zlib

import radevad

FRONT = "图层"
BACK = "背面"
FRAME = "图框"
TERMINAL = "端子"
TITLE_FIELDS = "图签"

RED, YELLOW, GREEN, CYAN, BLUE, MAGENTA, BLACK, GREY, BY_BLOCK = 1, 2, 3, 4, 5, 6, 7, 8, 0
THIN, NORMAL, BOLD, HEAVY, RAIL = 2, 3, 5, 7, 20  # tenths of a millimetre
CONTINUOUS, DASHED, DASH_DOT = 1, 2, 3


def write_logo(path):
    """The logo of the title block: a blue disc with a white lightning bolt, 64 x 64 pixels,
    anti-aliased by 4 x 4 samples per pixel (the same pixels as the C++ example's)."""
    n = 64
    bolt = [(0.58, 0.08), (0.26, 0.56), (0.47, 0.56), (0.38, 0.92), (0.74, 0.40), (0.53, 0.40),
            (0.66, 0.08)]

    def in_bolt(x, y):
        inside = False
        j = len(bolt) - 1
        for i in range(len(bolt)):
            (xi, yi), (xj, yj) = bolt[i], bolt[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                inside = not inside
            j = i
        return inside

    def lround(v):  # rounds halves away from zero, as C's lround
        return int(math.floor(v + 0.5))

    rows = []
    for py in range(n):
        row = bytearray([0])  # filter: none
        for px in range(n):
            disc = white = 0.0
            for sy in range(4):
                for sx in range(4):
                    x = (px + (sx + 0.5) / 4) / n
                    y = (py + (sy + 0.5) / 4) / n
                    if math.hypot(x - 0.5, y - 0.5) <= 0.48:
                        disc += 1
                        if in_bolt(x, y):
                            white += 1
            disc /= 16
            white /= 16
            w = white / disc if disc > 0 else 0
            row += bytes([lround(0x1F + (255 - 0x1F) * w), lround(0x5F + (255 - 0x5F) * w),
                          lround(0xBF + (255 - 0xBF) * w), lround(255 * disc)])
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def rect(d, x1, y1, x2, y2, colour, width):
    d.line(x1, y1, x2, y1, color=colour, width=width)
    d.line(x2, y1, x2, y2, color=colour, width=width)
    d.line(x2, y2, x1, y2, color=colour, width=width)
    d.line(x1, y2, x1, y1, color=colour, width=width)


def frozen_rect(d, x1, y1, x2, y2, width):
    for a, b, c, e in ((x1, y1, x2, y1), (x2, y1, x2, y2), (x2, y2, x1, y2), (x1, y2, x1, y1)):
        d.frozen_line(a, b, c, e, FRAME, color=BLACK, width=width)


def text(d, x, y, s, height, colour=BLACK, angle=0.0):
    d.text(x, y, s, height, angle, color=colour)


def leaders(d, rows):
    """A leader for each (x1, y1, x2, y2, label): from the part to its label right of the panel."""
    for x1, y1, x2, y2, label in rows:
        d.leader(x1, y1, x2, y2, label, color=GREY, text_color=BLACK)


def sheet_number(d, layer, n):
    """The sheet number in the title block, on that side's layer."""
    with d.context(at="TITLE", layer=layer, line_style=CONTINUOUS):
        text(d, 125, 36, "第 %d 张 共 2 张" % n, 3.5)


def define_terminal(d):
    """The terminal block, defined once with its base point at its centre, all "by block"."""
    with d.block(TERMINAL, 0.0, 0.0):
        with d.context(0.0, 0.0, layer=FRONT, line_style=CONTINUOUS):
            rect(d, -4, -12, 4, 12, BY_BLOCK, NORMAL)
            d.circle(0, 7, 2.5, color=BY_BLOCK, width=THIN)
            d.circle(0, -7, 2.5, color=BY_BLOCK, width=THIN)
            d.line(-1.8, 8.8, 1.8, 5.2, color=BY_BLOCK, width=THIN)  # screw slots
            d.line(-1.8, -5.2, 1.8, -8.8, color=BY_BLOCK, width=THIN)
            rect(d, -3, -2, 3, 2, BY_BLOCK, THIN)  # marker strip


def define_title_fields(d):
    """The fields of the title block: a block of attribute definitions, each placed where its
    label leaves room (the scale right after "比例 " at height 3)."""
    with d.block(TITLE_FIELDS, 0.0, 0.0):
        d.define_attribute("DESIGNER", 74, 20.5, prompt="设计", height=3.5)
        d.define_attribute("DATE", 128, 20.5, prompt="日期", height=3.5)
        d.define_attribute("DWGNO", 128, 5.5, prompt="图号", height=3.5)
        d.define_attribute("SCALE", 11, 3.5, prompt="比例", default="1:1", height=3)


def insert_title_fields(d):
    """The title block's fields filled by tag, at the current origin, in black."""
    ref = d.insert(TITLE_FIELDS, 0.0, 0.0,
                   attributes={"DWGNO": "PL-001", "DATE": "2024-05-20", "DESIGNER": "张工", "SCALE": "1:1"})
    d.set_color(ref, BLACK)


def draw_frame_and_title(d, logo_path):
    """The sheet frame and the title block (frozen layer "图框", shown on both sides)."""
    define_title_fields(d)
    d.create_frozen_layer(FRAME)
    frozen_rect(d, 0, 0, 420, 297, THIN)
    frozen_rect(d, 10, 10, 410, 287, HEAVY)

    d.add_point("TITLE", 250.0, 10.0)
    with d.context(at="TITLE", layer=FRAME, line_style=CONTINUOUS):
        frozen_rect(d, 0, 0, 160, 46, HEAVY)
        for (a, b, c, e, w) in ((40, 0, 40, 46, BOLD), (40, 30, 160, 30, BOLD), (40, 15, 160, 15, NORMAL),
                                (70, 0, 70, 30, NORMAL), (100, 0, 100, 30, NORMAL),
                                (125, 0, 125, 30, NORMAL)):
            d.frozen_line(a, b, c, e, FRAME, color=BLACK, width=w)
        text(d, 46, 35.5, "配电箱面板布置图", 7)
        text(d, 44, 20.5, "设计", 3.5)
        text(d, 104, 20.5, "日期", 3.5)
        text(d, 44, 5.5, "审核", 3.5)
        text(d, 74, 5.5, "李工", 3.5)
        text(d, 104, 5.5, "图号", 3.5)
        text(d, 5, 3.5, "比例", 3)
        insert_title_fields(d)
        logo = d.image(5, 10, logo_path)
        d.zoom(logo, 30.0 / 64.0, 5, 10)

    with d.context(20.0, 20.0, layer=FRAME, line_style=CONTINUOUS):
        text(d, 0, 24, "说明：", 4)
        text(d, 4, 16, "1. 面板开孔按元件样本尺寸，喷塑 RAL 7035。", 3.5)
        text(d, 4, 9, "2. 导轨 TS35，端子排 XT1 自左向右编号。", 3.5)


def draw_front(d):
    """The front of the panel (layer "图层"), at the named point PANEL: outline 300 x 200."""
    with d.context(at="PANEL", layer=FRONT, line_style=CONTINUOUS):
        rect(d, 0, 0, 300, 200, BLACK, BOLD)
        text(d, 0, 205, "正面布置图", 6)
        text(d, 0, -9, "面板尺寸 300 x 200 (mm)", 3.5)
        text(d, 150, -9, "材料 冷轧钢板 2.0", 3.5)
        for hx, hy in ((10, 10), (290, 10), (290, 190), (10, 190)):
            d.point(hx, hy, 1, 6.0, color=BLACK, width=THIN)
            d.circle(hx, hy, 3, color=BLACK, width=THIN)
        d.line(0, 100, 300, 100, color=MAGENTA, width=THIN, hidden=True)
        for cx, name in ((50, "PV"), (100, "PA")):
            cy = 165
            d.circle(cx, cy, 16, color=BLACK, width=BOLD)
            d.arc(cx, cy, 11, 30, 150, color=BLACK, width=THIN)
            d.line(cx, cy, cx + 7, cy + 7, color=RED, width=NORMAL)
            text(d, cx - 3.5, cy - 24, name, 4)
        for i, colour in enumerate((RED, GREEN, YELLOW)):
            cx = 150 + 25 * i
            d.circle(cx, 165, 6, color=colour, width=HEAVY)
            text(d, cx - 4, 150, "HL%d" % (i + 1), 3.5)
        for i in range(4):
            x = 30 + 34 * i
            rect(d, x, 75, x + 24, 120, BLACK, BOLD)
            rect(d, x + 8, 92, x + 16, 104, BLACK, NORMAL)
            text(d, x + 4, 123, "QF%d" % (i + 1), 3.5)
        d.line(15, 40, 250, 40, color=BLUE, width=RAIL)

    d.add_point("RAIL", 30.0, 40.0, ref="PANEL")
    d.insert(TERMINAL, at="RAIL")
    with d.context(at="RAIL", layer=FRONT, line_style=CONTINUOUS):
        for i in range(1, 12):
            d.insert(TERMINAL, 9.0 * i, 0.0)
        for i in range(2):
            x = 115 + 13 * i
            ref = d.insert(TERMINAL, x, 0.0)
            d.scale(ref, 1.5, 1.0, x, 0.0)
            d.set_color(ref, GREEN)
        for i in range(12):
            text(d, 9.0 * i - (1.0 if i < 9 else 2.0), 14, "%d" % (i + 1), 3)
        text(d, 111, 14, "PE", 3)
        text(d, 124, 14, "PE", 3)

    with d.context(at="PANEL", layer=FRONT, line_style=CONTINUOUS):
        d.line(270, 50, 270, 115, color=BLUE, width=RAIL)
        for i in range(5):
            y = 62 + 9 * i
            ref = d.insert(TERMINAL, 270.0, y)
            d.rotate(ref, 90.0, 270.0, y)
        leaders(d, [(50, 181, 310, 197, "电压表 PV"), (100, 181, 310, 187, "电流表 PA"),
                    (206, 165, 310, 172, "指示灯 HL1-HL3"), (156, 100, 310, 110, "断路器 QF1-QF4"),
                    (282, 80, 310, 85, "端子排 XT2"), (80, 28, 310, 20, "端子排 XT1")])
    sheet_number(d, FRONT, 1)


def draw_back(d):
    """The back of the panel (layer "背面"): the same outline seen from behind."""
    phase = (YELLOW, GREEN, RED, BLUE)  # L1, L2, L3, N
    bar_y = (146, 140, 134, 128)
    with d.context(at="PANEL", layer=BACK, line_style=CONTINUOUS):
        rect(d, 0, 0, 300, 200, BLACK, BOLD)
        text(d, 0, 205, "背面接线图", 6)
        for hx, hy in ((10, 10), (290, 10), (290, 190), (10, 190)):
            d.circle(hx, hy, 3, color=BLACK, width=THIN)
        for colour, y in zip(phase, bar_y):
            d.line(20, y, 275, y, color=colour, width=RAIL)

    with d.context(at="PANEL", layer=BACK, line_style=DASHED):
        d.circle(250, 165, 16, color=BLACK, width=NORMAL)
        d.circle(200, 165, 16, color=BLACK, width=NORMAL)
        for i in range(3):
            d.circle(150 - 25 * i, 165, 6, color=BLACK, width=NORMAL)
        for i in range(4):
            x = 246 - 34 * i
            rect(d, x, 75, x + 24, 120, BLACK, NORMAL)

    with d.context(at="PANEL", layer=BACK, line_style=DASH_DOT):
        rect(d, 50, 55, 290, 65, GREY, BOLD)

    with d.context(at="PANEL", layer=BACK, line_style=CONTINUOUS):
        for i in range(4):
            x = 258 - 34 * i
            d.line(x, 120, x, bar_y[i], color=phase[i], width=BOLD)
            d.circle(x, bar_y[i], 1.8, color=BLACK, width=BOLD)
            d.line(x, 75, x, 65, color=phase[i], width=BOLD)
        for i in range(12):
            x = 270 - 9 * i
            rect(d, x - 4, 28, x + 4, 52, BLACK, THIN)
            d.line(x, 52, x, 55, color=phase[i % 4], width=NORMAL)
        for i in range(2):
            x = 155 - 13 * i
            rect(d, x - 6, 28, x + 6, 52, GREEN, THIN)
            d.line(x, 52, x, 55, color=GREEN, width=NORMAL)
        for i in range(5):
            rect(d, 18, 58 + 9 * i, 42, 66 + 9 * i, BLACK, THIN)
        leaders(d, [(275, 146, 310, 158, "母线 L1 L2 L3 N"), (290, 62, 310, 75, "线槽"),
                    (200, 28, 310, 20, "端子排 XT1"), (42, 80, 60, 95, "XT2")])
    sheet_number(d, BACK, 2)


def draw_workshop_dimensions(d):
    """The dimensions the workshop cuts the front plate by, in whole millimetres."""
    d.dim_style("WORKSHOP", text_height=3.5, arrow_size=3, decimals=0)
    linear = (
        (0, 0, 300, 0, 0, -5, 0),         # overall width, just below the plate
        (0, 0, 0, 200, -10, 0, 90),       # overall height, left of it
        (10, 10, 290, 10, 0, 4, 0),       # holes' pitch across
        (290, 10, 290, 190, 296, 0, 90),  # and up
        (0, 200, 50, 165, 0, 186, 0),     # meter PV from the left edge
        (50, 165, 100, 165, 0, 186, 0),   # meter PA from PV
        (0, 75, 30, 75, 0, 70, 0),        # breaker QF1 from the left edge
        (30, 75, 54, 75, 0, 70, 0),       # its width
    )
    c45 = math.sqrt(0.5)
    with d.context(at="PANEL", layer=FRONT, line_style=CONTINUOUS):
        for row in linear:
            d.dim_linear(*row, color=BLACK, width=THIN)
        d.dim_diameter(100, 165, 100 + 16 * c45, 165 - 16 * c45, color=BLACK, width=THIN)
        d.dim_diameter(290, 190, 290 - 3 * c45, 190 - 3 * c45, "4x <>", color=BLACK, width=THIN)
        d.dim_radius(200, 165, 206, 165, color=BLACK, width=THIN)


def main(argv):
    out = argv[1] if len(argv) > 1 and argv[1] else "."
    if not out.endswith("/"):
        out += "/"
    logo_path = out + "logo.png"
    write_logo(logo_path)

    with radevad.Drawing() as d:
        d.init_layers()
        d.add_point("PANEL", 30.0, 70.0)
        define_terminal(d)
        draw_frame_and_title(d, logo_path)
        draw_front(d)
        draw_back(d)
        draw_workshop_dimensions(d)
        for i, pid in enumerate(d.base_points()):
            x, y = d.point_of(pid)
            print("base point %d: (%g, %g)" % (i + 1, x, y))
        print("entities in the drawing: %d, block definitions: %d" % (d.entity_count, d.block_count))
        d.save(out + "panel")

    with radevad.Drawing() as d:
        d.load(out + "panel.3xqdg")
        print("read back %spanel.3xqdg: %d entities" % (out, d.entity_count))
        for side, show in (("front", d.front), ("back", d.back)):
            show()
            print("%s side:" % side)
            for ext in (".dxf", ".svg", ".pdf", ".png"):
                path = "%spanel_%s%s" % (out, side, ext)
                d.export(path, page="A3-landscape", scale=1)  # the pictures on the A3 sheet at 1:1
                print("  " + path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
