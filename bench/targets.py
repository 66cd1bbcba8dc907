#!/usr/bin/python3
"""Reads the JSON of one benchmark run (bench/run writes it into one folder) and prints every
performance target: the measured ratio, its limit, MET or NOT MET.

Every target is a ratio of two measurements of the same run, so the machine's speed cancels out.
With repetitions, the fastest repetition of each benchmark is used.

Usage: targets.py RESULTS_FOLDER [--json OUT.json]
The folder holds bench_lookup.json, bench_ops.json, bench_files.json, bench_memory.json, bench_loaded.json,
bench_dxf_import.json, bench_texts.json, bench_growth.json (Google Benchmark's --benchmark_format=json output),
compare.json (compare.py --json) and polylines.json (polylines.py --json). Missing files make their targets
"NOT MEASURED". Exit status: 0 when every target measured is met, 1 otherwise.
"""
import argparse
import json
import os
import sys

LOOKUP_SIZES = [1000, 10000, 100000, 1000000]
COMPARE_TARGETS = [
    ("create_edit", "create and edit N entities: ezdxf time / library time", ">=", 100.0),
    ("save", "save as DXF: ezdxf time / library time", ">=", 100.0),
    ("read", "read back: ezdxf time / library time (library: its own file)", ">=", 50.0),
    ("memory", "peak memory: library / ezdxf", "<=", 0.25),
]


def load_benchmarks(path):
    """name -> the benchmark's record; with repetitions, the fastest repetition (noise on a shared
    machine only ever adds time, so the best of a few runs is the truest figure of each side)."""
    if not os.path.exists(path):
        return None
    with open(path) as f:
        data = json.load(f)
    best = {}
    for b in data.get("benchmarks", []):
        if b.get("error_occurred") or b.get("run_type") == "aggregate":
            continue
        name = b.get("run_name", b["name"])
        if name not in best or b["real_time"] < best[name]["real_time"]:
            best[name] = b
    return best


def ns_per_call(b):
    """Nanoseconds per call: items_per_second when the benchmark counts items, else its time."""
    if b is None:
        return None
    if b.get("items_per_second"):
        return 1e9 / b["items_per_second"]
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
    return b["real_time"] * scale


class Report:
    def __init__(self):
        self.rows = []

    def add(self, group, what, value, op, limit, detail=""):
        if value is None:
            verdict = "NOT MEASURED"
        else:
            ok = value >= limit if op == ">=" else value <= limit
            verdict = "MET" if ok else "NOT MET"
        self.rows.append({"group": group, "target": what, "ratio": value, "op": op, "limit": limit,
                          "verdict": verdict, "detail": detail})

    def print(self):
        group = None
        for r in self.rows:
            if r["group"] != group:
                group = r["group"]
                print("\n" + group)
            ratio = "-" if r["ratio"] is None else "%.3g" % r["ratio"]
            print("  %-60s %9s  %s %-6g %-12s %s" % (r["target"], ratio, r["op"], r["limit"], r["verdict"],
                                                   r["detail"]))
        met = sum(1 for r in self.rows if r["verdict"] == "MET")
        print("\n%d of %d targets met" % (met, len(self.rows)))

    def markdown(self):
        out = []
        group = None
        for r in self.rows:
            if r["group"] != group:
                group = r["group"]
                out.append("\n**%s**\n\n| target | measured | limit | verdict | detail |\n|---|---|---|---|---|" % group)
            ratio = "-" if r["ratio"] is None else "%.3g" % r["ratio"]
            out.append("| %s | %s | %s %g | %s | %s |" % (r["target"].replace("  ", " "), ratio, r["op"], r["limit"],
                                                       r["verdict"], r["detail"]))
        met = sum(1 for r in self.rows if r["verdict"] == "MET")
        out.append("\n%d of %d targets met.\n" % (met, len(self.rows)))
        return "\n".join(out) + "\n"

    def all_met(self):
        return all(r["verdict"] == "MET" for r in self.rows)


def get(bench, name):
    if bench is None:
        return None
    return bench.get(name)


def ratio_of(a, b):
    if a is None or b is None or b == 0:
        return None
    return a / b


def add_time_ratio(rep, group, what, a, b, op, limit, shown):
    """Adds the target a / b of two times per call; shown formats both (a, b) for the detail."""
    detail = "" if a is None or b is None else shown % (a, b)
    rep.add(group, what, ratio_of(a, b), op, limit, detail)


def lookup_targets(rep, lookup):
    group = "Lookups (time of a lookup / memory floor of the same size; floor: one random read of an array of N pointers)"
    for n in LOOKUP_SIZES:
        floor = ns_per_call(get(lookup, "BM_Floor/%d" % n))
        for name, label in [("BM_GetObjByID_Random", "by ID (GetObjByID), random"),
                            ("BM_GetIDByObj_Random", "by entity (GetIDByObj), random"),
                            ("BM_SeekObject_Random", "by entity (SeekObject), random"),
                            ("BM_GetObjByID_CreationOrder", "by ID (GetObjByID), creation order"),
                            ("BM_SeekObject_CreationOrder", "by entity (SeekObject), creation order")]:
            t = ns_per_call(get(lookup, "%s/%d" % (name, n)))
            add_time_ratio(rep, group, "N=%-7d %s" % (n, label), t, floor, "<=", 4.0, "%.2f ns vs floor %.2f ns")
    group = "Lookups in order of creation (time at N=10^6 / time at N=10^3)"
    for name, label in [("BM_GetObjByID_CreationOrder", "by ID (GetObjByID)"),
                        ("BM_SeekObject_CreationOrder", "by entity (SeekObject)")]:
        a = ns_per_call(get(lookup, "%s/1000000" % name))
        b = ns_per_call(get(lookup, "%s/1000" % name))
        add_time_ratio(rep, group, label, a, b, "<=", 2.0, "%.2f ns vs %.2f ns")
    group = "Named points (GetOrdPt among 10^4 points / among 10 points)"
    for name, label in [("BM_GetOrdPt_Random", "GetOrdPt, random names"),
                        ("BM_GetOrdPt_Last", "GetOrdPt, the point added last"),
                        ("BM_GetOrdPt_Missing", "GetOrdPt, a name no point has")]:
        a = ns_per_call(get(lookup, "%s/10000" % name))
        b = ns_per_call(get(lookup, "%s/10" % name))
        add_time_ratio(rep, group, label, a, b, "<=", 2.0, "%.2f ns vs %.2f ns")


def ops_targets(rep, ops):
    group = "DrawLine (time per line / host floor: the line added and fetched back on the host)"
    a = ns_per_call(get(ops, "BM_DrawLine"))
    b = ns_per_call(get(ops, "BM_HostFloor_AddLine"))
    add_time_ratio(rep, group, "DrawLine / AddToDatabase + GetObjectA", a, b, "<=", 1.5, "%.1f ns vs %.1f ns")


def memory_targets(rep, mem):
    group = "Memory per stored line at 10^6 lines (heap growth per line / sizeof(QdLine))"
    b = get(mem, "BM_MemoryPerLine/1000000/iterations:1")
    if b is None and mem:
        b = next(iter(mem.values()), None)
    value = b.get("ratio") if b else None
    detail = "" if b is None else "%.1f bytes per line, sizeof(QdLine) = %d" % (b["heap_bytes_per_line"],
                                                                             b["sizeof_QdLine"])
    rep.add(group, "bytes per line / bytes of its own fields", value, "<=", 3.0, detail)


def file_targets(rep, files):
    group = "Files (speed / speed of writing the same bytes with one buffered write, both synced)"
    for n in [10000, 100000, 1000000]:
        raw = get(files, "BM_RawWrite/%d/real_time" % n)
        for name, label, limit in [("BM_SaveFile", "SaveFile", 1.0 / 3.0), ("BM_ReadFile", "ReadFile", 1.0 / 5.0)]:
            b = get(files, "%s/%d/real_time" % (name, n))
            value = ratio_of(b and b.get("bytes_per_second"), raw and raw.get("bytes_per_second"))
            detail = "" if value is None else "%.0f MB/s vs %.0f MB/s" % (b["bytes_per_second"] / 1e6,
                                                                       raw["bytes_per_second"] / 1e6)
            rep.add(group, "N=%-7d %s" % (n, label), value, ">=", round(limit, 4), detail)


def loaded_targets(rep, loaded):
    group = "Loaded drawings (AdoptObjects / BuildObjIDMap of as many entities; GetObjIDs of a layer, per entity at 10^6 / at 10^5)"
    a = ns_per_call(get(loaded, "BM_AdoptObjects/1000000/iterations:3/real_time"))
    b = ns_per_call(get(loaded, "BM_BuildObjIDMap/1000000/iterations:3/real_time"))
    add_time_ratio(rep, group, "AdoptObjects of 10^6 read entities / BuildObjIDMap", a, b, "<=", 2.0, "%.1f ns vs %.1f ns per entity")
    a = ns_per_call(get(loaded, "BM_GetObjIDsOfLayer/1000000/real_time"))
    b = ns_per_call(get(loaded, "BM_GetObjIDsOfLayer/100000/real_time"))
    add_time_ratio(rep, group, "GetObjIDs of a layer, cost per entity of the database", a, b, "<=", 1.5, "%.1f ns vs %.1f ns per entity")


GROWTH_TARGETS = [
    ("BM_CaptureBlock", "block capture (StartDrawBlock, N lines, EndDrawBlock)"),
    ("BM_CaptureBlockKeptAndDeleted", "block capture in mode 1, the N lines then deleted"),
    ("BM_InsertIntoManyBlocks", "one InsertBlockRef into each of N blocks"),
    ("BM_ReadBigBlockFile", "ReadFile of a drawing file whose block holds N lines"),
    ("BM_ImportDxfBigBlock", "QdImportDxf of a DXF file whose block holds N lines"),
]


def get_of_size(bench, name, n):
    """The record of benchmark name at size n, whatever options its name carries after the size
    (bench_growth's carry their own minimum time)."""
    if bench is None:
        return None
    prefix = "%s/%d/" % (name, n)
    return next((b for key, b in bench.items() if key.startswith(prefix)), None)


def growth_targets(rep, growth):
    group = "Growth (cost per entity at N=10^6 / at N=10^4)"
    for name, label in GROWTH_TARGETS:
        a = ns_per_call(get_of_size(growth, name, 1000000))
        b = ns_per_call(get_of_size(growth, name, 10000))
        add_time_ratio(rep, group, label, a, b, "<=", 1.5, "%.1f ns vs %.1f ns per entity")


def dxf_targets(rep, files):
    group = ("DXF export (QdExportDxf time / floor: the same groups formatted and written, synced; "
             "and its peak memory growth)")
    for n in [10000, 100000, 1000000]:
        b = get(files, "BM_ExportDxf/%d/real_time" % n)
        floor = get(files, "BM_DxfFloor/%d/real_time" % n)
        a, f = ns_per_call(b), ns_per_call(floor)
        detail = "" if a is None or f is None else "%.1f ms vs floor %.1f ms, %.0f MB" % (
            a / 1e6, f / 1e6, b.get("file_bytes", 0) / 1e6)
        rep.add(group, "N=%-7d QdExportDxf / floor" % n, ratio_of(a, f), "<=", 3.0, detail)
    # Streaming: the export holds a buffer, not the file; 16 MB allows for the allocator's slack.
    b = get(files, "BM_ExportDxf/1000000/real_time")
    growth = b.get("peak_growth_mb") if b else None
    detail = "" if growth is None else "%.1f MB for a file of %.0f MB" % (growth, b.get("file_bytes", 0) / 1e6)
    rep.add(group, "N=1000000 peak memory growth of QdExportDxf (MB)", growth, "<=", 16.0, detail)


def text_targets(rep, texts):
    group = "Texts in the PDF and PNG writers (2000 texts at 2000 heights / at one height; memory over 50 exports)"
    for name, label in [("BM_TextsPdf", "PDF"), ("BM_TextsPng", "PNG")]:
        a = ns_per_call(get(texts, "%s/1/real_time" % name))
        b = ns_per_call(get(texts, "%s/0/real_time" % name))
        add_time_ratio(rep, group, "%s, 2000 heights / one height" % label, a, b, "<=", 3.0,
                       "%.0f ns vs %.0f ns per text")
    b = get(texts, "BM_TextsMemory/iterations:1/real_time")
    growth = b["rss_growth"] / 1e6 if b else None
    detail = "" if b is None else "%.1f MB after the first, %.1f MB after the last" % (
        b["rss_after_first"] / 1e6, b["rss_after_last"] / 1e6)
    # Flat: what the first export loads (the fonts, cairo's caches) is kept, nothing more.
    rep.add(group, "resident memory growth from the 1st to the 50th export (MB)", growth, "<=", 8.0, detail)


def compare_targets(rep, path):
    group = "Against ezdxf (same work, each side in its own process)"
    data = None
    if os.path.exists(path):
        with open(path) as f:
            data = json.load(f)
    sizes = data["sizes"] if data else [10000, 100000, 1000000]
    by_n = {r["n"]: r for r in data["results"]} if data else {}
    for n in sizes:
        r = by_n.get(n)
        for key, label, op, limit in COMPARE_TARGETS:
            value = r["ratios"][key] if r else None
            detail = ""
            if r:
                ours, theirs = r["radevad"], r["ezdxf"]
                if key == "memory":
                    detail = "%.1f MiB vs %.1f MiB" % (ours["maxrss_kb"] / 1024.0, theirs["maxrss_kb"] / 1024.0)
                else:
                    phase = {"create_edit": ("create_s", "edit_s"), "save": ("save_s",), "read": ("read_s",)}[key]
                    a = sum(theirs[p] for p in phase) * 1e6 / n
                    b = sum(ours[p] for p in phase) * 1e6 / n
                    detail = "%.3f vs %.3f us per entity" % (a, b)
            rep.add(group, "N=%-7d %s" % (n, label), value, op, limit, detail)
        # Creating against its floor: as many records made one by one with new, their pointers
        # pushed into a vector and their IDs into a hash map, in the same process.
        value = detail = None
        if r and r["radevad"].get("floor_create_s"):
            ours = r["radevad"]
            value = ours["create_s"] / ours["floor_create_s"]
            detail = "%.3f vs %.3f us per entity" % (ours["create_s"] * 1e6 / n, ours["floor_create_s"] * 1e6 / n)
        rep.add(group, "N=%-7d create / floor of new + vector + hash map" % n, value, "<=", 3.0, detail or "")


def load_json(path):
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def dxf_import_floor_targets(rep, imp):
    group = ("DXF import (QdImportDxf of the mixed drawing as QdExportDxf writes it / floor: the same file read "
             "through a 64 KiB buffer and split into lines; and its cost per entity across the sizes)")
    sizes = [10000, 100000, 1000000]
    per_entity = {}
    for n in sizes:
        b = get(imp, "BM_ImportDxf/%d/real_time" % n)
        floor = get(imp, "BM_DxfReadFloor/%d/real_time" % n)
        a, f = ns_per_call(b), ns_per_call(floor)
        if a is not None:
            per_entity[n] = a / n
        if n == sizes[0]:
            continue
        detail = "" if a is None or f is None else "%.1f ms vs floor %.1f ms, %.0f MB" % (
            a / 1e6, f / 1e6, b.get("file_bytes", 0) / 1e6)
        rep.add(group, "N=%-7d QdImportDxf / floor" % n, ratio_of(a, f), "<=", 5.0, detail)
    value = detail = None
    if len(per_entity) == len(sizes):
        value = max(per_entity.values()) / min(per_entity.values())
        detail = ", ".join("%.0f ns" % per_entity[n] for n in sizes) + " per entity at N = 10^4, 10^5, 10^6"
    rep.add(group, "cost per entity, highest / lowest of N = 10^4 to 10^6", value, "<=", 1.3, detail or "")


def dxf_import_targets(rep, path):
    group = "DXF import against ezdxf.readfile of the same file (each in its own process)"
    by_n = {r["entities"]: r for r in (load_json(path) or [])}
    for n in [100000, 1000000]:
        r = by_n.get(n)
        detail = "" if not r else "%.3f s vs %.3f s" % (r["library_s"], r["ezdxf_s"])
        rep.add(group, "N=%-7d ezdxf time / library time" % n, r["time_ratio"] if r else None, ">=", 30.0, detail)
        detail = "" if not r else "%.1f MiB vs %.1f MiB" % (r["library_kib"] / 1024.0, r["ezdxf_kib"] / 1024.0)
        rep.add(group, "N=%-7d peak memory: library / ezdxf" % n, r["memory_ratio"] if r else None, "<=", 0.25,
                detail)


def polyline_targets(rep, path):
    group = "Polylines against ezdxf (10^5 LWPOLYLINEs of 10 vertices, each side in its own process)"
    by_n = {r["n"]: r for r in (load_json(path) or [])}
    r = by_n.get(100000)
    ours, theirs = (r["radevad"], r["ezdxf"]) if r else (None, None)
    detail = "" if not r else "%.3f s vs %.3f s" % (theirs["create_s"] + theirs["save_s"],
                                                   ours["create_s"] + ours["save_s"])
    rep.add(group, "create and write as DXF: ezdxf time / library time", r["write_ratio"] if r else None, ">=", 30.0,
            detail)
    detail = "" if not r else "%.3f s vs %.3f s" % (theirs["read_s"], ours["read_s"])
    rep.add(group, "read the DXF back: ezdxf.readfile time / QdImportDxf time", r["read_ratio"] if r else None, ">=",
            30.0, detail)
    detail = "" if not r else "%.1f bytes created, %.1f read back" % (ours["bytes_per_vertex"],
                                                                   ours["bytes_per_vertex_read"])
    rep.add(group, "bytes per vertex with constant widths", max(ours["bytes_per_vertex"], ours["bytes_per_vertex_read"])
            if r else None, "<=", 24.0, detail)


def python_targets(rep, path):
    group = "Python: N lines, circles and texts created and saved as DXF, against ezdxf (python_work.py)"
    r = load_json(path)
    n = r["n"] if r else 100000
    detail = "" if not r else "%.3f s vs %.3f s" % (r["ezdxf_s"], r["radevad_one_by_one_s"])
    rep.add(group, "N=%-7d one call at a time: ezdxf / radevad" % n, r["one_by_one_x"] if r else None, ">=", 10.0,
            detail)
    detail = "" if not r else "%.3f s vs %.3f s" % (r["ezdxf_s"], r["radevad_batch_s"])
    rep.add(group, "N=%-7d batch calls: ezdxf / radevad" % n, r["batch_x"] if r else None, ">=", 50.0, detail)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("folder")
    ap.add_argument("--json", help="write the table of targets here")
    ap.add_argument("--markdown", help="write the table of targets here as Markdown (for docs/performance.md)")
    args = ap.parse_args()
    lookup = load_benchmarks(os.path.join(args.folder, "bench_lookup.json"))
    ops = load_benchmarks(os.path.join(args.folder, "bench_ops.json"))
    files = load_benchmarks(os.path.join(args.folder, "bench_files.json"))
    mem = load_benchmarks(os.path.join(args.folder, "bench_memory.json"))
    loaded = load_benchmarks(os.path.join(args.folder, "bench_loaded.json"))
    texts = load_benchmarks(os.path.join(args.folder, "bench_texts.json"))
    dxf_import = load_benchmarks(os.path.join(args.folder, "bench_dxf_import.json"))
    growth = load_benchmarks(os.path.join(args.folder, "bench_growth.json"))
    rep = Report()
    lookup_targets(rep, lookup)
    ops_targets(rep, ops)
    compare_targets(rep, os.path.join(args.folder, "compare.json"))
    memory_targets(rep, mem)
    file_targets(rep, files)
    loaded_targets(rep, loaded)
    growth_targets(rep, growth)
    dxf_targets(rep, files)
    text_targets(rep, texts)
    dxf_import_floor_targets(rep, dxf_import)
    dxf_import_targets(rep, os.path.join(args.folder, "dxf_import.json"))
    polyline_targets(rep, os.path.join(args.folder, "polylines.json"))
    python_targets(rep, os.path.join(args.folder, "python.json"))
    rep.print()
    if args.json:
        with open(args.json, "w") as f:
            json.dump(rep.rows, f, indent=1)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(rep.markdown())
    return 0 if rep.all_met() else 1


if __name__ == "__main__":
    sys.exit(main())
