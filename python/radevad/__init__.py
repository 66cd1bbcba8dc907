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

:mod:`radevad.api` has the library's exported functions under their own names, for programs
ported from C++.
"""

import contextlib
import os
import weakref

from . import _radevad
from ._radevad import api

# Kinds for Drawing.ids(kinds=...): one of them, or several joined with |. One for each kind a
# drawing stores, named as the library's masks are (LINES is api.RADEVAD_KIND_LINES): LINES,
# CIRCLES, TEXTS, POINTS, LEADERS, IMAGES, BLOCKREFS.
for _name in _radevad.KIND_NAMES:
    globals()[_name] = getattr(api, "RADEVAD_KIND_" + _name)
del _name

__all__ = [
    "Drawing", "Error", "BadInputError", "MissingEntityError", "FileError", "api", "rgb",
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


class BadInputError(Error, ValueError):
    """An argument was refused: an unknown name, text GBK cannot hold, a value out of range."""


class MissingEntityError(Error, KeyError):
    """No entity of the drawing has that ID (never issued, deleted, or from before a load)."""

    def __str__(self):  # KeyError would quote the message
        return Exception.__str__(self)


class FileError(Error, OSError):
    """A file could not be read or written."""


def _reason(fallback):
    text = api.GetLastErrorText()
    return text if text else fallback


def _fail(kind, what):
    raise kind("%s: %s" % (what, _reason("the call failed")))


def _text(value, what):
    if not isinstance(value, str):
        raise TypeError("%s must be str, not %s" % (what, type(value).__name__))
    if "\0" in value:
        raise BadInputError("%s holds a zero character" % what)
    return value


def _split(path):
    # The library joins a folder and a file name as they are: the folder keeps its separator.
    path = os.fsencode(os.fspath(path))
    cut = path.rfind(b"/") + 1
    folder, name = path[:cut], path[cut:]
    if not name:
        raise FileError("%r names a folder, not a file" % (os.fsdecode(path),))
    return folder, name


# The database the library is attached to (a weak reference, so that it does not keep a deleted
# drawing alive).
_attached = None


def _is_attached(db):
    return _attached is not None and _attached() is db


class Drawing:
    """A drawing: a host database of its own, attached to the library while one of its methods
    runs. Several drawings may exist; each call attaches the drawing it is called on. Used as a
    context manager, it is attached on entry and detached on exit.
    """

    def __init__(self):
        self._db = _radevad.Database()
        self._closed = False
        self._capturing = None  # the mode of the block being captured, or None

    # --- attachment -----------------------------------------------------------------------
    def _use(self):
        global _attached
        if self._closed:
            raise Error("the drawing is closed")
        if not _is_attached(self._db):
            api.AttachDrawManager(self._db)
            _attached = weakref.ref(self._db)
        return self._db

    def attach(self):
        """Attaches this drawing to the library (the calls do it themselves; raw api calls
        need it)."""
        self._use()
        return self

    def detach(self):
        """Detaches this drawing if it is attached."""
        global _attached
        if _is_attached(self._db):
            api.DetachDrawManager()
            _attached = None

    def close(self):
        """Detaches the drawing and frees its database; later calls raise Error."""
        if not self._closed:
            self.detach()
            self._closed = True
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
        return self._use().entity_count

    @property
    def block_count(self):
        """The number of block definitions."""
        return self._use().block_count

    @property
    def database(self):
        """The host database (for radevad.api.CopyObjects and the raw layer)."""
        return self._use()

    # --- drawing context --------------------------------------------------------------------
    def start(self, x=0.0, y=0.0, *, at=None, layer=None, line_style=0, view=1):
        """Sets the drawing context: the origin (x, y), or the named point at, which later
        coordinates are relative to, and the attributes of new entities (layer name, line-style
        number 1 continuous, 2 dashed, 3 dash-dot, 4 dotted; view). Ends with end()."""
        self._use()
        attr = _radevad.tagAttrSet(view, line_style, _text(layer, "layer")) if layer is not None \
            else _radevad.tagAttrSet(view, line_style, "\u56fe\u5c42")
        if at is not None:
            api.StartDraw(_text(at, "at"), attr)
        else:
            api.StartDraw(float(x), float(y), attr)

    def end(self):
        """Ends the drawing context: no origin, default attributes."""
        self._use()
        api.EndDraw()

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
        self._use()
        name = _text(name, "name")
        if ref is None:
            api.AddOrdPt(float(x), float(y), name)
        elif not api.AddOrdPt(float(x), float(y), name, _text(ref, "ref")):
            _fail(BadInputError, "add_point(%r, ref=%r)" % (name, ref))

    def change_point(self, name, x, y):
        """Moves the first point of that name."""
        self._use()
        if not api.ChangeOrdPt(float(x), float(y), _text(name, "name")):
            _fail(BadInputError, "change_point(%r)" % (name,))

    def get_point(self, name):
        """The (x, y) of the first point of that name."""
        self._use()
        ok, x, y = api.GetOrdPt(_text(name, "name"))
        if not ok:
            _fail(BadInputError, "get_point(%r)" % (name,))
        return (x, y)

    def delete_point(self, name):
        """Deletes the first point of that name."""
        self._use()
        if not api.DelOrdPt(_text(name, "name")):
            _fail(BadInputError, "delete_point(%r)" % (name,))

    def clear_points(self):
        """Deletes every named point and the origin."""
        self._use()
        api.ClearAllOrdPt()

    # --- entities ---------------------------------------------------------------------------
    def _made(self, id_, what):
        # While a block is captured with mode 0 the entities go into the block only: no ID.
        if id_ <= 0 and self._capturing != 0:
            _fail(BadInputError, what)
        return id_

    def line(self, x1, y1, x2, y2, *, color=-1, width=-1, hidden=False):
        """Draws a line from (x1, y1) to (x2, y2); returns its ID."""
        self._use()
        return self._made(api.DrawLine(x1, y1, x2, y2, color, width, hidden), "line")

    def frozen_line(self, x1, y1, x2, y2, layer, *, color=-1, width=-1):
        """Draws a line on the frozen layer named layer; returns its ID."""
        self._use()
        return self._made(api.DrawFrozenLine(x1, y1, x2, y2, color, width, _text(layer, "layer")),
                          "frozen_line(layer=%r)" % (layer,))

    def point(self, x, y, value=0, dvalue=0.0, *, color=-1, width=-1, hidden=False):
        """Draws a point entity with its integer and real values; returns its ID."""
        self._use()
        return self._made(api.DrawPointE(x, y, value, dvalue, color, width, hidden), "point")

    def temp_point(self, x, y, *, color=-1, width=-1, hidden=False):
        """Draws a temporary point; returns its ID."""
        self._use()
        return self._made(api.DrawTempPt(x, y, color, width, hidden), "temp_point")

    def circle(self, cx, cy, r, *, color=-1, width=-1, hidden=False):
        """Draws a full circle; returns its ID."""
        self._use()
        return self._made(api.DrawCircle(cx, cy, r, 0.0, 360.0, color, width, hidden), "circle")

    def arc(self, cx, cy, r, start, end, *, color=-1, width=-1, hidden=False):
        """Draws an arc from angle start to end (degrees, counter-clockwise); returns its ID."""
        self._use()
        return self._made(api.DrawCircle(cx, cy, r, start, end, color, width, hidden), "arc")

    def text(self, x, y, text, height, angle=0.0, *, color=-1):
        """Draws a text with its base point at (x, y), its capitals height tall; returns its
        ID."""
        self._use()
        return self._made(api.DrawTextA(x, y, _text(text, "text"), height, angle, color), "text")

    def text_style(self, height, width_factor):
        """Sets the current word style's height and width factor."""
        self._use()
        if not api.SetWStyleSize(height, width_factor):
            _fail(BadInputError, "text_style")

    def leader(self, x1, y1, x2, y2, text, *, color=-1, text_color=-1):
        """Draws a leader from the part at (x1, y1) to its label text at (x2, y2); returns its
        ID."""
        self._use()
        return self._made(api.DrawLeader(x1, y1, x2, y2, 0, color, 0, 0, 0, text_color, 0, "", 0, 0,
                                         _text(text, "text"), False), "leader")

    def polyline(self, vertices, *, bulges=None, closed=False, const_width=0.0, widths=None, color=-1, width=-1,
                 hidden=False):
        """Draws a polyline through vertices, rows of (x, y) or (x, y, bulge) (a sequence or an
        N x 2 or N x 3 NumPy array; a bulge is tan of a quarter of the arc's included angle to
        the next vertex, positive counter-clockwise); bulges: one for each vertex instead of the
        rows' third numbers; closed: back to the first vertex; const_width: the width of every
        segment in drawing units, or widths: rows of (start, end) width, one for each vertex;
        width is the line width, as for lines. Returns its ID."""
        self._use()
        return self._made(api.DrawPolyline(vertices, bulges, closed, const_width, widths, color, width, hidden),
                          "polyline")

    def ellipse(self, cx, cy, major_x, major_y, ratio=1.0, start=0.0, end=360.0, *, color=-1, width=-1,
                hidden=False):
        """Draws an ellipse about (cx, cy) with major semi-axis (major_x, major_y) and minor axis
        ratio times as long, or its arc from parameter start to end (degrees; the point at t is
        centre + major cos t + minor sin t); returns its ID."""
        self._use()
        return self._made(api.DrawEllipse(cx, cy, major_x, major_y, ratio, start, end, color, width, hidden),
                          "ellipse")

    def spline(self, control_points=None, *, degree=3, weights=None, knots=None, fit_points=None, color=-1,
               width=-1, hidden=False):
        """Draws a spline of degree by its control points (rows of (x, y), a sequence or an N x 2
        NumPy array) with weights and knots (None: all 1, clamped uniform knots), or, without
        control points, the spline through fit_points; returns its ID."""
        self._use()
        return self._made(api.DrawSpline(degree, control_points, weights, knots, fit_points, color, width, hidden),
                          "spline")

    def image(self, x, y, path):
        """Places the picture file path (PNG, JPEG, BMP) with its lower left corner at (x, y), a
        pixel a unit; returns its ID."""
        self._use()
        id_ = api.DrawImage(x, y, os.fsdecode(os.fspath(path)))
        if id_ <= 0:
            _fail(FileError, "image(%r)" % (os.fsdecode(os.fspath(path)),))
        return id_

    # --- batches ----------------------------------------------------------------------------
    def _batch(self, result, what):
        ids, failed = result
        if failed >= 0 and self._capturing != 0:
            _fail(BadInputError, "%s: row %d" % (what, failed))
        return _maybe_numpy(ids)

    def lines(self, rows, *, color=-1, width=-1, hidden=False):
        """Draws a line for each row (x1, y1, x2, y2) of rows (a sequence or an N x 4 NumPy
        array); returns the IDs as an array."""
        self._use()
        return self._batch(_radevad._lines(rows, color, width, hidden, self._capturing == 0), "lines")

    def circles(self, rows, *, color=-1, width=-1, hidden=False):
        """Draws a full circle for each row (cx, cy, r); returns the IDs as an array."""
        self._use()
        return self._batch(_radevad._circles(rows, color, width, hidden, self._capturing == 0), "circles")

    def points(self, rows, value=0, dvalue=0.0, *, color=-1, width=-1, hidden=False):
        """Draws a point entity for each row (x, y); returns the IDs as an array."""
        self._use()
        return self._batch(_radevad._points(rows, value, dvalue, color, width, hidden, self._capturing == 0), "points")

    def texts(self, rows, texts, height, angle=0.0, *, color=-1):
        """Draws texts[i] at row i (x, y) of rows; returns the IDs as an array."""
        self._use()
        texts = [_text(t, "texts[%d]" % i) for i, t in enumerate(texts)]
        return self._batch(_radevad._texts(rows, texts, height, angle, color, self._capturing == 0), "texts")

    # --- blocks -----------------------------------------------------------------------------
    def begin_block(self, mode=0):
        """Starts capturing a block definition: what is drawn until end_block goes into it.
        With mode 0 the entities go into the block only (the drawing calls return 0, no ID);
        with another mode they are drawn and copied into the block as well."""
        self._use()
        if api.StartDrawBlock(mode) != 1:
            _fail(Error, "begin_block")
        self._capturing = mode

    def end_block(self, name, x=0.0, y=0.0, *, at=None):
        """Ends the capture and stores the block name with its base point (x, y) or the named
        point at."""
        self._use()
        name = _text(name, "name")
        ok = api.EndDrawBlock(_text(at, "at"), name) if at is not None \
            else api.EndDrawBlock(float(x), float(y), name)
        self._capturing = None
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
                api.EndDrawBlock("\x01no such point", "")
            except Exception:
                pass
            self._capturing = None
            raise
        self.end_block(name, x, y, at=at)

    def insert(self, name, x=0.0, y=0.0, *, at=None):
        """Inserts the block name at (x, y) or at the named point at; returns the reference's
        ID."""
        self._use()
        name = _text(name, "name")
        ok, id_ = api.InsertBlockRef(_text(at, "at"), name) if at is not None \
            else api.InsertBlockRef(float(x), float(y), name)
        if ok != 1 or id_ <= 0:
            _fail(BadInputError, "insert(%r)" % (name,))
        return id_

    def base_points(self):
        """The IDs of the drawing's four base points."""
        self._use()
        return api.GetBasePtsID()

    # --- editing by ID ----------------------------------------------------------------------
    def _by_id(self, ok, what, id_):
        if ok != 1:
            _fail(MissingEntityError, "%s(%d)" % (what, id_))

    def _about(self, x, y, at):
        return (_text(at, "at"),) if at is not None else (float(x), float(y))

    def move_to(self, id, x=0.0, y=0.0, *, at=None):
        """Moves the entity so that its base point lies at (x, y) or the named point at."""
        self._use()
        self._by_id(api.MoveTo(*self._about(x, y, at), id), "move_to", id)

    def rotate(self, id, angle, x=0.0, y=0.0, *, at=None):
        """Rotates the entity by angle degrees about (x, y) or the named point at."""
        self._use()
        self._by_id(api.Rotate(angle, *self._about(x, y, at), id), "rotate", id)

    def mirror(self, id, angle, x=0.0, y=0.0, *, at=None):
        """Reflects the entity in the axis through (x, y) or at, at angle degrees."""
        self._use()
        self._by_id(api.Mirror(angle, *self._about(x, y, at), id), "mirror", id)

    def zoom(self, id, factor, x=0.0, y=0.0, *, at=None):
        """Scales the entity by factor about (x, y) or at."""
        self._use()
        self._by_id(api.Zoom(factor, *self._about(x, y, at), id), "zoom", id)

    def scale(self, id, sx, sy, x=0.0, y=0.0, *, at=None):
        """Scales the entity by sx and sy about (x, y) or at."""
        self._use()
        self._by_id(api.Scale(sx, sy, *self._about(x, y, at), id), "scale", id)

    def set_color(self, id, color):
        """Sets the entity's colour."""
        self._use()
        self._by_id(api.SetColor(id, color), "set_color", id)

    def set_width(self, id, width):
        """Sets the entity's width (tenths of a millimetre)."""
        self._use()
        self._by_id(api.ChangeWidth(id, width), "set_width", id)

    def set_visible(self, id, visible=True):
        """Shows or hides the entity."""
        self._use()
        self._by_id(api.SetVisual(id, 1 if visible else 0), "set_visible", id)

    def highlight(self, id, color=1, on=True):
        """Highlights the entity in color on the display, or clears it."""
        self._use()
        self._by_id(api.HighLight(id, color, on), "highlight", id)

    def delete(self, id):
        """Deletes the entity."""
        self._use()
        self._by_id(api.DeleteObject(id), "delete", id)

    def delete_all(self):
        """Deletes every entity the library has issued an ID for."""
        self._use()
        if not api.DelObjects():
            _fail(Error, "delete_all")

    def rect(self, id):
        """The entity's extents as (min_x, min_y, max_x, max_y)."""
        self._use()
        ok, min_y, max_y, min_x, max_x = api.GetObjRect(id)
        self._by_id(ok, "rect", id)
        return (min_x, min_y, max_x, max_y)

    def point_of(self, id):
        """The (x, y) of a point entity."""
        self._use()
        ok, x, y = api.FetchPointE(id)
        self._by_id(ok, "point_of", id)
        return (x, y)

    # --- layers -----------------------------------------------------------------------------
    def init_layers(self):
        """Creates the back layer "背面" beside the front layer "图层"."""
        self._use()
        if api.InitLayer() != 1:
            _fail(Error, "init_layers")

    def front(self):
        """Shows the front side (layer "图层") and hides the back."""
        self._use()
        if api.ChangeToFrontLayer() != 1:
            _fail(Error, "front")

    def back(self):
        """Shows the back side (layer "背面") and hides the front."""
        self._use()
        if api.ChangeToBackLayer() != 1:
            _fail(Error, "back")

    def create_frozen_layer(self, name):
        """Creates a frozen layer (shown, closed to editing); returns its layer ID."""
        self._use()
        lid = api.CreateFrozenLayer(_text(name, "name"))
        if not lid:
            _fail(BadInputError, "create_frozen_layer(%r)" % (name,))
        return lid

    def delete_frozen_layer(self, name):
        """Deletes the frozen layer name."""
        self._use()
        if not api.DeleteFrozenLayer(_text(name, "name")):
            _fail(BadInputError, "delete_frozen_layer(%r)" % (name,))

    # --- finding ----------------------------------------------------------------------------
    def adopt(self):
        """Gives an ID to every entity that has none (after load(), import_dxf() of another
        program's file, or a copy); returns how many it gave."""
        self._use()
        n = api.AdoptObjects()
        if n < 0:
            _fail(Error, "adopt")
        return n

    def ids(self, layer=None, kinds=None, within=None):
        """The IDs of the drawing's entities in the drawing's order, of the layer named layer,
        of the kinds (LINES | CIRCLES | ...) and meeting the rectangle within
        (min_x, min_y, max_x, max_y); None for no filter."""
        self._use()
        n, ids = api.GetObjIDs(None if layer is None else _text(layer, "layer"),
                               0 if kinds is None else int(kinds),
                               None if within is None else tuple(float(v) for v in within))
        if n < 0:
            _fail(Error, "ids")
        return _maybe_numpy(ids)

    # --- files ------------------------------------------------------------------------------
    def save(self, path):
        """Saves the drawing as a drawing file (".3xqdg" is added when path has no such
        ending)."""
        self._use()
        folder, name = _split(path)
        if name.lower().endswith(b".3xqdg"):
            name = name[:-6]
        if not api.SaveFile(folder, name):
            _fail(FileError, "save(%r)" % (os.fsdecode(os.fspath(path)),))

    def load(self, path):
        """Reads a drawing file in place of the drawing's content (all or nothing). Loaded
        entities have no IDs until adopt()."""
        self._use()
        folder, name = _split(path)
        if not api.ReadFile(folder, name):
            _fail(FileError, "load(%r)" % (os.fsdecode(os.fspath(path)),))

    def import_dxf(self, path):
        """Reads a DXF file in place of the drawing's content (all or nothing) and gives every
        imported entity an ID; returns how many entities it imported."""
        self._use()
        n, refused = _radevad._import_dxf(os.fsencode(os.fspath(path)))
        if refused:
            _fail(FileError, "import_dxf(%r)" % (os.fsdecode(os.fspath(path)),))
        return n

    def export(self, path, **options):
        """Writes the drawing as DXF, SVG, PDF or PNG, by path's extension (also .3xqdg).
        Options: page ("A4" to "A0", optionally "-portrait" or "-landscape") and scale (N of
        1:N) to print on a sheet (a drawing larger than the sheet at 1:N is refused unless
        fit=True or clip=True); pixels_per_unit or png_width (PNG); margin; white_background."""
        db = self._use()
        p = os.fsencode(os.fspath(path))
        if not api.QdExportByExtension(db, p, **options):
            raise FileError("export(%r): %s" % (os.fsdecode(p), api.QdExportLastError() or "failed"))

    def copy_to(self, other, leaders=1):
        """Copies this drawing's entities into the Drawing other (those on frozen layers stay;
        leaders when leaders is non-zero); the copies have no IDs until other.adopt()."""
        self._use()
        if not api.CopyObjects(self._db, other._use(), leaders):
            _fail(Error, "copy_to")
        self._use()


def _maybe_numpy(ids):
    try:
        import numpy
    except ImportError:
        return ids
    return numpy.frombuffer(ids, dtype=numpy.int32) if len(ids) else numpy.zeros(0, dtype=numpy.int32)
