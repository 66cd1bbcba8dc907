#!/usr/bin/python3
"""DXF import against ezdxf.readfile of the same file: time and peak memory, each side in a
process of its own (ru_maxrss of the finished child, from os.wait4).

The file: N model-space entities in a plain R2000 DXF (GBK), a mix of LINE, CIRCLE, ARC, TEXT,
LWPOLYLINE (with a bulge) and INSERT of a five-entity block, on five layers. The library side is
`qdconvert --info FILE`, which imports the file through QdImportDxf (and prints a few counts);
the ezdxf side is ezdxf.readfile(FILE) under Debian's /usr/bin/python3.

Usage: dxf_import.py --qdconvert PATH/qdconvert [--sizes 100000,1000000] [--folder DIR] [--json OUT]
"""
import argparse
import json
import os
import subprocess
import tempfile
import time

EZDXF_PYTHON = "/usr/bin/python3"


def write_dxf(path, n):
    # Written as it goes: this process stays small, because a child started from it may count
    # this process's memory in its own peak (the pages it shares until it runs its program).
    f = open(path, "w", encoding="ascii", buffering=1 << 20)
    w = f.write
    w("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n9\n$DWGCODEPAGE\n3\nANSI_936\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n")
    w("0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n5\n")
    for i in range(5):
        w("0\nLAYER\n2\nL%d\n70\n0\n62\n%d\n6\nCONTINUOUS\n" % (i, i + 1))
    w("0\nENDTAB\n0\nENDSEC\n")
    w("0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nPART\n70\n0\n10\n0.0\n20\n0.0\n30\n0.0\n3\nPART\n")
    for k in range(5):
        w("0\nLINE\n8\n0\n10\n%d.0\n20\n0.0\n30\n0.0\n11\n%d.5\n21\n1.0\n31\n0.0\n" % (k, k))
    w("0\nENDBLK\n8\n0\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n")
    for i in range(n):
        x = (i % 1000) * 1.25
        y = (i // 1000) * 2.5
        layer = "L%d" % (i % 5)
        k = i % 6
        if k == 0:
            w("0\nLINE\n100\nAcDbEntity\n8\n%s\n100\nAcDbLine\n10\n%.4f\n20\n%.4f\n30\n0.0\n11\n%.4f\n21\n%.4f\n31\n0.0\n" % (layer, x, y, x + 1, y + 0.5))
        elif k == 1:
            w("0\nCIRCLE\n100\nAcDbEntity\n8\n%s\n100\nAcDbCircle\n10\n%.4f\n20\n%.4f\n30\n0.0\n40\n0.5\n" % (layer, x, y))
        elif k == 2:
            w("0\nARC\n100\nAcDbEntity\n8\n%s\n100\nAcDbCircle\n10\n%.4f\n20\n%.4f\n30\n0.0\n40\n0.75\n100\nAcDbArc\n50\n15.0\n51\n200.0\n" % (layer, x, y))
        elif k == 3:
            w("0\nTEXT\n100\nAcDbEntity\n8\n%s\n100\nAcDbText\n10\n%.4f\n20\n%.4f\n30\n0.0\n40\n0.5\n1\nT%d\n100\nAcDbText\n" % (layer, x, y, i))
        elif k == 4:
            w("0\nLWPOLYLINE\n100\nAcDbEntity\n8\n%s\n100\nAcDbPolyline\n90\n3\n70\n0\n10\n%.4f\n20\n%.4f\n42\n0.5\n10\n%.4f\n20\n%.4f\n10\n%.4f\n20\n%.4f\n"
              % (layer, x, y, x + 0.5, y, x + 0.5, y + 0.5))
        else:
            w("0\nINSERT\n100\nAcDbEntity\n8\n%s\n100\nAcDbBlockReference\n2\nPART\n10\n%.4f\n20\n%.4f\n30\n0.0\n41\n0.2\n42\n0.2\n50\n30.0\n" % (layer, x, y))
    w("0\nENDSEC\n0\nEOF\n")
    f.close()


def run(argv):
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("%s failed" % argv)
    return wall, usage.ru_maxrss


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--qdconvert", required=True)
    ap.add_argument("--sizes", default="100000,1000000")
    ap.add_argument("--folder")
    ap.add_argument("--json")
    args = ap.parse_args()
    folder = args.folder or tempfile.mkdtemp(prefix="dxfbench_")
    results = []
    print("%10s %12s %12s %8s %12s %12s %8s" % ("entities", "library s", "ezdxf s", "ratio", "library MiB",
                                                  "ezdxf MiB", "ratio"))
    for n in [int(s) for s in args.sizes.split(",")]:
        path = os.path.join(folder, "bench_%d.dxf" % n)
        write_dxf(path, n)
        lib_t, lib_m = run([args.qdconvert, "--info", path])
        ez_t, ez_m = run([EZDXF_PYTHON, "-c", "import ezdxf, sys; ezdxf.readfile(sys.argv[1])", path])
        r = {"entities": n, "library_s": lib_t, "ezdxf_s": ez_t, "time_ratio": ez_t / lib_t,
             "library_kib": lib_m, "ezdxf_kib": ez_m, "memory_ratio": lib_m / ez_m,
             "file_bytes": os.path.getsize(path)}
        results.append(r)
        print("%10d %12.3f %12.3f %8.1f %12.1f %12.1f %8.3f" % (n, lib_t, ez_t, ez_t / lib_t, lib_m / 1024.0,
                                                               ez_m / 1024.0, lib_m / ez_m))
        os.remove(path)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=1)


if __name__ == "__main__":
    main()
