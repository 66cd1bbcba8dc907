#!/usr/bin/python3
"""The ezdxf side of the side-by-side comparison (run by compare.py with Debian's
/usr/bin/python3 and its python3-ezdxf).

The same drawing work as radevad_work.cpp: N mixed entities on five layers (four lines, a
circle, an arc, a text, a point and two inserts of one ten-entity block in every ten), every
tenth entity moved and recoloured by its handle, the drawing saved as DXF and read back with
ezdxf.readfile. Prints one JSON object: the time of each phase in seconds and the peak resident
memory of this process (ru_maxrss, KiB).

Usage: ezdxf_work.py N FOLDER
"""
import json
import os
import resource
import sys
import time

import ezdxf

LAYERS = 5
LAYER_RUN = 1000
TEXTS = ["Terminal X1", "Relay K2", "Fuse F3", "Lamp H4"]


def edited_indexes(n):
    k = 0
    while 10 * k + (k % 10) < n:
        yield 10 * k + (k % 10)
        k += 1


def build(n):
    doc = ezdxf.new("R2000")
    for i in range(LAYERS):
        doc.layers.add("LAYER%d" % i)
    block = doc.blocks.new(name="PART")
    for k in range(8):
        block.add_line((k, 0.0), (k, 5.0))
    block.add_circle((4.0, 2.5), 2.0)
    block.add_text("PART-A1", height=1.0, dxfattribs={"insert": (0.0, 6.0)})
    msp = doc.modelspace()
    handles = []
    for i in range(n):
        layer = "LAYER%d" % ((i // LAYER_RUN) % LAYERS)
        x = (i % 1000) * 10.0
        y = (i // 1000) * 10.0
        kind = i % 10
        if kind < 4:
            e = msp.add_line((x, y), (x + 8.0, y + (i % 4)),
                             dxfattribs={"layer": layer, "color": i % 7 + 1})
        elif kind == 4:
            e = msp.add_circle((x + 4.0, y + 4.0), 3.0, dxfattribs={"layer": layer})
        elif kind == 5:
            e = msp.add_arc((x + 4.0, y + 4.0), 2.0, 30.0, 120.0,
                            dxfattribs={"layer": layer, "color": 3})
        elif kind == 6:
            e = msp.add_text(TEXTS[(i // 10) % 4], height=2.5,
                             dxfattribs={"layer": layer, "insert": (x, y + 1.0)})
        elif kind == 7:
            e = msp.add_point((x + 1.0, y + 1.0), dxfattribs={"layer": layer})
        else:
            e = msp.add_blockref("PART", (x, y), dxfattribs={"layer": layer})
        handles.append(e.dxf.handle)
    return doc, handles


def edit(doc, handles):
    db = doc.entitydb
    for i in edited_indexes(len(handles)):
        e = db[handles[i]]
        e.translate(5.0, 5.0, 0.0)
        e.dxf.color = 1


def main():
    n = int(sys.argv[1])
    folder = sys.argv[2]
    path = os.path.join(folder, "ezdxf-%d.dxf" % n)
    t0 = time.perf_counter()
    doc, handles = build(n)
    t1 = time.perf_counter()
    edit(doc, handles)
    t2 = time.perf_counter()
    doc.saveas(path)
    t3 = time.perf_counter()
    doc = ezdxf.readfile(path)
    t4 = time.perf_counter()
    read_entities = len(doc.modelspace())
    size = os.path.getsize(path)
    os.remove(path)
    print(json.dumps({
        "side": "ezdxf",
        "version": ezdxf.__version__,
        "n": n,
        "create_s": t1 - t0,
        "edit_s": t2 - t1,
        "save_s": t3 - t2,
        "read_s": t4 - t3,
        "dxf_bytes": size,
        "read_entities": read_entities,
        "maxrss_kb": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss,
    }))


if __name__ == "__main__":
    main()
