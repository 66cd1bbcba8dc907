"""Polylines, ellipses and splines from Python: sequences and NumPy arrays, their extents, the
refusals with their reasons, and the round trip through DXF."""
import math

import pytest

import radevad


def entity_data(d, kinds):
    """The polylines, ellipses or splines of the drawing as the host holds them (through DXF
    import, the raw layer has no reader of entities): their extents, in the drawing's order."""
    return [d.rect(i) for i in d.ids(kinds=kinds)]


def test_polyline_from_rows_with_bulges_and_widths(d):
    # A 20 x 10 plate with a half circle bulging below its bottom edge.
    pid = d.polyline([(0, 0, 1), (20, 0, 0), (20, 10, 0), (0, 10, 0)], closed=True)
    x1, y1, x2, y2 = d.rect(pid)
    assert (x1, x2, y2) == (0.0, 20.0, 10.0)
    assert y1 == pytest.approx(-10.0, abs=1e-12)
    # Bulges given apart win over the rows' third numbers; widths reach beyond the centre line.
    wid = d.polyline([(0, 50), (40, 50)], bulges=[0, 0], widths=[(4, 4), (0, 0)])
    assert d.rect(wid) == pytest.approx((0.0, 48.0, 40.0, 52.0))
    cid = d.polyline([(0, 80), (40, 80)], const_width=3.0, color=1, width=5)
    assert d.rect(cid) == pytest.approx((0.0, 78.5, 40.0, 81.5))
    assert list(d.ids(kinds=radevad.POLYLINES)) == [pid, wid, cid]


def test_ellipse_and_its_arc(d):
    full = d.ellipse(10, 20, 6, 0, 0.5)
    assert d.rect(full) == pytest.approx((4.0, 17.0, 16.0, 23.0))
    # The major axis up, the minor one (turned +90 degrees) to the left: the point at t is
    # (-sin t, 4 cos t), so 90 to 270 degrees is the lower half.
    half = d.ellipse(0, 0, 0, 4, 0.25, 90, 270)
    assert d.rect(half) == pytest.approx((-1.0, -4.0, 1.0, 0.0), abs=1e-12)
    assert list(d.ids(kinds=radevad.ELLIPSES)) == [full, half]


def test_spline_by_control_points_fit_points_and_numpy(d):
    np = pytest.importorskip("numpy")
    # The rational quarter circle of radius 10.
    q = d.spline([(10, 0), (10, 10), (0, 10)], degree=2, weights=[1, math.sqrt(0.5), 1], knots=[0, 0, 0, 1, 1, 1])
    assert d.rect(q) == pytest.approx((0.0, 0.0, 10.0, 10.0), abs=1e-12)
    fit = np.array([[0.0, 0.0], [10.0, 5.0], [20.0, 0.0]])
    f = d.spline(fit_points=fit)
    x1, y1, x2, y2 = d.rect(f)
    assert (x1, x2) == pytest.approx((0.0, 20.0)) and y2 >= 5.0
    arr = d.polyline(np.array([[0.0, 0.0, 0.0], [5.0, 0.0, 0.0], [5.0, 5.0, 0.0]]))
    assert d.rect(arr) == (0.0, 0.0, 5.0, 5.0)
    assert list(d.ids(kinds=radevad.SPLINES)) == [q, f]


@pytest.mark.parametrize("call, reason", [
    (lambda d: d.polyline([(0, 0)]), "fewer than two vertices"),
    (lambda d: d.polyline([(0, 0), (float("nan"), 1)]), "vertex 1 is not a finite number"),
    (lambda d: d.polyline([(0, 0), (1, 1)], const_width=-1), "width"),
    (lambda d: d.ellipse(0, 0, 1, 0, 1.5), "ratio"),
    (lambda d: d.ellipse(0, 0, 0, 0, 0.5), "no length"),
    (lambda d: d.ellipse(0, 0, 1, 0, 0.5, float("inf")), "start angle"),
    (lambda d: d.spline([(0, 0), (1, 1)], degree=3), "fewer control points than the degree"),
    (lambda d: d.spline([(0, 0), (1, 1), (2, 0)], degree=2, knots=[0, 0, 1, 1]), "4 knots"),
    (lambda d: d.spline([(0, 0), (1, 1), (2, 0)], degree=2, weights=[1, 0, 1]), "weight"),
    (lambda d: d.spline(fit_points=[(1, 1), (1, 1)]), "distinct"),
])
def test_bad_curves_are_refused_with_the_reason(d, call, reason):
    with pytest.raises(radevad.BadInputError, match=reason):
        call(d)
    assert d.entity_count == 0


def test_curves_round_trip_through_dxf(d, tmp_path):
    d.polyline([(0, 0, 0.5), (30, 0, 0), (30, 20, -1)], closed=True, widths=[(1, 2), (2, 0), (0, 0)])
    d.ellipse(50, 10, 8, 3, 0.4, 30, 300)
    d.spline([(60, 0), (70, 20), (80, 0), (90, 10)], degree=3, weights=[1, 2, 0.5, 1])
    d.spline(fit_points=[(100, 0), (110, 10), (120, 0)])
    before = [entity_data(d, k) for k in (radevad.POLYLINES, radevad.ELLIPSES, radevad.SPLINES)]
    path = tmp_path / "curves.dxf"
    d.export(path)
    back = radevad.Drawing()
    try:
        assert back.import_dxf(path) == 4
        assert [entity_data(back, k) for k in (radevad.POLYLINES, radevad.ELLIPSES, radevad.SPLINES)] == before
    finally:
        back.close()
