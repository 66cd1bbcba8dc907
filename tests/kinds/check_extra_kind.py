"""Adds one kind to the kind table alone and expects the tree not to build, at exactly the
places docs/adding-a-kind.md lists.

The tree is configured afresh in WORK (for its compile commands), then every C++ source file of
it is compiled syntax-only with tests/kinds/extra_kind.h ahead of it: that header appends a row
to QD_KIND_TABLE and declares the row's class, whole as a class, and nothing else. The check
passes when
- the build fails;
- each place of the document's list "The places the compiler names" is named by an error: an
  error whose diagnostic (its message, the function or instantiation it is in, its notes) holds
  both the place's file and its symbol;
- every error is at one of those places (a place the compiler names that the document leaves
  out fails the check too).

Usage: check_extra_kind.py --source SRC --work WORK --doc DOC [--cmake CMAKE] [--jobs N]
                           [-D NAME=VALUE ...]   (passed to the configure step)
"""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import shutil
import subprocess
import sys

ERROR = re.compile(r"^(?P<file>[^\s:][^:]*):\d+:\d+: (?:fatal )?error: (?P<msg>.*)$")
PLACE = re.compile(r"^\s*\d+\.\s+`(?P<file>[^`]+)`\s+`(?P<symbol>[^`]+)`")
PLACES_HEADING = "## The places the compiler names"


def places_of(doc):
    """The (file, symbol) pairs of the document's list of the places the compiler names."""
    places, inside = [], False
    with open(doc, encoding="utf-8") as f:
        for line in f:
            if line.startswith("## "):
                inside = line.strip() == PLACES_HEADING
            elif inside:
                m = PLACE.match(line)
                if m:
                    places.append((m.group("file"), m.group("symbol")))
    return places


def configure(args):
    shutil.rmtree(args.work, ignore_errors=True)
    cmd = [args.cmake, "-S", args.source, "-B", args.work, "-G", "Unix Makefiles",
           "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"] + ["-D" + d for d in args.define]
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if r.returncode != 0:
        sys.exit("configure failed:\n" + r.stdout)
    with open(os.path.join(args.work, "compile_commands.json"), encoding="utf-8") as f:
        return json.load(f)


def syntax_command(entry, extra_header):
    """The entry's compile command, syntax-only, with the extra kind's header ahead."""
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    out, skip = [], False
    for w in words:
        if skip:
            skip = False
        elif w in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif w not in ("-c", "-MD", "-MMD"):
            out.append(w)
    return out + ["-fsyntax-only", "-fno-diagnostics-show-caret", "-fdiagnostics-color=never",
                  "-include", extra_header]


def compile_all(entries, extra_header, jobs, source):
    env = dict(os.environ, LC_ALL="C")
    cpp = [e for e in entries
           if e["file"].endswith((".cpp", ".cc", ".cxx"))
           and os.path.realpath(e["file"]).startswith(os.path.realpath(source) + os.sep)]

    def run(entry):
        r = subprocess.run(syntax_command(entry, extra_header), cwd=entry["directory"], env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        return entry["file"], r.returncode, r.stdout

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        return list(pool.map(run, cpp))


def diagnostics(output):
    """The primary errors of one compiler run, each as (message, the lines of its diagnostic):
    the lines since the previous error (the function or instantiation it is in) and up to the
    next one (its notes). An error inside a note on a failed template substitution belongs to
    the error before it."""
    lines = output.splitlines()
    starts, in_substitution = [], False
    for i, line in enumerate(lines):
        if "substitution failed:" in line:
            in_substitution = True
        elif "required from here" in line or re.match(r"^[^\s:][^:]*: In ", line):
            in_substitution = False
        m = ERROR.match(line)
        if m and not in_substitution:
            starts.append((i, m.group("msg")))
    found = []
    for k, (i, msg) in enumerate(starts):
        begin = starts[k - 1][0] + 1 if k else 0
        end = starts[k + 1][0] if k + 1 < len(starts) else len(lines)
        found.append((msg, lines[begin:end]))
    return found


def names(block, source, place):
    path = os.path.join(os.path.realpath(source), place[0])
    text = "\n".join(block)
    return (path in text or place[0] in text) and place[1] in text


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--source", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--doc", required=True)
    p.add_argument("--cmake", default="cmake")
    p.add_argument("--jobs", type=int, default=4)
    p.add_argument("-D", dest="define", action="append", default=[])
    args = p.parse_args()

    places = places_of(args.doc)
    if not places:
        sys.exit("%s lists no place under %r" % (args.doc, PLACES_HEADING))
    extra_header = os.path.join(args.source, "tests", "kinds", "extra_kind.h")
    results = compile_all(configure(args), extra_header, args.jobs, args.source)

    failed = [r for r in results if r[1] != 0]
    named = {place: [] for place in places}
    stray = []
    for path, _, output in failed:
        for msg, block in diagnostics(output):
            hits = [place for place in places if names(block, args.source, place)]
            for place in hits:
                named[place].append(os.path.relpath(path, args.source))
            if not hits:
                stray.append("%s: %s" % (os.path.relpath(path, args.source), msg))

    print("%d source files compiled with one kind added to the table alone, %d failed"
          % (len(results), len(failed)))
    ok = bool(failed)
    if not failed:
        print("the build did not fail")
    for place in places:
        where = sorted(set(named[place]))
        print("%s %s %s: %s" % ("named  " if where else "MISSING", place[0], place[1],
                                ", ".join(where) if where else "no error names it"))
        ok = ok and bool(where)
    for s in stray:
        print("error at no listed place: " + s)
    if stray:
        ok = False
        for path, _, output in failed:
            print("---- %s\n%s" % (os.path.relpath(path, args.source), output))
    print("extra kind: %s" % ("the compiler names every place" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
