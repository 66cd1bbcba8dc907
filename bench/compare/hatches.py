#!/usr/bin/python3
"""Hatches against ezdxf: N hatches (a 10 x 6 rectangle with a round island, every other one
ANSI31 at scale 0.5, the others solid) created and written as DXF, and the DXF read back, by
this library (hatch_work: DrawHatch, QdExportDxf, QdImportDxf) and by ezdxf (add_hatch with a
polyline path each loop, saveas, ezdxf.readfile) under Debian's /usr/bin/python3. Each side runs
in a process of its own; prints the seconds of each phase and the ratios ezdxf / library.

The library's side runs --repeat times (3 by default) and gives the median of each phase, as
the other comparisons do; ezdxf's side runs once.

Usage: hatches.py --work PATH/hatch_work [--sizes 10000] [--repeat 3] [--folder DIR] [--json OUT]
"""
import argparse
import json
import math
import os
import statistics
import subprocess
import sys
import tempfile
import time

EZDXF_PYTHON = "/usr/bin/python3"
TARGET = 30.0  # docs/performance.md: ezdxf / library for creating and writing, and for reading

EZDXF_SIDE = r"""
import json, math, sys, time
import ezdxf
n, path = int(sys.argv[1]), sys.argv[2]
b = math.tan(math.pi / 8)
t0 = time.perf_counter()
doc = ezdxf.new("R2000")
msp = doc.modelspace()
for i in range(n):
    x, y = (i % 100) * 12.0, (i // 100) * 8.0
    h = msp.add_hatch()
    if i % 2:
        h.set_solid_fill()
    else:
        h.set_pattern_fill("ANSI31", scale=0.5)
    h.paths.add_polyline_path([(x, y), (x + 10, y), (x + 10, y + 6), (x, y + 6)], is_closed=True, flags=1)
    h.paths.add_polyline_path([(x + 7, y + 3, b), (x + 5, y + 5, b), (x + 3, y + 3, b), (x + 5, y + 1, b)],
                              is_closed=True, flags=0)
t1 = time.perf_counter()
doc.saveas(path)
t2 = time.perf_counter()
back = ezdxf.readfile(path)
t3 = time.perf_counter()
assert len(back.modelspace().query("HATCH")) == n
print(json.dumps({"create": t1 - t0, "save": t2 - t1, "read": t3 - t2}))
"""


def run(argv):
    out = subprocess.run(argv, stdout=subprocess.PIPE, check=True).stdout.decode()
    return json.loads(out.strip().splitlines()[-1])


def median_run(argv, repeat):
    runs = [run(argv) for _ in range(repeat)]
    return {key: statistics.median(r[key] for r in runs) for key in runs[0]}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--work", required=True)
    ap.add_argument("--sizes", default="10000")
    ap.add_argument("--repeat", type=int, default=3, help="runs of the library's side per N")
    ap.add_argument("--folder", default=None)
    ap.add_argument("--json", default=None)
    args = ap.parse_args()
    folder = args.folder or tempfile.mkdtemp()
    results = []
    for n in [int(s) for s in args.sizes.split(",")]:
        ours = median_run([args.work, str(n), os.path.join(folder, "hatches_ours.dxf")], args.repeat)
        theirs = run([EZDXF_PYTHON, "-c", EZDXF_SIDE, str(n), os.path.join(folder, "hatches_ezdxf.dxf")])
        write = (theirs["create"] + theirs["save"]) / (ours["create"] + ours["save"])
        read = theirs["read"] / ours["read"]
        results.append({"n": n, "library": ours, "ezdxf": theirs, "create_and_write": write, "read": read})
        print("N = %d hatches" % n)
        print("  create + write DXF: library %.3f s, ezdxf %.3f s: %.1f x (target %.0f x)"
              % (ours["create"] + ours["save"], theirs["create"] + theirs["save"], write, TARGET))
        print("  read DXF back:      library %.3f s, ezdxf %.3f s: %.1f x (target %.0f x)"
              % (ours["read"], theirs["read"], read, TARGET))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
