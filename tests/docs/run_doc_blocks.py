#!/usr/bin/python3
"""Compiles and runs every ```cpp block of Markdown files, so that no example of the documentation
rots.

A block that contains `int main` is compiled as it is. Any other block is the body of main():
it follows `#include <radevad/radevad.h>` and `#include <radevad/export/qdexport.h>` (an #include
line of the block itself goes to the top of the program). Every block runs in an empty temporary
folder and must exit with 0.

The blocks without a main of one file are compiled together, each into a function of its own, in
one program that runs one block per process (so one compiler run serves them all); when that
program does not compile, each of them is compiled alone to tell which fails. #line directives
make the compiler's messages name the Markdown file and its lines.

Usage: run_doc_blocks.py --config FILE [--expect-broken] MARKDOWN...
The configuration (written by tests/docs/CMakeLists.txt) has one setting a line:
  cxx=<compiler>  flag=<compiler or linker flag>  lib=<library file>
With --expect-broken the exit status is 0 and the last line lists the broken blocks (the
driver's own test).
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

FENCE_OPEN = re.compile(r"^(\s*)```cpp\s*$")
FENCE_CLOSE = re.compile(r"^\s*```\s*$")
HAS_MAIN = re.compile(r"\bint\s+main\s*\(")
PREAMBLE = ["#include <radevad/radevad.h>", "#include <radevad/export/qdexport.h>"]
RUN_TIMEOUT = 120


class Block:
    def __init__(self, path, line, lines):
        self.path = path          # the Markdown file
        self.line = line          # line number of the block's first code line
        self.lines = lines        # the code, fence indentation removed
        self.has_main = any(HAS_MAIN.search(l) for l in lines)

    def where(self):
        first = next((l.strip() for l in self.lines if l.strip()), "")
        return "%s:%d (`%s`)" % (self.path, self.line, first)

    def short(self):
        return "%s:%d" % (os.path.basename(self.path), self.line)


def read_blocks(path):
    blocks = []
    with open(path, encoding="utf-8") as f:
        text = f.read().split("\n")
    i = 0
    while i < len(text):
        m = FENCE_OPEN.match(text[i])
        if not m:
            i += 1
            continue
        indent = len(m.group(1))
        start = i + 1
        j = start
        while j < len(text) and not FENCE_CLOSE.match(text[j]):
            j += 1
        if j == len(text):
            raise SystemExit("%s:%d: a ```cpp block that is never closed" % (path, i + 1))
        code = [l[indent:] if l[:indent].strip() == "" else l for l in text[start:j]]
        blocks.append(Block(path, start + 1, code))
        i = j + 1
    return blocks


def line_directive(n, path):
    return '#line %d "%s"' % (n, path.replace("\\", "\\\\").replace('"', '\\"'))


def whole_program(block):
    return "\n".join([line_directive(block.line, block.path)] + block.lines) + "\n"


def body_program(blocks):
    """One program with a function per block; main(argc, argv) runs the block argv[1] names."""
    includes, bodies = [], []
    for k, b in enumerate(blocks):
        code = []
        for n, l in enumerate(b.lines):
            if l.lstrip().startswith("#include"):
                includes.append(line_directive(b.line + n, b.path))
                includes.append(l.strip())
                code.append("")  # keeps the line numbers
            else:
                code.append(l)
        bodies.append("static int radevad_doc_block_%d()\n{\n%s\n%s\nreturn 0;\n}\n"
                      % (k, line_directive(b.line, b.path), "\n".join(code)))
    dispatch = "\n".join("    case %d: return radevad_doc_block_%d();" % (k, k) for k in range(len(blocks)))
    return "\n".join(PREAMBLE + ["#include <cstdlib>"] + includes + [""] + bodies + [
        '#line 1 "doc-block-driver"',
        "int main(int argc, char** argv)",
        "{",
        "    switch (argc > 1 ? std::atoi(argv[1]) : -1) {",
        dispatch,
        "    default: return 99;",
        "    }",
        "}",
    ]) + "\n"


class Config:
    def __init__(self, path):
        self.cxx, self.flags, self.libs = None, [], []
        with open(path, encoding="utf-8") as f:
            for raw in f:
                line = raw.rstrip("\n")
                if not line or line.startswith("#"):
                    continue
                key, _, value = line.partition("=")
                if key == "cxx":
                    self.cxx = value
                elif key == "flag" and value:
                    self.flags.append(value)
                elif key == "lib" and value:
                    self.libs.append(value)
        if not self.cxx:
            raise SystemExit("%s: no compiler (cxx=)" % path)

    def command(self, source, exe):
        rpaths = sorted({os.path.dirname(os.path.abspath(l)) for l in self.libs})
        return ([self.cxx, "-std=c++17"] + self.flags + [source, "-o", exe] + self.libs +
                ["-Wl,-rpath," + d for d in rpaths])


def compile_source(cfg, work, name, text):
    src = os.path.join(work, name + ".cpp")
    exe = os.path.join(work, name)
    with open(src, "w", encoding="utf-8") as f:
        f.write(text)
    r = subprocess.run(cfg.command(src, exe), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       universal_newlines=True)
    return (exe if r.returncode == 0 else None), r.stdout


def run_in_empty_folder(argv):
    folder = tempfile.mkdtemp(prefix="radevad-doc-run-")
    try:
        r = subprocess.run(argv, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           universal_newlines=True, errors="replace", timeout=RUN_TIMEOUT)
        return r.returncode, r.stdout
    except subprocess.TimeoutExpired:
        return "timeout", ""
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def describe_exit(code):
    if code == "timeout":
        return "did not end within %d s" % RUN_TIMEOUT
    if code < 0:
        return "was killed by signal %d" % -code
    return "exited with %d" % code


def check_file(cfg, work, path, broken):
    blocks = read_blocks(path)
    stem = re.sub(r"\W", "_", os.path.basename(path))

    def report(b, what, output):
        broken.append(b)
        print("FAIL %s %s" % (b.where(), what))
        if output.strip():
            print("    " + output.strip().replace("\n", "\n    "))

    def run(b, argv):
        code, out = run_in_empty_folder(argv)
        if code != 0:
            report(b, "compiles but " + describe_exit(code), out)
        else:
            print("ok   %s" % b.where())

    for k, b in enumerate(x for x in blocks if x.has_main):
        exe, out = compile_source(cfg, work, "%s_main_%d" % (stem, k), whole_program(b))
        if exe:
            run(b, [exe])
        else:
            report(b, "does not compile", out)

    bodies = [b for b in blocks if not b.has_main]
    if bodies:
        exe, out = compile_source(cfg, work, stem + "_bodies", body_program(bodies))
        if exe:
            for k, b in enumerate(bodies):
                run(b, [exe, str(k)])
        else:
            # Which of them fails: each alone, with the others left out.
            for k, b in enumerate(bodies):
                one, out = compile_source(cfg, work, "%s_body_%d" % (stem, k), body_program([b]))
                if one:
                    run(b, [one, "0"])
                else:
                    report(b, "does not compile", out)
    return len(blocks)


def main(argv):
    args = argv[1:]
    expect_broken = "--expect-broken" in args
    args = [a for a in args if a != "--expect-broken"]
    if len(args) < 3 or args[0] != "--config":
        print(__doc__)
        return 2
    cfg = Config(args[1])
    work = tempfile.mkdtemp(prefix="radevad-doc-build-")
    broken = []
    try:
        total = 0
        for path in args[2:]:
            n = check_file(cfg, work, path, broken)
            if n == 0 and not expect_broken:
                print("FAIL %s has no ```cpp block" % path)
                return 1
            total += n
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if expect_broken:
        print("broken blocks: " + " ".join(b.short() for b in broken))
        return 0
    if broken:
        print("%d of %d blocks failed" % (len(broken), total))
        return 1
    print("all %d blocks compiled and ran" % total)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
