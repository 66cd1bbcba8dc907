#!/usr/bin/python3
"""The ezdxf side of the polyline comparison (run by polylines.py with Debian's
/usr/bin/python3 and its python3-ezdxf).

The same work as polyline_work.cpp: N LWPOLYLINEs of 10 vertices (every third vertex with a
bulge, every other polyline closed) added to a new R2000 drawing and saved as DXF; then
ezdxf.readfile of the DXF file the library wrote (the same file the library reads back). Prints
one JSON object: the time of each phase in seconds and the peak resident memory (ru_maxrss,
KiB).

Usage: polyline_work.py N FOLDER
"""
import json
import os
import resource
import sys
import time

import ezdxf


def main():
    n = int(sys.argv[1])
    folder = sys.argv[2]
    t0 = time.perf_counter()
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    for i in range(n):
        x = (i % 1000) * 12.0
        y = (i // 1000) * 12.0
        points = [(x + k, y + (k % 2) * 5.0, 0.0, 0.0, 0.25 if k % 3 == 0 else 0.0) for k in range(10)]
        msp.add_lwpolyline(points, format="xyseb", close=(i % 2 == 0))
    t1 = time.perf_counter()
    doc.saveas(os.path.join(folder, "polylines_ezdxf.dxf"))
    t2 = time.perf_counter()
    back = ezdxf.readfile(os.path.join(folder, "polylines_radevad.dxf"))
    t3 = time.perf_counter()
    read_back = len(back.modelspace().query("LWPOLYLINE"))
    print(json.dumps({"create_s": t1 - t0, "save_s": t2 - t1, "read_s": t3 - t2, "read_back": read_back,
                      "maxrss_kb": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss}))


if __name__ == "__main__":
    main()
