#!/usr/bin/python3
"""Draws the chart of one benchmark run as a plain SVG file (no plotting library needed).

Three panels: lookup costs against the memory floor over the registry's size; the comparison with
ezdxf per entity and phase; and every target group's worst margin (measured against its limit,
1 = exactly at the limit, more is better).

Usage: chart.py RESULTS_FOLDER OUT.svg   (the folder bench/run fills; targets.json is written by
targets.py --json)
"""
import json
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import targets as T  # noqa: E402

W = 960
FONT = "font-family='DejaVu Sans, Arial, sans-serif'"
COLORS = ["#444444", "#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd"]


def esc(s):
    return str(s).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


class Svg:
    def __init__(self):
        self.parts = []

    def add(self, s):
        self.parts.append(s)

    def text(self, x, y, s, size=12, anchor="start", weight="normal", color="#000"):
        self.add("<text x='%.1f' y='%.1f' font-size='%d' text-anchor='%s' font-weight='%s' fill='%s' %s>%s</text>"
                 % (x, y, size, anchor, weight, color, FONT, esc(s)))

    def line(self, x1, y1, x2, y2, color="#000", width=1.0, dash=None):
        d = " stroke-dasharray='%s'" % dash if dash else ""
        self.add("<line x1='%.1f' y1='%.1f' x2='%.1f' y2='%.1f' stroke='%s' stroke-width='%.1f'%s/>"
                 % (x1, y1, x2, y2, color, width, d))

    def rect(self, x, y, w, h, color, title=None):
        t = "<title>%s</title>" % esc(title) if title else ""
        self.add("<rect x='%.1f' y='%.1f' width='%.1f' height='%.1f' fill='%s'>%s</rect>" % (x, y, max(w, 0), max(h, 0), color, t))

    def polyline(self, pts, color, width=2.0, dash=None):
        d = " stroke-dasharray='%s'" % dash if dash else ""
        self.add("<polyline fill='none' stroke='%s' stroke-width='%.1f'%s points='%s'/>"
                 % (color, width, d, " ".join("%.1f,%.1f" % p for p in pts)))

    def circle(self, x, y, r, color):
        self.add("<circle cx='%.1f' cy='%.1f' r='%.1f' fill='%s'/>" % (x, y, r, color))


def log_axis(lo, hi):
    a = math.floor(math.log10(lo))
    b = math.ceil(math.log10(hi))
    if a == b:
        b = a + 1
    return a, b


def panel_lookups(svg, top, lookup):
    h = 300
    svg.text(40, top + 20, "Lookups: nanoseconds per call against the registry's size", 15, weight="bold")
    x0, x1, y0, y1 = 90, 640, top + 40, top + h - 40
    series = [("BM_Floor", "memory floor (one random read)", "6,3"),
              ("BM_GetObjByID_Random", "GetObjByID, random", None),
              ("BM_GetIDByObj_Random", "GetIDByObj, random", None),
              ("BM_SeekObject_Random", "SeekObject, random", None),
              ("BM_GetObjByID_CreationOrder", "GetObjByID, creation order", "2,3"),
              ("BM_SeekObject_CreationOrder", "SeekObject, creation order", "2,3")]
    values = {}
    for name, _, _ in series:
        for n in T.LOOKUP_SIZES:
            v = T.ns_per_call(T.get(lookup, "%s/%d" % (name, n)))
            if v:
                values[(name, n)] = v
    if not values:
        svg.text(x0, y0 + 20, "no lookup results")
        return top + h
    ya, yb = log_axis(min(values.values()), max(values.values()) * 4)

    def px(n):
        return x0 + (math.log10(n) - 3) / 3.0 * (x1 - x0)

    def py(v):
        return y1 - (math.log10(v) - ya) / float(yb - ya) * (y1 - y0)

    svg.line(x0, y1, x1, y1)
    svg.line(x0, y0, x0, y1)
    for n in T.LOOKUP_SIZES:
        svg.line(px(n), y1, px(n), y1 + 5)
        svg.text(px(n), y1 + 18, "10^%d" % round(math.log10(n)), 11, "middle")
    svg.text((x0 + x1) / 2, y1 + 34, "registered entities", 11, "middle")
    for e in range(ya, yb + 1):
        svg.line(x0 - 5, py(10 ** e), x1, py(10 ** e), "#dddddd")
        svg.text(x0 - 8, py(10 ** e) + 4, "%g ns" % (10 ** e), 11, "end")
    floor_pts = [(px(n), py(values[("BM_Floor", n)] * 4)) for n in T.LOOKUP_SIZES if ("BM_Floor", n) in values]
    if floor_pts:
        svg.polyline(floor_pts, "#bbbbbb", 6)
    for i, (name, label, dash) in enumerate(series):
        pts = [(px(n), py(values[(name, n)])) for n in T.LOOKUP_SIZES if (name, n) in values]
        if not pts:
            continue
        svg.polyline(pts, COLORS[i], 2, dash)
        for p in pts:
            svg.circle(p[0], p[1], 3, COLORS[i])
        ly = y0 + 10 + 18 * i
        svg.line(660, ly - 4, 690, ly - 4, COLORS[i], 2, dash)
        svg.text(698, ly, label, 11)
    ly = y0 + 10 + 18 * len(series)
    svg.line(660, ly - 4, 690, ly - 4, "#bbbbbb", 6)
    svg.text(698, ly, "4 x floor (the limit)", 11)
    return top + h


def panel_compare(svg, top, compare):
    h = 300
    svg.text(40, top + 20, "Against ezdxf: microseconds per entity (log scale), peak memory per entity in bytes", 15,
             weight="bold")
    if not compare:
        svg.text(90, top + 60, "no comparison results")
        return top + 80
    phases = [("create + edit", lambda s, n: (s["create_s"] + s["edit_s"]) * 1e6 / n),
              ("save DXF", lambda s, n: s["save_s"] * 1e6 / n),
              ("read back", lambda s, n: s["read_s"] * 1e6 / n),
              ("peak bytes", lambda s, n: s["maxrss_kb"] * 1024.0 / n)]
    results = compare["results"]
    x0, x1, y0, y1 = 90, W - 40, top + 40, top + h - 50
    vals = [f(r[side], r["n"]) for r in results for _, f in phases for side in ("ezdxf", "radevad")]
    vals = [v for v in vals if v > 0]
    ya, yb = log_axis(min(vals), max(vals))

    def py(v):
        return y1 - (math.log10(max(v, 10 ** ya)) - ya) / float(yb - ya) * (y1 - y0)

    svg.line(x0, y1, x1, y1)
    for e in range(ya, yb + 1):
        svg.line(x0 - 5, py(10 ** e), x1, py(10 ** e), "#dddddd")
        svg.text(x0 - 8, py(10 ** e) + 4, "%g" % (10 ** e), 11, "end")
    groups = len(results) * len(phases)
    gw = (x1 - x0) / float(groups)
    for gi, (r, (pname, f)) in enumerate((r, p) for r in results for p in phases):
        gx = x0 + gi * gw
        for si, side in enumerate(("ezdxf", "radevad")):
            v = f(r[side], r["n"])
            bx = gx + gw * 0.15 + si * gw * 0.35
            svg.rect(bx, py(v), gw * 0.33, y1 - py(v), COLORS[1] if side == "ezdxf" else COLORS[2],
                     "%s %s N=%d: %.3g" % (side, pname, r["n"], v))
        svg.text(gx + gw / 2, y1 + 14, pname, 10, "middle")
        if gi % len(phases) == 0:
            svg.text(gx + gw * len(phases) / 2, y1 + 30, "N = %d" % r["n"], 11, "middle", "bold")
    svg.rect(x1 - 200, top + 30, 12, 12, COLORS[1])
    svg.text(x1 - 182, top + 40, "ezdxf", 11)
    svg.rect(x1 - 120, top + 30, 12, 12, COLORS[2])
    svg.text(x1 - 102, top + 40, "radevad", 11)
    return top + h


def panel_targets(svg, top, rows):
    groups = []
    counts = {}
    for r in rows:
        if r["ratio"] is None:
            continue
        met, total = counts.get(r["group"], (0, 0))
        counts[r["group"]] = (met + (1 if r["verdict"] == "MET" else 0), total + 1)
        if r["op"] == "<=":
            # a measurement of 0 against an upper limit (no memory growth at all) is far inside it
            margin = r["limit"] / r["ratio"] if r["ratio"] > 0 else 100.0
        else:
            margin = r["ratio"] / r["limit"]
        for g in groups:
            if g[0] == r["group"]:
                if margin < g[1]:
                    g[1], g[2] = margin, r["target"]
                break
        else:
            groups.append([r["group"], margin, r["target"]])
    h = 60 + 34 * max(len(groups), 1)
    svg.text(40, top + 20, "Targets: worst margin of each group (measured against the limit; 1 = at the limit)",
             15, weight="bold")
    x0, x1 = 420, W - 60
    lo, hi = -1.0, 2.0  # log10 of the margin's axis

    def px(m):
        return x0 + (min(max(math.log10(m), lo), hi) - lo) / (hi - lo) * (x1 - x0)

    y = top + 44
    for e in range(int(lo), int(hi) + 1):
        svg.line(px(10 ** e), y - 4, px(10 ** e), top + h - 20, "#dddddd")
        svg.text(px(10 ** e), top + h - 6, "%gx" % (10 ** e), 11, "middle")
    svg.line(px(1), y - 4, px(1), top + h - 20, "#000000", 1.5)
    for name, margin, which in groups:
        short = name.split(" (")[0]
        svg.text(x0 - 10, y + 14, "%s (%d of %d met)" % ((short,) + counts[name]), 11, "end")
        color = COLORS[3] if margin >= 1 else COLORS[4]
        svg.rect(px(1) if margin >= 1 else px(margin), y + 2, abs(px(margin) - px(1)), 18, color,
                 "%s: %.2f (%s)" % (short, margin, which))
        if margin >= 1:
            svg.text(min(px(margin) + 6, x1 + 4), y + 15, "%.2f" % margin, 10, "start")
        else:
            svg.text(max(px(margin) - 6, x0 + 30), y + 15, "%.2f" % margin, 10,
                     "end" if px(margin) - 6 > x0 + 30 else "start", color="#ffffff" if px(margin) - 6 <= x0 + 30 else "#000")
        y += 34
    return top + h


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    folder, out = sys.argv[1], sys.argv[2]
    lookup = T.load_benchmarks(os.path.join(folder, "bench_lookup.json"))
    compare = None
    cpath = os.path.join(folder, "compare.json")
    if os.path.exists(cpath):
        with open(cpath) as f:
            compare = json.load(f)
    rows = []
    tpath = os.path.join(folder, "targets.json")
    if os.path.exists(tpath):
        with open(tpath) as f:
            rows = json.load(f)
    machine = ""
    mpath = os.path.join(folder, "machine.txt")
    if os.path.exists(mpath):
        with open(mpath) as f:
            machine = " | ".join(line.strip() for line in f if line.strip())

    svg = Svg()
    svg.text(40, 28, "RADEVAD performance", 20, weight="bold")
    svg.text(40, 48, machine, 11, color="#555555")
    y = panel_lookups(svg, 60, lookup)
    y = panel_compare(svg, y + 10, compare)
    y = panel_targets(svg, y + 10, rows)
    body = "\n".join(svg.parts)
    with open(out, "w") as f:
        f.write("<svg xmlns='http://www.w3.org/2000/svg' width='%d' height='%d' viewBox='0 0 %d %d'>\n"
                "<rect width='100%%' height='100%%' fill='white'/>\n%s\n</svg>\n" % (W, y + 20, W, y + 20, body))


if __name__ == "__main__":
    main()
