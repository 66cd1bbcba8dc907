"""Justified texts from Python: each way of naming a justification gives the box the library's
rule puts it in, and a justification it cannot name is refused with the reason."""
import pytest

import radevad

# "AB" at height 2.5 is 2 characters of 0.4 * 2.5 wide (the library's width factor), 2.5 tall.
W, H = 2.0, 2.5
# align, end, the box's (min_x, min_y, max_x, max_y) for a text justified on (10, 20).
CASES = [
    (None, None, (10, 20, 10 + W, 20 + H)),
    ("left", None, (10, 20, 10 + W, 20 + H)),
    ("center", None, (10 - W / 2, 20, 10 + W / 2, 20 + H)),
    ("right", None, (10 - W, 20, 10, 20 + H)),
    ("middle", None, (10 - W / 2, 20 - H / 2, 10 + W / 2, 20 + H / 2)),
    ("TR", None, (10 - W, 20 - H, 10, 20)),
    ("mc", None, (10 - W / 2, 20 - H / 2, 10 + W / 2, 20 + H / 2)),
    ("BL", None, (10, 20, 10 + W, 20 + H)),
    ((1, 3), None, (10 - W / 2, 20 - H, 10 + W / 2, 20)),
    ("fit", (15, 20), (10, 20, 15, 20 + H)),
    ("aligned", (15, 20), (10, 20, 15, 20 + H * 5 / W)),
]


@pytest.mark.parametrize("align, end, want", CASES, ids=[str(c[0]) for c in CASES])
def test_justified_text_box(d, align, end, want):
    tid = d.text(10, 20, "AB", 2.5, align=align, end=end)
    got = d.rect(tid)
    assert got == pytest.approx(want, abs=1e-9)


@pytest.mark.parametrize("align, end, reason", [
    ("justified", None, "unknown alignment"),
    ((6, 0), None, "unknown horizontal alignment"),
    ((0, 4), None, "unknown vertical alignment"),
    ((3, 2), (1, 1), "take the baseline"),
    ("fit", None, "end is given"),
    ("center", (1, 1), "end is given"),
])
def test_bad_justification_is_refused(d, align, end, reason):
    with pytest.raises(radevad.BadInputError, match=reason):
        d.text(0, 0, "x", 2.5, align=align, end=end)


def test_mtext_reads_back_and_wraps(d):
    mid = d.mtext(10, 20, "\\H3;Title\\PNote that wraps", 2.5, 20, attachment=5, angle=15, color=3)
    e = d.entity(mid)
    assert e.kind == "mtext"
    assert e.text == "\\H3;Title\\PNote that wraps"
    assert (e.height, e.wrap_width, e.attachment, e.angle, e.line_spacing) == (2.5, 20, 5, 15, 1)
    assert e.points == ((10, 20),)
    assert mid in d.ids(kinds=radevad.MTEXTS)


@pytest.mark.parametrize("kwargs, reason", [
    (dict(height=0), "height must be above 0"),
    (dict(width=-1), "width must be 0"),
    (dict(attachment=10), "unknown attachment"),
])
def test_bad_mtext_is_refused(d, kwargs, reason):
    args = dict(height=2.5, width=0, attachment=1)
    args.update(kwargs)
    with pytest.raises(radevad.BadInputError, match=reason):
        d.mtext(0, 0, "x", args["height"], args["width"], attachment=args["attachment"])
