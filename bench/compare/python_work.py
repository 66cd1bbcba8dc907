#!/usr/bin/python3
"""Python side by side: creating N entities (lines, circles and texts in turn) and saving them as
DXF, with ezdxf and with the radevad module, one call at a time and with the batch calls.

Prints one JSON object: seconds for each way and the ratios against ezdxf. Run with Debian's
/usr/bin/python3 (python3-ezdxf) and the radevad module on PYTHONPATH (build/python, or the
installed prefix's site-packages).

Usage: python_work.py N FOLDER [--json OUT]
"""
import json
import os
import sys
import time

import ezdxf
import radevad


def rows(n):
    third = n // 3
    lines = [((i % 1000) * 10.0, (i // 1000) * 10.0, (i % 1000) * 10.0 + 8.0, (i // 1000) * 10.0 + 3.0)
             for i in range(third)]
    circles = [((i % 1000) * 10.0 + 4.0, (i // 1000) * 10.0 + 4.0, 3.0) for i in range(third)]
    spots = [((i % 1000) * 10.0, (i // 1000) * 10.0 + 1.0) for i in range(n - 2 * third)]
    words = ["Terminal X%d" % (i % 100) for i in range(n - 2 * third)]
    return lines, circles, spots, words


def with_ezdxf(n, path):
    lines, circles, spots, words = rows(n)
    start = time.perf_counter()
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    for x1, y1, x2, y2 in lines:
        msp.add_line((x1, y1), (x2, y2))
    for cx, cy, r in circles:
        msp.add_circle((cx, cy), r)
    for (x, y), w in zip(spots, words):
        msp.add_text(w, height=2.5, dxfattribs={"insert": (x, y)})
    doc.saveas(path)
    return time.perf_counter() - start


def one_by_one(d, lines, circles, spots, words):
    for x1, y1, x2, y2 in lines:
        d.line(x1, y1, x2, y2)
    for cx, cy, r in circles:
        d.circle(cx, cy, r)
    for (x, y), w in zip(spots, words):
        d.text(x, y, w, 2.5)


def batched(d, lines, circles, spots, words):
    d.lines(lines)
    d.circles(circles)
    d.texts(spots, words, 2.5)


def with_radevad(n, path, draw):
    """Seconds to draw the rows with draw(drawing, ...) into a new drawing and save it as DXF."""
    data = rows(n)
    start = time.perf_counter()
    with radevad.Drawing() as d:
        draw(d, *data)
        d.export(path)
    return time.perf_counter() - start


def main():
    n = int(sys.argv[1])
    folder = sys.argv[2]
    ez = with_ezdxf(n, os.path.join(folder, "py_ezdxf.dxf"))
    one = with_radevad(n, os.path.join(folder, "py_one.dxf"), one_by_one)
    many = with_radevad(n, os.path.join(folder, "py_batch.dxf"), batched)
    result = {"n": n, "ezdxf_s": ez, "radevad_one_by_one_s": one, "radevad_batch_s": many,
              "one_by_one_x": ez / one, "batch_x": ez / many}
    print(json.dumps(result))
    if len(sys.argv) > 4 and sys.argv[3] == "--json":
        with open(sys.argv[4], "w") as f:
            json.dump(result, f, indent=1)


if __name__ == "__main__":
    main()
