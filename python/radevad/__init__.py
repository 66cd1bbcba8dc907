"""RADEVAD: draw and edit 2-D CAD drawings from Python.

A :class:`Drawing` owns a host drawing database. Its methods draw lines, circles and arcs,
texts, point entities, leaders, pictures and block references, edit them by the integer ID each
call returns, and write the drawing as a drawing file (``.3xqdg``), DXF, SVG, PDF or PNG::

    import radevad
    with radevad.Drawing() as d:
        a = d.line(0, 0, 100, 0, color=1)
        d.text(0, 5, "配电箱", 3.5)
        d.move_to(a, 10, 10)
        d.save("panel.3xqdg")
        d.export("panel.pdf")

Units are millimetres, widths tenths of a millimetre, angles degrees counter-clockwise, colours
the CAD palette (1 red, 2 yellow, 3 green, 4 cyan, 5 blue, 6 magenta, 7 black on white, 8 to
255), ``rgb(r, g, b)`` a true colour; -1 for colour or width means "no value given". Strings are
``str``; the drawing stores them as GBK, and a character GBK lacks is refused with
:class:`BadInputError`. A failing call raises :class:`Error` (or a subclass) with the library's
reason; nothing fails silently.

``d.entity(id)`` reads an entity back (kind, layer, points, text, ...). Each Drawing has its own
drawing state (origin and attributes, named points, an open block) and its own IDs; Drawings
may be used from several threads, each call attaching its drawing and drawing as one step under
the module's lock.

:mod:`radevad.api` has the library's exported functions under their own names, for programs
ported from C++; they act on the attached drawing (``with d:`` or ``d.attach()``) and its state.
"""

import collections
import contextlib
import os

from . import _radevad
from ._radevad import api

# Kinds for Drawing.ids(kinds=...): one of them, or several joined with |. One for each kind a
# drawing stores, named as the library's masks are (LINES is api.RADEVAD_KIND_LINES): LINES,
# CIRCLES, TEXTS, POINTS, LEADERS, IMAGES, BLOCKREFS, HATCHES, POLYLINES, ELLIPSES, SPLINES,
# MTEXTS, DIMENSIONS.
for _name in _radevad.KIND_NAMES:
    globals()[_name] = getattr(api, "RADEVAD_KIND_" + _name)
del _name

__all__ = [
    "Drawing", "Entity", "Layer", "Error", "BadInputError", "MissingEntityError", "FileError", "api", "rgb",
] + list(_radevad.KIND_NAMES)

_COLOR_RGB = 0x01000000


def rgb(r, g, b):
    """The true colour (r, g, b), each 0 to 255, as a colour argument."""
    for v in (r, g, b):
        if not 0 <= int(v) <= 255:
            raise BadInputError("rgb(): each part must be 0 to 255, not %r" % (v,))
    return _COLOR_RGB | (int(r) << 16) | (int(g) << 8) | int(b)


class Error(Exception):
    """A call of the library failed; the message is the library's reason."""


_HALIGN = {"left": 0, "center": 1, "right": 2, "aligned": 3, "middle": 4, "fit": 5}
_CAD_JUSTIFY = {"TL": (0, 3), "TC": (1, 3), "TR": (2, 3), "ML": (0, 2), "MC": (1, 2), "MR": (2, 2),
                "BL": (0, 1), "BC": (1, 1), "BR": (2, 1)}


def _alignment(align):
    """The pair (DXF 72, 73) that a text's align names."""
    if isinstance(align, str):
        if align in _HALIGN:
            return _HALIGN[align], 0
        if align.upper() in _CAD_JUSTIFY:
            return _CAD_JUSTIFY[align.upper()]
        raise BadInputError("text(): unknown alignment %r" % (align,))
    try:
        h, v = align
        return int(h), int(v)
    except (TypeError, ValueError):
        raise BadInputError("text(): align is a name or a pair of ints, not %r" % (align,)) from None


class BadInputError(Error, ValueError):
    """An argument was refused: an unknown name, text GBK cannot hold, a value out of range."""


class MissingEntityError(Error, KeyError):
    """No entity of the drawing has that ID (never issued, deleted, or from before a load)."""

    def __str__(self):  # KeyError would quote the message
        return Exception.__str__(self)


class FileError(Error, OSError):
    """A file could not be read or written."""


def _reason(fallback):
    text = _radevad._last_error()
    return text if text else fallback


def _fail(kind, what):
    raise kind("%s: %s" % (what, _reason("the call failed")))


def _text(value, what):
    if not isinstance(value, str):
        raise TypeError("%s must be str, not %s" % (what, type(value).__name__))
    if "\0" in value:
        raise BadInputError("%s holds a zero character" % what)
    return value


def _dim_text(text):
    return "" if text is None else _text(text, "text")


def _split(path):
    # The library joins a folder and a file name as they are: the folder keeps its separator.
    path = os.fsencode(os.fspath(path))
    cut = path.rfind(b"/") + 1
    folder, name = path[:cut], path[cut:]
    if not name:
        raise FileError("%r names a folder, not a file" % (os.fsdecode(path),))
    return folder, name


class Drawing:
    """A drawing: a host database of its own with its own drawing state (origin and attributes,
    named points, an open block) and the IDs it issued. Several drawings may exist, in several
    threads: each method attaches the drawing it is called on, with its state, and draws, as one
    step under the module's lock, so one drawing's state never reaches another and an ID of
    another drawing raises MissingEntityError. Used as a context manager, it is attached on entry
    and detached on exit (for raw api calls, which act on the attached drawing and its state).
    """

    def __init__(self):
        self._db = _radevad.Database()
        self._closed = False

    # --- attachment -----------------------------------------------------------------------
    def _s(self):
        # The database: its methods attach it, with this drawing's state, and call the library.
        if self._closed:
            raise Error("the drawing is closed")
        return self._db

    def attach(self):
        """Attaches this drawing, with its drawing state, to the library (the calls do it
        themselves; raw api calls need it)."""
        self._s().attach()
        return self

    def detach(self):
        """Puts this drawing's state aside and detaches it, if it is attached."""
        if not self._closed:
            self._db.detach()

    def close(self):
        """Detaches the drawing, ends its drawing state (a block being captured goes into no
        definition) and frees its database; later calls raise Error."""
        if not self._closed:
            self._closed = True
            self._db.close()
            self._db = None

    def __enter__(self):
        return self.attach()

    def __exit__(self, *exc):
        self.detach()
        return False

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass

    @property
    def entity_count(self):
        """The number of entities in the drawing (block contents not counted)."""
        return self._s().entity_count

    @property
    def block_count(self):
        """The number of block definitions."""
        return self._s().block_count

    @property
    def database(self):
        """The host database (for radevad.api.CopyObjects and the raw layer)."""
        return self._s()

    # --- drawing context --------------------------------------------------------------------
    def start(self, x=0.0, y=0.0, *, at=None, layer=None, line_style=0, view=1):
        """Sets the drawing context: the origin (x, y), or the named point at, which later
        coordinates are relative to, and the attributes of new entities (layer name, line-style
        number 1 continuous, 2 dashed, 3 dash-dot, 4 dotted; view). Ends with end()."""
        db = self._s()
        attr = _radevad.tagAttrSet(view, line_style, _text(layer, "layer")) if layer is not None \
            else _radevad.tagAttrSet(view, line_style, "\u56fe\u5c42")
        if at is not None:
            db.StartDraw(_text(at, "at"), attr)
        else:
            db.StartDraw(float(x), float(y), attr)

    def end(self):
        """Ends the drawing context: no origin, default attributes."""
        db = self._s()
        db.EndDraw()

    @contextlib.contextmanager
    def context(self, x=0.0, y=0.0, *, at=None, layer=None, line_style=0, view=1):
        """start() on entry and end() on exit: ``with d.context(100, 50, layer="背面"): ...``"""
        self.start(x, y, at=at, layer=layer, line_style=line_style, view=view)
        try:
            yield self
        finally:
            self.end()

    # --- named points -----------------------------------------------------------------------
    def add_point(self, name, x, y, *, ref=None):
        """Adds the named point (x, y), or (x, y) from the named point ref."""
        db = self._s()
        name = _text(name, "name")
        if ref is None:
            db.AddOrdPt(float(x), float(y), name)
        elif not db.AddOrdPt(float(x), float(y), name, _text(ref, "ref")):
            _fail(BadInputError, "add_point(%r, ref=%r)" % (name, ref))

    def change_point(self, name, x, y):
        """Moves the first point of that name."""
        db = self._s()
        if not db.ChangeOrdPt(float(x), float(y), _text(name, "name")):
            _fail(BadInputError, "change_point(%r)" % (name,))

    def get_point(self, name):
        """The (x, y) of the first point of that name."""
        db = self._s()
        ok, x, y = db.GetOrdPt(_text(name, "name"))
        if not ok:
            _fail(BadInputError, "get_point(%r)" % (name,))
        return (x, y)

    def delete_point(self, name):
        """Deletes the first point of that name."""
        db = self._s()
        if not db.DelOrdPt(_text(name, "name")):
            _fail(BadInputError, "delete_point(%r)" % (name,))

    def clear_points(self):
        """Deletes every named point and the origin."""
        db = self._s()
        db.ClearAllOrdPt()

    # --- entities ---------------------------------------------------------------------------
    def _made(self, id_, what, error=BadInputError):
        # While a block is captured with mode 0 the entities go into the block only: no ID.
        if id_ <= 0 and self._s().capture_mode != 0:
            _fail(error, what)
        return id_

    def line(self, x1, y1, x2, y2, *, color=-1, width=-1, hidden=False):
        """Draws a line from (x1, y1) to (x2, y2); returns its ID."""
        db = self._s()
        return self._made(db.DrawLine(x1, y1, x2, y2, color, width, hidden), "line")

    def frozen_line(self, x1, y1, x2, y2, layer, *, color=-1, width=-1):
        """Draws a line on the frozen layer named layer; returns its ID."""
        db = self._s()
        return self._made(db.DrawFrozenLine(x1, y1, x2, y2, color, width, _text(layer, "layer")),
                          "frozen_line(layer=%r)" % (layer,))

    def point(self, x, y, value=0, dvalue=0.0, *, color=-1, width=-1, hidden=False):
        """Draws a point entity with its integer and real values; returns its ID."""
        db = self._s()
        return self._made(db.DrawPointE(x, y, value, dvalue, color, width, hidden), "point")

    def temp_point(self, x, y, *, color=-1, width=-1, hidden=False):
        """Draws a temporary point; returns its ID."""
        db = self._s()
        return self._made(db.DrawTempPt(x, y, color, width, hidden), "temp_point")

    def circle(self, cx, cy, r, *, color=-1, width=-1, hidden=False):
        """Draws a full circle; returns its ID."""
        db = self._s()
        return self._made(db.DrawCircle(cx, cy, r, 0.0, 360.0, color, width, hidden), "circle")

    def arc(self, cx, cy, r, start, end, *, color=-1, width=-1, hidden=False):
        """Draws an arc from angle start to end (degrees, counter-clockwise); returns its ID."""
        db = self._s()
        return self._made(db.DrawCircle(cx, cy, r, start, end, color, width, hidden), "arc")

    def text(self, x, y, text, height, angle=0.0, *, color=-1, align=None, end=None):
        """Draws a text with its base point at (x, y), its capitals height tall; returns its
        ID. align justifies it on (x, y) instead: "left", "center", "right", "middle" (on the
        base line; "middle" is the box's centre), CAD's "TL", "TC", "TR", "ML", "MC", "MR",
        "BL", "BC", "BR" (top, middle, bottom), or a pair (horizontal, vertical) of DXF's codes
        72 and 73; "aligned" and "fit" fill the base line from (x, y) to end = (x2, y2)."""
        db = self._s()
        if align is None:
            return self._made(db.DrawTextA(x, y, _text(text, "text"), height, angle, color), "text")
        h, v = _alignment(align)
        if (h in (3, 5)) != (end is not None):
            raise BadInputError("text(): end is given with align 'aligned' or 'fit', and only then")
        x2, y2 = end if end is not None else (0.0, 0.0)
        return self._made(db.DrawTextA(x, y, _text(text, "text"), height, angle, color, h, v, x2, y2), "text")

    def mtext(self, x, y, text, height, width=0.0, *, attachment=1, angle=0.0, color=-1, hidden=False):
        """Draws a multi-line text at (x, y): text with CAD's inline codes (\\P a paragraph,
        \\H2.5; a height, \\C1; a colour, \\fArial; a font), wrapped at width (0: not
        wrapped), attached by point 1 to 9 (top left, top centre, ... bottom right); returns its
        ID."""
        db = self._s()
        return self._made(db.DrawMText(x, y, _text(text, "text"), height, width, attachment, angle, color,
                                       hidden), "mtext")

    def text_style(self, height, width_factor):
        """Sets the current word style's height and width factor."""
        db = self._s()
        if not db.SetWStyleSize(height, width_factor):
            _fail(BadInputError, "text_style")

    def leader(self, x1, y1, x2, y2, text, *, color=-1, text_color=-1):
        """Draws a leader from the part at (x1, y1) to its label text at (x2, y2); returns its
        ID."""
        db = self._s()
        return self._made(db.DrawLeader(x1, y1, x2, y2, 0, color, 0, 0, 0, text_color, 0, "", 0, 0,
                                         _text(text, "text"), False), "leader")

    def polyline(self, vertices, *, bulges=None, closed=False, const_width=0.0, widths=None, color=-1, width=-1,
                 hidden=False):
        """Draws a polyline through vertices, rows of (x, y) or (x, y, bulge) (a sequence or an
        N x 2 or N x 3 NumPy array; a bulge is tan of a quarter of the arc's included angle to
        the next vertex, positive counter-clockwise); bulges: one for each vertex instead of the
        rows' third numbers; closed: back to the first vertex; const_width: the width of every
        segment in drawing units, or widths: rows of (start, end) width, one for each vertex;
        width is the line width, as for lines. Returns its ID."""
        db = self._s()
        return self._made(db.DrawPolyline(vertices, bulges, closed, const_width, widths, color, width, hidden),
                          "polyline")

    def ellipse(self, cx, cy, major_x, major_y, ratio=1.0, start=0.0, end=360.0, *, color=-1, width=-1,
                hidden=False):
        """Draws an ellipse about (cx, cy) with major semi-axis (major_x, major_y) and minor axis
        ratio times as long, or its arc from parameter start to end (degrees; the point at t is
        centre + major cos t + minor sin t); returns its ID."""
        db = self._s()
        return self._made(db.DrawEllipse(cx, cy, major_x, major_y, ratio, start, end, color, width, hidden),
                          "ellipse")

    def spline(self, control_points=None, *, degree=3, weights=None, knots=None, fit_points=None, color=-1,
               width=-1, hidden=False):
        """Draws a spline of degree by its control points (rows of (x, y), a sequence or an N x 2
        NumPy array) with weights and knots (None: all 1, clamped uniform knots), or, without
        control points, the spline through fit_points; returns its ID."""
        db = self._s()
        return self._made(db.DrawSpline(degree, control_points, weights, knots, fit_points, color, width, hidden),
                          "spline")

    def image(self, x, y, path):
        """Places the picture file path (PNG, JPEG, BMP) with its lower left corner at (x, y), a
        pixel a unit; returns its ID."""
        db = self._s()
        name = os.fsdecode(os.fspath(path))
        return self._made(db.DrawImage(x, y, name), "image(%r)" % (name,), FileError)

    def hatch(self, loops, pattern="SOLID", scale=1.0, angle=0.0, *, color=None, hidden=False):
        """Draws a hatch of the closed loops (each a sequence of (x, y) or (x, y, bulge) rows, or
        an N x 2 or N x 3 NumPy array), filled by the even-odd rule: solid ("SOLID") or with the
        standard pattern of that name at scale and angle (degrees); returns its ID."""
        db = self._s()
        xy, bulges, sizes = [], [], []
        for k, loop in enumerate(loops):
            rows = loop.tolist() if hasattr(loop, "tolist") else loop
            n = 0
            for row in rows:
                row = list(row)
                if len(row) not in (2, 3):
                    raise BadInputError("hatch: loop %d, vertex %d: a vertex is (x, y) or (x, y, bulge)" % (k, n))
                xy += (float(row[0]), float(row[1]))
                bulges.append(float(row[2]) if len(row) == 3 else 0.0)
                n += 1
            sizes.append(n)
        if not any(bulges):
            bulges = []
        return self._made(db.DrawHatch(xy, bulges, sizes, _text(pattern, "pattern"), scale, angle,
                                       -1 if color is None else color, hidden),
                          "hatch(pattern=%r)" % (pattern,))
    # --- dimensions -------------------------------------------------------------------------
    # The text of a dimension: None or "" for the measurement, else shown, "<>" standing for it.
    _DIM_DEFAULTS = dict(arrow_size=2.5, arrow_kind="filled", text_height=2.5, text_gap=1.0, ext_offset=0.625,
                         ext_extension=1.25, decimals=2, suffix="", measure_scale=1.0)

    def dim_style(self, name, **values):
        """Makes the dimension style name current for the following dimensions. With values
        (arrow_size, arrow_kind "filled" or "tick", text_height, text_gap, ext_offset,
        ext_extension, decimals, suffix, measure_scale: 5 for a drawing at 1:5) it first defines
        it, the values not given taken from Standard's defaults."""
        db = self._s()
        name = _text(name, "name")
        if not values:
            if not db.SetDimStyle(name):
                _fail(BadInputError, "dim_style(%r)" % (name,))
            return
        unknown = set(values) - set(self._DIM_DEFAULTS)
        if unknown:
            raise TypeError("dim_style: unknown values %s" % ", ".join(sorted(unknown)))
        v = dict(self._DIM_DEFAULTS, **values)
        kinds = {"filled": 0, "tick": 1}
        if v["arrow_kind"] not in kinds:
            raise BadInputError("dim_style: arrow_kind is %r, not 'filled' or 'tick'" % (v["arrow_kind"],))
        if not db.SetDimStyle(name, v["arrow_size"], kinds[v["arrow_kind"]], v["text_height"], v["text_gap"],
                              v["ext_offset"], v["ext_extension"], v["decimals"], _text(v["suffix"], "suffix"),
                              v["measure_scale"]):
            _fail(BadInputError, "dim_style(%r)" % (name,))

    def dim_linear(self, x1, y1, x2, y2, line_x, line_y, angle=0.0, text=None, *, color=-1, width=-1,
                   hidden=False):
        """Dimensions (x1, y1) to (x2, y2) along angle degrees (0 horizontal, 90 vertical), the
        dimension line through (line_x, line_y); returns its ID."""
        db = self._s()
        return self._made(db.DrawDimLinear(x1, y1, x2, y2, line_x, line_y, angle, _dim_text(text), color, width,
                                           hidden), "dim_linear")

    def dim_aligned(self, x1, y1, x2, y2, line_x, line_y, text=None, *, color=-1, width=-1, hidden=False):
        """Dimensions the distance of (x1, y1) and (x2, y2), the dimension line parallel to them
        through (line_x, line_y); returns its ID."""
        db = self._s()
        return self._made(db.DrawDimAligned(x1, y1, x2, y2, line_x, line_y, _dim_text(text), color, width, hidden),
                          "dim_aligned")

    def dim_radius(self, cx, cy, x, y, text=None, *, color=-1, width=-1, hidden=False):
        """Dimensions the radius of the circle about (cx, cy) through (x, y); returns its ID."""
        db = self._s()
        return self._made(db.DrawDimRadius(cx, cy, x, y, _dim_text(text), color, width, hidden), "dim_radius")

    def dim_diameter(self, cx, cy, x, y, text=None, *, color=-1, width=-1, hidden=False):
        """Dimensions the diameter of the circle about (cx, cy) through (x, y); returns its ID."""
        db = self._s()
        return self._made(db.DrawDimDiameter(cx, cy, x, y, _dim_text(text), color, width, hidden), "dim_diameter")

    def dim_angular(self, *points, text=None, color=-1, width=-1, hidden=False):
        """Dimensions an angle: dim_angular(x1, y1, x2, y2, x3, y3, x4, y4, arc_x, arc_y) between
        two lines, or dim_angular(vx, vy, x1, y1, x2, y2, arc_x, arc_y) at a vertex; the arc
        passes through (arc_x, arc_y). Returns its ID."""
        if len(points) not in (8, 10):
            raise TypeError("dim_angular takes 8 or 10 coordinates, not %d" % len(points))
        db = self._s()
        return self._made(db.DrawDimAngular(*points, _dim_text(text), color, width, hidden), "dim_angular")

    # --- batches ----------------------------------------------------------------------------
    def _batch(self, result, what):
        ids, failed = result
        if failed >= 0:
            _fail(BadInputError, "%s: row %d" % (what, failed))
        return _maybe_numpy(ids)

    def lines(self, rows, *, color=-1, width=-1, hidden=False):
        """Draws a line for each row (x1, y1, x2, y2) of rows (a sequence or an N x 4 NumPy
        array); returns the IDs as an array."""
        db = self._s()
        return self._batch(db._lines(rows, color, width, hidden), "lines")

    def circles(self, rows, *, color=-1, width=-1, hidden=False):
        """Draws a full circle for each row (cx, cy, r); returns the IDs as an array."""
        db = self._s()
        return self._batch(db._circles(rows, color, width, hidden), "circles")

    def points(self, rows, value=0, dvalue=0.0, *, color=-1, width=-1, hidden=False):
        """Draws a point entity for each row (x, y); returns the IDs as an array."""
        db = self._s()
        return self._batch(db._points(rows, value, dvalue, color, width, hidden), "points")

    def texts(self, rows, texts, height, angle=0.0, *, color=-1):
        """Draws texts[i] at row i (x, y) of rows; returns the IDs as an array."""
        db = self._s()
        texts = [_text(t, "texts[%d]" % i) for i, t in enumerate(texts)]
        return self._batch(db._texts(rows, texts, height, angle, color), "texts")

    # --- blocks -----------------------------------------------------------------------------
    def begin_block(self, mode=0):
        """Starts capturing a block definition: what is drawn until end_block goes into it.
        With mode 0 the entities go into the block only (the drawing calls return 0, no ID);
        with another mode they are drawn and copied into the block as well."""
        db = self._s()
        if db.StartDrawBlock(mode) != 1:
            _fail(Error, "begin_block")

    def end_block(self, name, x=0.0, y=0.0, *, at=None):
        """Ends the capture and stores the block name with its base point (x, y) or the named
        point at."""
        db = self._s()
        name = _text(name, "name")
        ok = db.EndDrawBlock(_text(at, "at"), name) if at is not None \
            else db.EndDrawBlock(float(x), float(y), name)
        if ok != 1:
            _fail(BadInputError, "end_block(%r)" % (name,))

    @contextlib.contextmanager
    def block(self, name, x=0.0, y=0.0, *, at=None, mode=0):
        """begin_block on entry, end_block on a normal exit: ``with d.block("端子"): ...``"""
        self.begin_block(mode)
        try:
            yield self
        except BaseException:
            # Close the capture so that the library is not left inside a block: ending it at a
            # point that does not exist closes it and adds no definition.
            try:
                self._s().EndDrawBlock("\x01no such point", "")
            except Exception:
                pass
            raise
        self.end_block(name, x, y, at=at)

    def insert(self, name, x=0.0, y=0.0, *, at=None, attributes=None):
        """Inserts the block name at (x, y) or at the named point at; returns the reference's
        ID. attributes, a mapping of tag to value, fills the block's attributes by tag; those
        not given take their defaults."""
        db = self._s()
        name = _text(name, "name")
        if attributes and at is None:
            tags = [_text(t, "attribute tag") for t in attributes]
            values = [_text(attributes[t], "attributes[%r]" % (t,)) for t in attributes]
            ok, id_ = db.InsertBlockRef(float(x), float(y), name, tags, values)
        else:
            ok, id_ = db.InsertBlockRef(_text(at, "at"), name) if at is not None \
                else db.InsertBlockRef(float(x), float(y), name)
        if ok != 1 or id_ <= 0:
            _fail(BadInputError, "insert(%r)" % (name,))
        if attributes and at is not None:
            # At a named point the values are set one by one; a refused one takes the
            # reference away again, so that a refused insert leaves nothing.
            for tag, value in attributes.items():
                if db.SetAttribute(id_, _text(tag, "attribute tag"), _text(value, "attributes[%r]" % (tag,))) != 1:
                    why = _reason("the call failed")
                    db.DeleteObject(id_)
                    raise BadInputError("insert(%r): %s" % (name, why))
        return id_

    def define_attribute(self, tag, x=0.0, y=0.0, *, prompt="", default="", height=2.5, halign=0,
                         valign=0, invisible=False, constant=False, verify=False, preset=False):
        """Gives the block being defined (inside block() or between begin_block and end_block)
        the attribute tag at (x, y): its prompt, default value, text height and alignment
        (DXF's 72: 0 left, 1 centre, 2 right, 4 middle; 74: 0 base line, 1 bottom, 2 middle,
        3 top)."""
        db = self._s()
        flags = (1 if invisible else 0) | (2 if constant else 0) | (4 if verify else 0) | (8 if preset else 0)
        if db.DefineAttribute(float(x), float(y), _text(tag, "tag"), _text(prompt, "prompt"),
                              _text(default, "default"), float(height), int(halign), int(valign), flags) != 1:
            _fail(BadInputError, "define_attribute(%r)" % (tag,))

    def set_attribute(self, id, tag, value):
        """Sets the value of the attribute tag of the block reference id."""
        db = self._s()
        if db.SetAttribute(id, _text(tag, "tag"), _text(value, "value")) != 1:
            _fail(BadInputError, "set_attribute(%d, %r)" % (id, tag))

    def get_attribute(self, id, tag):
        """The value of the attribute tag of the block reference id."""
        db = self._s()
        ok, value = db.GetAttribute(id, _text(tag, "tag"))
        if ok != 1:
            _fail(BadInputError, "get_attribute(%d, %r)" % (id, tag))
        return value

    def base_points(self):
        """The IDs of the drawing's four base points."""
        db = self._s()
        return db.GetBasePtsID()

    # --- editing by ID ----------------------------------------------------------------------
    def _by_id(self, ok, what, id_):
        if ok != 1:
            _fail(MissingEntityError, "%s(%d)" % (what, id_))

    def _about(self, x, y, at):
        return (_text(at, "at"),) if at is not None else (float(x), float(y))

    def move_to(self, id, x=0.0, y=0.0, *, at=None):
        """Moves the entity so that its base point lies at (x, y) or the named point at."""
        db = self._s()
        self._by_id(db.MoveTo(*self._about(x, y, at), id), "move_to", id)

    def rotate(self, id, angle, x=0.0, y=0.0, *, at=None):
        """Rotates the entity by angle degrees about (x, y) or the named point at."""
        db = self._s()
        self._by_id(db.Rotate(angle, *self._about(x, y, at), id), "rotate", id)

    def mirror(self, id, angle, x=0.0, y=0.0, *, at=None):
        """Reflects the entity in the axis through (x, y) or at, at angle degrees."""
        db = self._s()
        self._by_id(db.Mirror(angle, *self._about(x, y, at), id), "mirror", id)

    def zoom(self, id, factor, x=0.0, y=0.0, *, at=None):
        """Scales the entity by factor about (x, y) or at."""
        db = self._s()
        self._by_id(db.Zoom(factor, *self._about(x, y, at), id), "zoom", id)

    def scale(self, id, sx, sy, x=0.0, y=0.0, *, at=None):
        """Scales the entity by sx and sy about (x, y) or at."""
        db = self._s()
        self._by_id(db.Scale(sx, sy, *self._about(x, y, at), id), "scale", id)

    def set_color(self, id, color):
        """Sets the entity's colour."""
        db = self._s()
        self._by_id(db.SetColor(id, color), "set_color", id)

    def set_width(self, id, width):
        """Sets the entity's width (tenths of a millimetre)."""
        db = self._s()
        self._by_id(db.ChangeWidth(id, width), "set_width", id)

    def set_visible(self, id, visible=True):
        """Shows or hides the entity."""
        db = self._s()
        self._by_id(db.SetVisual(id, 1 if visible else 0), "set_visible", id)

    def highlight(self, id, color=1, on=True):
        """Highlights the entity in color on the display, or clears it."""
        db = self._s()
        self._by_id(db.HighLight(id, color, on), "highlight", id)

    def delete(self, id):
        """Deletes the entity."""
        db = self._s()
        self._by_id(db.DeleteObject(id), "delete", id)

    def delete_all(self):
        """Deletes every entity the library has issued an ID for."""
        db = self._s()
        if not db.DelObjects():
            _fail(Error, "delete_all")

    def rect(self, id):
        """The entity's extents as (min_x, min_y, max_x, max_y)."""
        db = self._s()
        ok, min_y, max_y, min_x, max_x = db.GetObjRect(id)
        self._by_id(ok, "rect", id)
        return (min_x, min_y, max_x, max_y)

    def point_of(self, id):
        """The (x, y) of a point entity."""
        db = self._s()
        ok, x, y = db.FetchPointE(id)
        self._by_id(ok, "point_of", id)
        return (x, y)

    def entity(self, id):
        """What the entity is, read back: an :class:`Entity` with its kind, layer, colour,
        width, visibility and defining points, and the values of its kind."""
        ok, info = self._s().GetObjInfo(id)
        self._by_id(ok, "entity", id)
        return Entity(id, info)

    # --- layers -----------------------------------------------------------------------------
    def init_layers(self):
        """Creates the back layer "背面" beside the front layer "图层"."""
        db = self._s()
        if db.InitLayer() != 1:
            _fail(Error, "init_layers")

    def front(self):
        """Shows the front side (layer "图层") and hides the back."""
        db = self._s()
        if db.ChangeToFrontLayer() != 1:
            _fail(Error, "front")

    def back(self):
        """Shows the back side (layer "背面") and hides the front."""
        db = self._s()
        if db.ChangeToBackLayer() != 1:
            _fail(Error, "back")

    def create_frozen_layer(self, name):
        """Creates a frozen layer (shown, closed to editing); returns its layer ID."""
        db = self._s()
        lid = db.CreateFrozenLayer(_text(name, "name"))
        if not lid:
            _fail(BadInputError, "create_frozen_layer(%r)" % (name,))
        return lid

    def delete_frozen_layer(self, name):
        """Deletes the frozen layer name."""
        db = self._s()
        if not db.DeleteFrozenLayer(_text(name, "name")):
            _fail(BadInputError, "delete_frozen_layer(%r)" % (name,))

    def create_layer(self, name, *, color=-1, line_style=1, width=-1, on=True, frozen=False, locked=False,
                     plotted=True):
        """Creates a layer and returns its layer ID. color: a colour (rgb() for a true colour),
        what entities drawn BYLAYER take; line_style: 1 continuous, 2 dashed, 3 dash-dot, 4
        dotted; width: a lineweight in hundredths of a millimetre (one of DXF's standard ones),
        -1 for the default; on, frozen, locked (the frozen layers of create_frozen_layer), plotted.
        A name DXF cannot hold is refused."""
        db = self._s()
        lid = db.CreateLayer(_text(name, "name"), int(color), int(line_style), int(width),
                             _layer_flags(on, frozen, locked, plotted))
        if not lid:
            _fail(BadInputError, "create_layer(%r)" % (name,))
        return lid

    def layers(self):
        """The drawing's layers in the order they were made, each a :class:`Layer`."""
        db = self._s()
        n, names = db.GetLayerNames()
        if n < 0:
            _fail(Error, "layers")
        result = []
        for name in names:
            ok, info = db.GetLayerInfo(name)
            if ok != 1:
                _fail(Error, "layers")
            result.append(_layer_of(info))
        return result

    def set_layer(self, layer, /, **changes):
        """Changes the properties of the layer named layer: any of the fields of :class:`Layer`
        but id (name= renames it)."""
        db = self._s()
        ok, info = db.GetLayerInfo(_text(layer, "layer"))
        if ok != 1:
            _fail(BadInputError, "set_layer(%r)" % (layer,))
        unknown = set(changes) - (set(Layer._fields) - {"id"})
        if unknown:
            raise TypeError("set_layer: no layer property %s" % ", ".join(sorted(unknown)))
        now = _layer_of(info)._replace(**changes)
        info.strName = _text(now.name, "name")
        info.nColor, info.nLineStyle, info.nWidth = int(now.color), int(now.line_style), int(now.width)
        info.nFlags = _layer_flags(now.on, now.frozen, now.locked, now.plotted)
        if db.SetLayerInfo(layer, info) != 1:
            _fail(BadInputError, "set_layer(%r)" % (layer,))

    def import_dxf_block(self, path, name):
        """Reads a DXF file as a new block definition called name (its model space the content,
        its $INSBASE the base point; its layers, styles and blocks merged by name, the drawing's
        kept), ready for insert(); returns the definition's ID. Nothing changes on a refusal."""
        db = self._s()
        did = db.ImportDxfBlock(os.fsencode(os.fspath(path)), _text(name, "name"))
        if not did:
            _fail(FileError, "import_dxf_block(%r, %r)" % (os.fsdecode(os.fspath(path)), name))
        return did

    # --- finding ----------------------------------------------------------------------------
    def adopt(self):
        """Gives an ID to every entity that has none (after load(), import_dxf() of another
        program's file, or a copy); returns how many it gave."""
        db = self._s()
        n = db.AdoptObjects()
        if n < 0:
            _fail(Error, "adopt")
        return n

    def ids(self, layer=None, kinds=None, within=None):
        """The IDs of the drawing's entities in the drawing's order, of the layer named layer,
        of the kinds (LINES | CIRCLES | ...) and meeting the rectangle within
        (min_x, min_y, max_x, max_y); None for no filter."""
        db = self._s()
        n, ids = db.GetObjIDs(None if layer is None else _text(layer, "layer"),
                               0 if kinds is None else int(kinds),
                               None if within is None else tuple(float(v) for v in within))
        if n < 0:
            _fail(Error, "ids")
        return _maybe_numpy(ids)

    # --- files ------------------------------------------------------------------------------
    def save(self, path):
        """Saves the drawing as a drawing file (".3xqdg" is added when path has no such
        ending)."""
        db = self._s()
        folder, name = _split(path)
        if name.lower().endswith(b".3xqdg"):
            name = name[:-6]
        if not db.SaveFile(folder, name):
            _fail(FileError, "save(%r)" % (os.fsdecode(os.fspath(path)),))

    def load(self, path):
        """Reads a drawing file in place of the drawing's content (all or nothing). Loaded
        entities have no IDs until adopt()."""
        db = self._s()
        folder, name = _split(path)
        if not db.ReadFile(folder, name):
            _fail(FileError, "load(%r)" % (os.fsdecode(os.fspath(path)),))

    def import_dxf(self, path):
        """Reads a DXF file in place of the drawing's content (all or nothing) and gives every
        imported entity an ID; returns how many entities it imported."""
        db = self._s()
        n, refused = db._import_dxf(os.fsencode(os.fspath(path)))
        if refused:
            _fail(FileError, "import_dxf(%r)" % (os.fsdecode(os.fspath(path)),))
        return n

    def export(self, path, **options):
        """Writes the drawing as DXF, SVG, PDF or PNG, by path's extension (also .3xqdg).
        Options: page ("A4" to "A0", optionally "-portrait" or "-landscape") and scale (N of
        1:N) to print on a sheet (a drawing larger than the sheet at 1:N is refused unless
        fit=True or clip=True); pixels_per_unit or png_width (PNG); margin; white_background;
        dxf_version ("R2000" in GBK, "R2007" the default, "R2010", "R2013", "R2018")."""
        db = self._s()
        p = os.fsencode(os.fspath(path))
        if not api.QdExportByExtension(db, p, **options):
            raise FileError("export(%r): %s" % (os.fsdecode(p), api.QdExportLastError() or "failed"))

    def copy_to(self, other, leaders=1):
        """Copies this drawing's entities into the Drawing other (those on frozen layers stay;
        leaders when leaders is non-zero); the copies have no IDs until other.adopt()."""
        # Drawn into other with other's drawing state (its attributes' layer, its capture).
        if not other._s().CopyObjectsFrom(self._s(), leaders):
            _fail(Error, "copy_to")


_KINDS = {
    api.RADEVAD_OBJ_LINE: "line", api.RADEVAD_OBJ_CIRCLE: "circle", api.RADEVAD_OBJ_TEXT: "text",
    api.RADEVAD_OBJ_POINT: "point", api.RADEVAD_OBJ_TEMPPOINT: "temp_point",
    api.RADEVAD_OBJ_LEADER: "leader", api.RADEVAD_OBJ_SYMBOL: "symbol",
    api.RADEVAD_OBJ_IMAGE: "image", api.RADEVAD_OBJ_BLOCKREF: "block_ref",
    api.RADEVAD_OBJ_HATCH: "hatch", api.RADEVAD_OBJ_POLYLINE: "polyline",
    api.RADEVAD_OBJ_ELLIPSE: "ellipse", api.RADEVAD_OBJ_SPLINE: "spline",
    api.RADEVAD_OBJ_MTEXT: "mtext",
    api.RADEVAD_OBJ_DIMENSION: "dimension",
}


class Entity:
    """An entity as Drawing.entity() reads it, in the drawing's coordinates (no origin).

    ``kind`` is the name of the call that makes it: "line", "frozen_line", "circle", "arc",
    "text", "mtext", "point", "temp_point", "leader", "image", "block_ref", "hatch", "polyline",
    "ellipse", "elliptic_arc", "spline" or "dimension" ("symbol" for a leader's base kind, which
    no drawing stores today). Every entity has ``id``, ``layer`` (its name, ""
    when the layer is gone), ``color``, ``width``, ``hidden`` and ``points``, its defining
    points as (x, y): a line's start and end; a circle's centre; a text's base point; a point's
    position; a leader's path, from the part to its label; an image's frame corners,
    counter-clockwise from its first (the picture's bottom left); a block reference's insertion
    point; a hatch's first point of its first loop; a polyline's first vertices (at most five); an
    ellipse's centre and the end of its major axis; a spline's first control points (with none,
    its first fit points). The others are None unless the kind has them: ``line_style`` (lines, circles, polylines, ellipses, splines: 1
    continuous, 2 dashed, 3 dash-dot, 4 dotted); ``text`` (texts, leaders' labels), ``height``
    (texts, leaders' label height), ``angle`` (texts, images); ``radius``, ``start_angle``,
    ``end_angle`` (circles and arcs); ``block``, ``scale`` (sx, sy), ``rotation`` (block
    references); ``value``, ``dvalue`` (points); ``file`` (images); ``pattern`` (its name,
    "SOLID" for a solid fill), ``pattern_scale``, ``angle`` (the pattern's), ``loop_count`` and
    ``area`` (the area it fills, by the even-odd rule) (hatches); ``vertex_count``, ``closed``,
    ``const_width`` (its constant width, 0 with widths per vertex) (polylines); ``radius`` (the
    major semi-axis), ``angle`` (the major axis's), ``ratio``, ``start_angle``, ``end_angle``
    (the parameters, degrees) (ellipses); ``degree``, ``ctrl_count``, ``closed`` (splines); text: its pair, DXF's 72 and 73; its points are its base and alignment points);
    ``wrap_width``, ``line_spacing``, ``attachment`` (multi-line texts, which also have
    ``text`` with its inline codes, ``height`` and ``angle``). A dimension has its points
    (the measured ones, then where its line passes), ``text`` as shown, ``height`` (of the
    text), ``angle`` (a linear one's direction), ``value`` (its type: 0 linear, 1 aligned, 2
    radius, 3 diameter, 4 angular by two lines, 5 by three points) and ``dvalue`` (its
    measurement).
    """

    __slots__ = ("id", "kind", "layer", "color", "width", "hidden", "points", "line_style",
                 "text", "height", "angle", "radius", "start_angle", "end_angle", "block",
                 "scale", "rotation", "value", "dvalue", "file", "pattern", "pattern_scale",
                 "loop_count", "area", "vertex_count", "closed", "const_width", "ratio", "degree",
                 "ctrl_count", "align", "wrap_width", "line_spacing", "attachment")

    def __init__(self, id, info):
        for name in self.__slots__:
            setattr(self, name, None)
        k = info.nKind
        kind = _KINDS.get(k, "unknown")
        if k == api.RADEVAD_OBJ_LINE and info.nFlags & api.RADEVAD_OBJ_FROZEN:
            kind = "frozen_line"
        elif k == api.RADEVAD_OBJ_CIRCLE and not info.nFlags & api.RADEVAD_OBJ_FULLCIRCLE:
            kind = "arc"
        elif k == api.RADEVAD_OBJ_ELLIPSE and not info.nFlags & api.RADEVAD_OBJ_FULLCIRCLE:
            kind = "elliptic_arc"
        self.id, self.kind, self.layer = id, kind, info.strLayer
        self.color, self.width, self.hidden = info.nColor, info.nWidth, bool(info.bHidden)
        self.points = tuple(info.aPoints[:info.nPoints])
        if k in (api.RADEVAD_OBJ_LINE, api.RADEVAD_OBJ_CIRCLE, api.RADEVAD_OBJ_POLYLINE, api.RADEVAD_OBJ_ELLIPSE,
                 api.RADEVAD_OBJ_SPLINE):
            self.line_style = info.nLineStyle
        if k == api.RADEVAD_OBJ_CIRCLE:
            self.radius, self.start_angle, self.end_angle = info.dRadius, info.dStartAngle, info.dEndAngle
        elif k == api.RADEVAD_OBJ_TEXT:
            self.text, self.height, self.angle = info.strText, info.dHeight, info.dAngle
            if info.nHAlign or info.nVAlign:
                self.align = (info.nHAlign, info.nVAlign)
        elif k == api.RADEVAD_OBJ_MTEXT:
            self.text, self.height, self.angle = info.strText, info.dHeight, info.dAngle
            self.wrap_width, self.line_spacing, self.attachment = info.dWidth, info.dLineSpacing, info.nAttach
        elif k in (api.RADEVAD_OBJ_LEADER, api.RADEVAD_OBJ_SYMBOL):
            self.text, self.height = info.strText, info.dHeight
        elif k == api.RADEVAD_OBJ_POINT:
            self.value, self.dvalue = info.nValue, info.dValue
        elif k == api.RADEVAD_OBJ_IMAGE:
            self.file, self.angle = info.strText, info.dAngle
        elif k == api.RADEVAD_OBJ_BLOCKREF:
            self.block, self.scale, self.rotation = info.strBlock, (info.dScaleX, info.dScaleY), info.dRotation
        elif k == api.RADEVAD_OBJ_HATCH:
            self.pattern, self.pattern_scale, self.angle = info.strText, info.dScaleX, info.dAngle
            self.loop_count, self.area = info.nValue, info.dValue
        elif k == api.RADEVAD_OBJ_DIMENSION:
            self.text, self.height, self.angle = info.strText, info.dHeight, info.dAngle
            self.value, self.dvalue = info.nValue, info.dValue
        elif k == api.RADEVAD_OBJ_POLYLINE:
            self.vertex_count, self.const_width = info.nValue, info.dValue
            self.closed = bool(info.nFlags & api.RADEVAD_OBJ_CLOSED)
        elif k == api.RADEVAD_OBJ_ELLIPSE:
            self.radius, self.angle, self.ratio = info.dRadius, info.dAngle, info.dScaleX
            self.start_angle, self.end_angle = info.dStartAngle, info.dEndAngle
        elif k == api.RADEVAD_OBJ_SPLINE:
            self.degree, self.ctrl_count = int(info.dValue), info.nValue
            self.closed = bool(info.nFlags & api.RADEVAD_OBJ_CLOSED)

    def __repr__(self):
        shown = ", ".join("%s=%r" % (n, getattr(self, n)) for n in self.__slots__
                          if getattr(self, n) is not None)
        return "Entity(%s)" % shown


class Layer(collections.namedtuple("Layer", "name id color line_style width on frozen locked plotted")):
    """A layer as Drawing.layers() reads it: its name, layer ID, colour, line style (1 to 4),
    width (lineweight in hundredths of a millimetre, -1 the default) and flags."""
    __slots__ = ()


def _layer_flags(on, frozen, locked, plotted):
    return ((0 if on else api.RADEVAD_LAYER_OFF) | (api.RADEVAD_LAYER_FROZEN if frozen else 0) |
            (api.RADEVAD_LAYER_LOCKED if locked else 0) | (0 if plotted else api.RADEVAD_LAYER_NOPLOT))


def _layer_of(info):
    f = info.nFlags
    return Layer(info.strName, info.nLayerID, info.nColor, info.nLineStyle, info.nWidth,
                 not f & api.RADEVAD_LAYER_OFF, bool(f & api.RADEVAD_LAYER_FROZEN),
                 bool(f & api.RADEVAD_LAYER_LOCKED), not f & api.RADEVAD_LAYER_NOPLOT)


def _maybe_numpy(ids):
    try:
        import numpy
    except ImportError:
        return ids
    return numpy.frombuffer(ids, dtype=numpy.int32) if len(ids) else numpy.zeros(0, dtype=numpy.int32)
