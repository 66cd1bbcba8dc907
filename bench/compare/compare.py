#!/usr/bin/python3
"""Side-by-side comparison of the same drawing work in ezdxf and in this library.

For each N, runs radevad_work (C++) and ezdxf_work.py (Debian's /usr/bin/python3 with
python3-ezdxf), each in a process of its own, so that the peak resident memory of each side is
its own (ru_maxrss of the finished child, from os.wait4). Each side reports the time of its
phases; the driver adds the wall time of the whole process. Prints a table with the ratios and
writes everything as JSON.

The work: N mixed entities on five layers with one ten-entity block inserted many times, every
tenth entity moved and recoloured by its handle (ezdxf) or ID (library), the drawing saved as DXF,
and read back: ezdxf.readfile of the DXF for ezdxf; ReadFile of the library's own text drawing
file (saved with SaveFile) for the library, which does not read DXF.

Usage: compare.py --work PATH/radevad_work [--sizes 10000,100000,1000000] [--repeat 3]
                  [--ezdxf-repeat 1] [--json OUT.json] [--folder DIR]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
EZDXF_PYTHON = "/usr/bin/python3"

# Ratios the targets ask for (see docs/performance.md).
TARGETS = {
    "create_edit": ("ezdxf / library time to create and edit", ">=", 100.0),
    "save": ("ezdxf / library time to save as DXF", ">=", 100.0),
    "read": ("ezdxf / library time to read back", ">=", 50.0),
    "memory": ("library / ezdxf peak memory", "<=", 0.25),
}


def run_child(argv):
    """Runs argv; returns (parsed JSON of its output, wall seconds, ru_maxrss KiB)."""
    start = time.perf_counter()
    # stderr goes where ours goes; stdout is read to its end before the child is reaped, so
    # that os.wait4 gives this child's own resource usage.
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE)
    out = proc.stdout.read()
    proc.stdout.close()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    proc.returncode = code
    if code != 0:
        raise SystemExit("%s failed with status %d" % (argv[0], code))
    result = json.loads(out.decode().strip().splitlines()[-1])
    return result, wall, usage.ru_maxrss


def median_run(argv, repeat):
    """Runs argv repeat times; the median of each phase, the largest peak memory."""
    runs = []
    for _ in range(repeat):
        result, wall, maxrss = run_child(argv)
        result["wall_s"] = wall
        result["maxrss_kb"] = maxrss
        runs.append(result)
    merged = dict(runs[0])
    for key, value in runs[0].items():
        if key.endswith("_s"):
            merged[key] = statistics.median(r[key] for r in runs)
    merged["maxrss_kb"] = max(r["maxrss_kb"] for r in runs)
    merged["runs"] = len(runs)
    return merged


def ratios(ours, theirs):
    return {
        "create_edit": (theirs["create_s"] + theirs["edit_s"]) / (ours["create_s"] + ours["edit_s"]),
        "save": theirs["save_s"] / ours["save_s"],
        "save_3xqdg": theirs["save_s"] / ours["save_3xqdg_s"],
        "read": theirs["read_s"] / ours["read_s"],
        "memory": ours["maxrss_kb"] / theirs["maxrss_kb"],
        "wall": theirs["wall_s"] / ours["wall_s"],
    }


def met(name, value):
    _, op, limit = TARGETS[name]
    return value >= limit if op == ">=" else value <= limit


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--work", required=True, help="the radevad_work program")
    ap.add_argument("--sizes", default="10000,100000,1000000")
    ap.add_argument("--repeat", type=int, default=3, help="runs of the library's side per N")
    ap.add_argument("--ezdxf-repeat", type=int, default=1, help="runs of ezdxf's side per N")
    ap.add_argument("--json", help="write the results here")
    ap.add_argument("--folder", help="folder for the drawing files (default: a temporary one)")
    args = ap.parse_args()

    folder = args.folder or tempfile.mkdtemp(prefix="radevad-compare-")
    os.makedirs(folder, exist_ok=True)
    sizes = [int(s) for s in args.sizes.split(",") if s]
    results = []
    for n in sizes:
        ours = median_run([args.work, str(n), folder], args.repeat)
        theirs = median_run([EZDXF_PYTHON, os.path.join(HERE, "ezdxf_work.py"), str(n), folder],
                            args.ezdxf_repeat)
        r = ratios(ours, theirs)
        results.append({"n": n, "radevad": ours, "ezdxf": theirs, "ratios": r})
        print_row(n, ours, theirs, r)
        sys.stdout.flush()
    if not args.folder:
        try:
            os.rmdir(folder)
        except OSError:
            pass
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"sizes": sizes, "results": results, "targets": TARGETS}, f, indent=1)


def us_per(seconds, n):
    return seconds * 1e6 / n


def print_row(n, ours, theirs, r):
    print("N = %d" % n)
    print("  %-22s %14s %14s %10s" % ("phase", "ezdxf", "radevad", "ratio"))
    rows = [
        ("create + edit (us/e)", us_per(theirs["create_s"] + theirs["edit_s"], n),
         us_per(ours["create_s"] + ours["edit_s"], n), r["create_edit"], "create_edit"),
        ("floor of creating (us/e)", None, us_per(ours["floor_create_s"], n),
         ours["create_s"] / ours["floor_create_s"], None),
        ("save DXF (us/e)", us_per(theirs["save_s"], n), us_per(ours["save_s"], n), r["save"], "save"),
        ("save .3xqdg (us/e)", None, us_per(ours["save_3xqdg_s"], n), r["save_3xqdg"], None),
        ("read back (us/e)", us_per(theirs["read_s"], n), us_per(ours["read_s"], n), r["read"], "read"),
        ("peak memory (MiB)", theirs["maxrss_kb"] / 1024.0, ours["maxrss_kb"] / 1024.0, r["memory"], "memory"),
        ("wall time (s)", theirs["wall_s"], ours["wall_s"], r["wall"], None),
    ]
    for label, a, b, ratio, target in rows:
        verdict = ""
        if target:
            _, op, limit = TARGETS[target]
            verdict = "%s %g %s" % (op, limit, "MET" if met(target, ratio) else "NOT MET")
        print("  %-22s %14s %14.3f %10.2f  %s" % (label, "-" if a is None else "%.3f" % a, b, ratio, verdict))


if __name__ == "__main__":
    main()
