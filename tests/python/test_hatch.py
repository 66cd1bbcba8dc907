"""Drawing.hatch: loops as sequences or NumPy arrays, solid and patterned, what it reads back,
what it refuses, and ezdxf's reading of its DXF."""
import math

import pytest

import radevad

SQUARE = [(0, 0), (10, 0), (10, 10), (0, 10)]
ISLAND = [(2, 2), (4, 2), (4, 4), (2, 4)]


def test_an_island_stays_empty_by_the_even_odd_rule(d):
    h = d.hatch([SQUARE, ISLAND], "ansi31", 2, 30, color=3)
    e = d.entity(h)
    assert (e.kind, e.pattern, e.pattern_scale, e.angle) == ("hatch", "ANSI31", 2.0, 30.0)
    assert (e.loop_count, e.area, e.color) == (2, 96.0, 3)
    assert d.rect(h) == (0.0, 0.0, 10.0, 10.0)
    assert d.ids(kinds=radevad.HATCHES).tolist() == [h]
    assert d.ids(kinds=radevad.LINES).tolist() == []


def test_bulges_and_numpy_arrays(d):
    np = pytest.importorskip("numpy")
    # The top edge, from (10, 10) to (0, 10), bulges out by a half circle (bulge 1).
    loop = np.array([[0, 0, 0], [10, 0, 0], [10, 10, 1], [0, 10, 0]], dtype=float)
    h = d.hatch([loop])
    e = d.entity(h)
    assert e.pattern == "SOLID"
    assert e.area == pytest.approx(100 + math.pi * 25 / 2, rel=1e-6)
    assert d.rect(h) == pytest.approx((0.0, 0.0, 10.0, 15.0))


@pytest.mark.parametrize("loops,pattern,reason", [
    ([[(0, 0), (1, 0)]], "SOLID", "vertices"),
    ([[(0, 0), (1, 1), (2, 2)]], "SOLID", "no area"),
    ([SQUARE], "NO_SUCH", "no pattern name"),
    ([[(0, 0), (float("nan"), 0), (1, 1)]], "SOLID", "nan"),
    ([], "SOLID", "no loop"),
])
def test_bad_hatches_are_refused_with_the_reason(d, loops, pattern, reason):
    with pytest.raises(radevad.BadInputError, match=reason):
        d.hatch(loops, pattern)
    assert d.entity_count == 0


def test_ezdxf_reads_the_hatch_as_drawn(d, tmp_path):
    ezdxf = pytest.importorskip("ezdxf")
    d.hatch([SQUARE, ISLAND], "ANSI37", 0.5, 10)
    path = tmp_path / "h.dxf"
    d.export(str(path))
    doc = ezdxf.readfile(str(path))
    auditor = doc.audit()
    assert not auditor.has_errors and not auditor.has_fixes
    (h,) = doc.modelspace().query("HATCH")
    assert (h.dxf.pattern_name, h.dxf.solid_fill, h.dxf.pattern_scale, h.dxf.pattern_angle) == ("ANSI37", 0, 0.5, 10)
    loops = [[(v[0], v[1]) for v in p.vertices] for p in h.paths]
    assert loops == [[(float(x), float(y)) for x, y in SQUARE], [(float(x), float(y)) for x, y in ISLAND]]
    lines = h.pattern.lines
    assert [round(l.angle, 9) for l in lines] == [55, 145]
    # ANSI37 lines are 3.175 apart at scale 1: half that here.
    for l in lines:
        a = math.radians(l.angle)
        assert abs(-l.offset[0] * math.sin(a) + l.offset[1] * math.cos(a)) == pytest.approx(3.175 / 2)
