#!/usr/bin/python3
"""Reads a DXF file with ezdxf and checks it against expectations (a JSON file, texts in UTF-8).

Usage: check_dxf.py FILE.dxf EXPECT.json

Every file must pass ezdxf's audit with no error and no fix. Prints one line per problem found and exits 1 when there is any, 0 when every check holds, 2 when
the file or ezdxf cannot be read at all. Run it with Debian's interpreter (/usr/bin/python3),
which has python3-ezdxf.

The expectations (every key optional):
  version     the DXF version, e.g. "AC1021"
  encoding    the code page ezdxf takes from $DWGCODEPAGE, e.g. "gbk" (the texts of R2000 files)
  file_encoding  the encoding every byte of the file decodes in, strictly, e.g. "utf-8"
  header      {"$NAME": value}: header variables
  layers      {name: {"off": bool, "frozen": bool, "locked": bool, "color": int,
                      "linetype": str, "lineweight": int, "plot": bool, "rgb": [r, g, b] or null,
                      "xdata": {appid: [[code, value], ...] or null for none}}}
  layer_names the exact list of layer names (in table order, without ezdxf's own additions)
  linetypes   {name: {"length": float, "elements": [float, ...]}}: the pattern's total length
              (group 40) and its elements (groups 49: dash > 0, dot 0, gap < 0)
  styles      {name: {"font": str, "bigfont": str, "width": float, "height": float}}
  layouts     {"*Model_Space" or a block name: {"TYPE": count, ...}}: exact entity counts
  blocks      {block name: {"base_point": [x, y]}}
  entities    [{"layout": name, "type": "TEXT", "index": k, "attrs": {dxf name or .attr: value},
                "xdata": {appid: [[code, value], ...] or null}}]: the k-th entity of that type
              in that layout (in file order); numbers compare within 1e-9 (relative), lists item
              by item
  texts       {layout name: [text, ...]}: the TEXT entities' texts in file order
  plain_texts {layout name: [text, ...]}: the TEXT and MTEXT entities' texts in file order as
              ezdxf reads them for drawing (plain_text(): carets and MTEXT codes decoded)
  invisible   {layout name: ["TYPE", ...]}: the types of the entities with group 60 = 1, in order
  images      [{"layout": name, "index": k, "file": str, "size": [w, h], "beside": bool}]: IMAGE,
              its IMAGEDEF (in ACAD_IMAGE_DICT, file name and size) and its IMAGEDEF_REACTOR are
              checked; with "beside", that the file name resolves from the DXF's folder to a PNG
              file of that size
In "attrs", ".points" of an LWPOLYLINE reads its vertices as [x, y, start width, end width,
bulge] (get_points("xyseb")), and ".knots", ".weights", ".control_points", ".fit_points" of a
SPLINE read those lists.
"""
import json
import os
import struct
import sys


def close(a, b):
    if isinstance(b, bool) or isinstance(a, bool):
        return bool(a) == bool(b)
    if isinstance(b, (int, float)) and isinstance(a, (int, float)):
        return abs(a - b) <= 1e-9 * max(1.0, abs(a), abs(b))
    if isinstance(b, (list, tuple)):
        a = list(a)
        # ezdxf's vectors have three components; expectations may give two
        if len(a) == 3 and len(b) == 2:
            a = a[:2]
        return len(a) == len(b) and all(close(x, y) for x, y in zip(a, b))
    return a == b


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    try:
        import ezdxf
        doc = ezdxf.readfile(sys.argv[1])
        with open(sys.argv[2], encoding="utf-8") as f:
            exp = json.load(f)
    except Exception as e:  # any failure to read is a failure of the check
        print("cannot read: %r" % (e,))
        return 2

    problems = []

    def fail(msg):
        problems.append(msg)

    def check_xdata(where, entity, expected):
        # expected: {appid: [[code, value], ...]}, or {appid: None} for "has none of appid"
        for appid, tags in expected.items():
            if tags is None:
                if entity.has_xdata(appid):
                    fail("%s: xdata %s present, expected none" % (where, appid))
                continue
            try:
                have = [[t.code, t.value] for t in entity.get_xdata(appid)]
            except Exception:
                have = None
            if have is None or not close([c for c, _ in have], [c for c, _ in tags]) or \
                    not all(close(a[1], b[1]) for a, b in zip(have, tags)):
                fail("%s: xdata %s is %r, expected %r" % (where, appid, have, tags))

    # A file we write needs nothing from the audit: no error, and nothing it had to fix.
    auditor = doc.audit()
    for err in auditor.errors:
        fail("audit error %s: %s" % (err.code, err.message))
    for fix in auditor.fixes:
        fail("audit fix %s: %s" % (fix.code, fix.message))

    for name, value in exp.get("header", {}).items():
        have = doc.header.get(name)
        if have is None or not close(have, value):
            fail("header %s is %r, expected %r" % (name, have, value))

    if "version" in exp and doc.dxfversion != exp["version"]:
        fail("version %r, expected %r" % (doc.dxfversion, exp["version"]))
    if "encoding" in exp and doc.encoding != exp["encoding"]:
        fail("encoding %r, expected %r" % (doc.encoding, exp["encoding"]))
    if "file_encoding" in exp:
        try:
            with open(sys.argv[1], "rb") as f:
                f.read().decode(exp["file_encoding"])
        except UnicodeDecodeError as e:
            fail("the file is not %s: %s" % (exp["file_encoding"], e))

    for name, want in exp.get("layers", {}).items():
        if name not in doc.layers:
            fail("layer %r missing" % name)
            continue
        layer = doc.layers.get(name)
        have = {"off": layer.is_off(), "frozen": layer.is_frozen(), "locked": layer.is_locked(),
                "color": layer.color, "linetype": layer.dxf.linetype, "lineweight": layer.dxf.lineweight,
                "plot": bool(layer.dxf.plot), "rgb": list(layer.rgb) if layer.rgb else None}
        for key, value in want.items():
            if key == "xdata":
                check_xdata("layer %r" % name, layer, value)
            elif not close(have[key], value):
                fail("layer %r: %s is %r, expected %r" % (name, key, have[key], value))
    if "layer_names" in exp:
        names = [l.dxf.name for l in doc.layers if l.dxf.name != "Defpoints"]
        if names != exp["layer_names"]:
            fail("layer names %r, expected %r" % (names, exp["layer_names"]))

    for name, want in exp.get("linetypes", {}).items():
        if name not in doc.linetypes:
            fail("linetype %r missing" % name)
            continue
        tags = doc.linetypes.get(name).pattern_tags.tags
        have = {"length": next((t.value for t in tags if t.code == 40), None),
                "elements": [t.value for t in tags if t.code == 49]}
        for key, value in want.items():
            same_size = not isinstance(value, list) or len(have[key]) == len(value)
            if have[key] is None or not same_size or not close(have[key], value):
                fail("linetype %r: %s is %r, expected %r" % (name, key, have[key], value))

    for name, want in exp.get("styles", {}).items():
        if name not in doc.styles:
            fail("style %r missing" % name)
            continue
        style = doc.styles.get(name)
        for key, value in want.items():
            have = style.dxf.get(key)
            if not close(have, value):
                fail("style %r: %s is %r, expected %r" % (name, key, have, value))

    def layout(name):
        if name == "*Model_Space":
            return doc.modelspace()
        return doc.blocks.get(name)

    for name, want in exp.get("layouts", {}).items():
        lay = layout(name)
        if lay is None:
            fail("layout or block %r missing" % name)
            continue
        have = {}
        for e in lay:
            have[e.dxftype()] = have.get(e.dxftype(), 0) + 1
        if have != want:
            fail("%r holds %r, expected %r" % (name, have, want))

    for name, want in exp.get("blocks", {}).items():
        blk = doc.blocks.get(name)
        if blk is None:
            fail("block %r missing" % name)
            continue
        if "base_point" in want and not close(blk.block.dxf.base_point, want["base_point"]):
            fail("block %r base point %r, expected %r" % (name, blk.block.dxf.base_point, want["base_point"]))

    def nth(lay_name, kind, index):
        lay = layout(lay_name)
        if lay is None:
            return None
        found = [e for e in lay if e.dxftype() == kind]
        return found[index] if index < len(found) else None

    for check in exp.get("entities", []):
        where = "%s %s #%d" % (check["layout"], check["type"], check["index"])
        e = nth(check["layout"], check["type"], check["index"])
        if e is None:
            fail(where + " missing")
            continue
        for key, value in check.get("attrs", {}).items():
            # ".name" reads an attribute of the entity object (e.g. ".vertices" of a LEADER)
            # a group the file leaves out reads as its DXF default, as in every reader
            if key == ".points" and e.dxftype() == "LWPOLYLINE":
                have = [list(p) for p in e.get_points("xyseb")]
            elif key.startswith("."):
                have = getattr(e, key[1:], None)
                if have is not None and not isinstance(have, (int, float, str, bool)):
                    have = [list(x) if hasattr(x, "__iter__") else x for x in have]
            else:
                have = e.dxf.get(key)
            if have is None and not key.startswith("."):
                try:
                    have = getattr(e.dxf, key)
                except Exception:
                    have = None
            if not close(have, value):
                fail("%s: %s is %r, expected %r" % (where, key, have, value))
        check_xdata(where, e, check.get("xdata", {}))

    def short(text):
        return repr(text) if len(text) <= 60 else "%r... (%d characters)" % (text[:60], len(text))

    def compare_texts(what, name, have, want):
        if have is None:
            fail("%s of %r: no such layout" % (what, name))
        elif len(have) != len(want):
            fail("%s of %r: %d, expected %d: %s" % (what, name, len(have), len(want), ", ".join(map(short, have))))
        else:
            for i, (a, b) in enumerate(zip(have, want)):
                if a != b:
                    at = next((k for k in range(min(len(a), len(b))) if a[k] != b[k]), min(len(a), len(b)))
                    fail("%s of %r #%d: %s, expected %s (they differ from character %d on: %s against %s)" %
                         (what, name, i, short(a), short(b), at, short(a[at:at + 20]), short(b[at:at + 20])))

    for name, want in exp.get("texts", {}).items():
        lay = layout(name)
        compare_texts("texts", name, [e.dxf.text for e in lay if e.dxftype() == "TEXT"] if lay is not None else None,
                      want)

    for name, want in exp.get("plain_texts", {}).items():
        lay = layout(name)
        compare_texts("plain texts", name,
                      [e.plain_text() for e in lay if e.dxftype() in ("TEXT", "MTEXT")] if lay is not None else None,
                      want)

    for name, want in exp.get("invisible", {}).items():
        lay = layout(name)
        have = [e.dxftype() for e in lay if e.dxf.get("invisible", 0) == 1] if lay is not None else None
        if have != want:
            fail("hidden entities of %r: %r, expected %r" % (name, have, want))

    image_dict = doc.rootdict.get("ACAD_IMAGE_DICT") if exp.get("images") else None
    for check in exp.get("images", []):
        where = "%s IMAGE #%d" % (check["layout"], check["index"])
        img = nth(check["layout"], "IMAGE", check["index"])
        if img is None:
            fail(where + " missing")
            continue
        definition = doc.entitydb.get(img.dxf.get("image_def_handle"))
        if definition is None or definition.dxftype() != "IMAGEDEF":
            fail(where + ": no IMAGEDEF")
            continue
        if definition.dxf.filename != check["file"]:
            fail("%s: file %r, expected %r" % (where, definition.dxf.filename, check["file"]))
        if not close(definition.dxf.image_size, check["size"]) or not close(img.dxf.image_size, check["size"]):
            fail("%s: size %r / %r, expected %r" % (where, definition.dxf.image_size, img.dxf.image_size,
                                                    check["size"]))
        if check.get("beside"):
            picture = os.path.join(os.path.dirname(os.path.abspath(sys.argv[1])), definition.dxf.filename)
            try:
                with open(picture, "rb") as f:
                    head = f.read(24)
                png_size = list(struct.unpack(">II", head[16:24])) if head[:8] == b"\x89PNG\r\n\x1a\n" else None
            except OSError as e:
                png_size = repr(e)
            if png_size != list(check["size"]):
                fail("%s: %r from the DXF's folder is %r, expected a PNG of %r" % (where, definition.dxf.filename,
                                                                                    png_size, check["size"]))
        if image_dict is None or definition not in [v for _, v in image_dict.items()]:
            fail(where + ": its IMAGEDEF is not in ACAD_IMAGE_DICT")
        reactor = doc.entitydb.get(img.dxf.get("image_def_reactor_handle"))
        if reactor is None or reactor.dxftype() != "IMAGEDEF_REACTOR" or \
                reactor.dxf.get("image_handle") != img.dxf.handle:
            fail(where + ": no IMAGEDEF_REACTOR pointing back to it")
        elif reactor.dxf.handle not in definition.get_reactors():
            fail(where + ": its IMAGEDEF does not list its reactor")

    for p in problems:
        print(p)
    if not problems:
        print("OK")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
