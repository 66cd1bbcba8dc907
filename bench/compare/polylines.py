#!/usr/bin/python3
"""Polylines side by side with ezdxf: N LWPOLYLINEs of 10 vertices created and written as DXF,
and the DXF read back, each side in a process of its own (the library: radevad_polylines, its
DrawPolyline, QdExportDxf and QdImportDxf; ezdxf: polyline_work.py, add_lwpolyline, saveas and
readfile). Both read the file the library wrote. Prints the times and their ratios, the
library's heap per vertex, and writes everything as JSON.

Usage: polylines.py --work PATH/radevad_polylines [--sizes 100000] [--repeat 3] [--folder DIR]
                    [--json OUT.json]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
EZDXF_PYTHON = "/usr/bin/python3"


def run(argv):
    out = subprocess.run(argv, check=True, stdout=subprocess.PIPE).stdout
    return json.loads(out.decode().strip().splitlines()[-1])


def median_run(argv, repeat):
    runs = [run(argv) for _ in range(repeat)]
    merged = dict(runs[0])
    for key in runs[0]:
        if key.endswith("_s"):
            merged[key] = statistics.median(r[key] for r in runs)
    return merged


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--work", required=True)
    ap.add_argument("--sizes", default="100000")
    ap.add_argument("--repeat", type=int, default=3, help="runs of the library's side per N")
    ap.add_argument("--folder")
    ap.add_argument("--json")
    args = ap.parse_args()
    folder = args.folder or tempfile.mkdtemp(prefix="polylines_")
    results = []
    for n in [int(s) for s in args.sizes.split(",") if s]:
        ours = median_run([args.work, str(n), folder], args.repeat)
        theirs = run([EZDXF_PYTHON, os.path.join(HERE, "polyline_work.py"), str(n), folder])
        if ours["read_back"] != n or theirs["read_back"] != n:
            raise SystemExit("a side read back %d and %d polylines of %d" % (ours["read_back"], theirs["read_back"], n))
        write = (theirs["create_s"] + theirs["save_s"]) / (ours["create_s"] + ours["save_s"])
        read = theirs["read_s"] / ours["read_s"]
        results.append({"n": n, "radevad": ours, "ezdxf": theirs, "write_ratio": write, "read_ratio": read})
        print("N = %d polylines of 10 vertices" % n)
        print("  %-26s %10s %10s %8s" % ("phase", "ezdxf s", "radevad s", "ratio"))
        print("  %-26s %10.3f %10.3f %8.1f  (>= 30 %s)" % (
            "create + write DXF", theirs["create_s"] + theirs["save_s"], ours["create_s"] + ours["save_s"], write,
            "MET" if write >= 30 else "NOT MET"))
        print("  %-26s %10.3f %10.3f %8.1f  (>= 30 %s)" % (
            "read the DXF back", theirs["read_s"], ours["read_s"], read, "MET" if read >= 30 else "NOT MET"))
        print("  heap per vertex: %.1f bytes (created), %.1f bytes (read back); peak memory %.1f MiB vs %.1f MiB"
              % (ours["bytes_per_vertex"], ours["bytes_per_vertex_read"], ours["maxrss_kb"] / 1024.0,
                 theirs["maxrss_kb"] / 1024.0))
        sys.stdout.flush()
        for name in ("polylines_radevad.dxf", "polylines_ezdxf.dxf"):
            try:
                os.remove(os.path.join(folder, name))
            except OSError:
                pass
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
