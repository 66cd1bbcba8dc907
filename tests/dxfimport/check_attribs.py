"""Reads a DXF file with ezdxf and compares its block attributes with what was drawn.

Usage: check_attribs.py FILE.dxf EXPECT.json

EXPECT.json: {"blocks": {NAME: [ATTDEF, ...]}, "inserts": [[ATTRIB, ...], ...]}, the inserts in
the order of the model space. An ATTDEF is {"tag", "prompt", "default", "x", "y", "height",
"angle", "flags", "halign", "valign"}, an ATTRIB {"tag", "value", "x", "y", "height", "angle",
"flags", "halign", "valign"}; (x, y) is the alignment point (the insertion point when both
alignments are 0). The file must pass ezdxf's audit with no error and no fix. Prints OK and exits
0 when everything holds, prints each difference and exits 1 otherwise.
"""
import json
import sys

import ezdxf

problems = []


def fail(msg):
    problems.append(msg)
    print(msg)


def point(e):
    if e.dxf.halign or e.dxf.valign:
        return e.dxf.align_point
    return e.dxf.insert


def compare(where, e, want, value_key, value):
    have = {
        "tag": e.dxf.tag,
        value_key: value,
        "height": e.dxf.height,
        "angle": e.dxf.rotation,
        "flags": e.dxf.flags,
        "halign": e.dxf.halign,
        "valign": e.dxf.valign,
    }
    p = point(e)
    have["x"], have["y"] = p[0], p[1]
    for key, w in want.items():
        if key == "prompt":
            continue  # an ATTDEF's, compared by the caller
        h = have.get(key)
        if isinstance(w, float) or isinstance(h, float):
            if h is None or abs(float(h) - float(w)) > 1e-6:
                fail("%s: %s is %r, expected %r" % (where, key, h, w))
        elif h != w:
            fail("%s: %s is %r, expected %r" % (where, key, h, w))


def main():
    doc = ezdxf.readfile(sys.argv[1])
    with open(sys.argv[2], encoding="utf-8") as f:
        exp = json.load(f)
    auditor = doc.audit()
    for err in auditor.errors:
        fail("audit error %s: %s" % (err.code, err.message))
    for fix in auditor.fixes:
        fail("audit fix %s: %s" % (fix.code, fix.message))
    for name, defs in exp["blocks"].items():
        block = doc.blocks.get(name)
        if block is None:
            fail("no block %r" % name)
            continue
        have = [e for e in block if e.dxftype() == "ATTDEF"]
        if len(have) != len(defs):
            fail("block %r: %d ATTDEFs, expected %d" % (name, len(have), len(defs)))
        for i, (e, want) in enumerate(zip(have, defs)):
            compare("%s ATTDEF %d" % (name, i), e, want, "default", e.dxf.text)
            if e.dxf.prompt != want["prompt"]:
                fail("%s ATTDEF %d: prompt %r, expected %r" % (name, i, e.dxf.prompt, want["prompt"]))
    inserts = [e for e in doc.modelspace() if e.dxftype() == "INSERT"]
    if len(inserts) != len(exp["inserts"]):
        fail("%d INSERTs, expected %d" % (len(inserts), len(exp["inserts"])))
    for i, (ins, attribs) in enumerate(zip(inserts, exp["inserts"])):
        have = list(ins.attribs)
        if len(have) != len(attribs):
            fail("INSERT %d: %d ATTRIBs, expected %d" % (i, len(have), len(attribs)))
        for k, (e, want) in enumerate(zip(have, attribs)):
            compare("INSERT %d ATTRIB %d" % (i, k), e, want, "value", e.dxf.text)
            if e.is_invisible != bool(want["flags"] & 1):
                fail("INSERT %d ATTRIB %d: invisible is %r" % (i, k, e.is_invisible))
    if problems:
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
