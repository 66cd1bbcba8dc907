"""Drawing.entity(): every kind read back by ID, and the clean-up of an imported frame by what
its entities are."""
import importlib.util
import os

import pytest

import radevad

SOURCE = os.environ.get("RADEVAD_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))


def _write_logo(path):
    # The example's 64 x 64 picture, so that no second PNG writer is needed.
    spec = importlib.util.spec_from_file_location("panel_layout", os.path.join(SOURCE, "examples", "panel_layout.py"))
    example = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(example)
    example.write_logo(str(path))


def _block(d):
    with d.block("端子"):
        d.line(0, 0, 4, 0)
    ref = d.insert("端子", 5, 6)
    d.scale(ref, 2, 3, 5, 6)
    d.rotate(ref, 30, 5, 6)
    return ref


def _frozen(d):
    d.create_frozen_layer("框")
    return d.frozen_line(0, 0, 5, 0, "框", color=4)


# Each case: a name, how to make the entity, then the fields it must read back with (the fields
# not named must be None, points and the common fields excepted).
CASES = [
    ("line", lambda d, tmp: d.line(1, 2, 3, 4, color=1, width=5, hidden=True),
     dict(kind="line", points=((1, 2), (3, 4)), color=1, width=5, hidden=True, line_style=1)),
    ("frozen line", lambda d, tmp: _frozen(d),
     dict(kind="frozen_line", layer="框", points=((0, 0), (5, 0)), color=4, line_style=1)),
    ("circle", lambda d, tmp: d.circle(10, 20, 5),
     dict(kind="circle", points=((10, 20),), radius=5, start_angle=0, end_angle=360, line_style=1)),
    ("arc", lambda d, tmp: d.arc(0, 0, 2, 30, 120, color=radevad.rgb(1, 2, 3)),
     dict(kind="arc", points=((0, 0),), radius=2, start_angle=30, end_angle=120, line_style=1,
          color=radevad.rgb(1, 2, 3))),
    ("text", lambda d, tmp: d.text(1, 2, "配电箱 ①", 3.5, 30),
     dict(kind="text", points=((1, 2),), text="配电箱 ①", height=3.5, angle=30)),
    ("point", lambda d, tmp: d.point(1, 2, 7, 4.5),
     dict(kind="point", points=((1, 2),), value=7, dvalue=4.5)),
    ("temp point", lambda d, tmp: d.temp_point(3, 4), dict(kind="temp_point", points=((3, 4),))),
    ("leader", lambda d, tmp: d.leader(0, 0, 10, 10, "标签"),
     dict(kind="leader", points=((0, 0), (0, 0), (10, 10)), text="标签", height="any",
          color=-1)),  # stored as given: "no value", drawn in the default colour
    ("image", lambda d, tmp: (_write_logo(tmp / "logo.png"), d.image(10, 20, tmp / "logo.png"))[1],
     dict(kind="image", points=((10, 20), (74, 20), (74, 84), (10, 84)), angle=0, file="any")),
    ("block reference", lambda d, tmp: _block(d),
     dict(kind="block_ref", points=((5, 6),), block="端子", scale=(2, 3), rotation=30)),
]


def test_the_table_has_every_kind():
    assert len(CASES) == 10
    assert {c[2]["kind"] for c in CASES} == {"line", "frozen_line", "circle", "arc", "text", "point",
                                             "temp_point", "leader", "image", "block_ref"}


@pytest.mark.parametrize("name,make,want", CASES, ids=[c[0] for c in CASES])
def test_entity_reads_each_kind_back(d, tmp_path, name, make, want):
    id_ = make(d, tmp_path)
    e = d.entity(id_)
    want = dict(dict(id=id_, layer="图层", color=7, width=0, hidden=False), **want)
    for field in radevad.Entity.__slots__:
        got = getattr(e, field)
        if field not in want:
            assert got is None, field
        elif want[field] == "any":
            assert got, field
        elif field == "rotation":
            assert got == pytest.approx(want[field]), field
        else:
            assert got == want[field], field
    assert "kind=%r" % want["kind"] in repr(e)


def test_entity_follows_edits_and_refuses_what_is_gone(d):
    a = d.line(0, 0, 10, 0)
    d.move_to(a, 5, 5)
    d.set_color(a, 3)
    d.set_visible(a, False)
    e = d.entity(a)
    assert (e.points, e.color, e.hidden) == (((5, 5), (15, 5)), 3, True)
    d.delete(a)
    with pytest.raises(radevad.MissingEntityError) as info:
        d.entity(a)
    assert str(a) in str(info.value)
    with pytest.raises(radevad.MissingEntityError):
        d.entity(123456)


def test_an_imported_frame_is_cleaned_by_what_its_entities_are(tmp_path):
    # A title block drawn by someone else: its frame, a title and a logo-sized box. Only the
    # title goes, found by kind and text, not guessed by size.
    src = radevad.Drawing()
    src.lines([(0, 0, 420, 0), (420, 0, 420, 297), (420, 297, 0, 297), (0, 297, 0, 0)])
    src.text(300, 20, "标题栏", 5)
    src.text(300, 10, "图号 A-1", 3.5)
    src.circle(30, 30, 5)
    src.export(tmp_path / "frame.dxf")

    d = radevad.Drawing()
    assert d.import_dxf(tmp_path / "frame.dxf") == 7
    found = [e for e in map(d.entity, map(int, d.ids())) if e.kind == "text" and e.text == "标题栏"]
    assert len(found) == 1 and found[0].height == pytest.approx(5)
    d.delete(found[0].id)
    kinds = sorted(d.entity(int(i)).kind for i in d.ids())
    assert kinds == ["circle", "line", "line", "line", "line", "text"]


def test_an_image_drawn_in_a_block_goes_into_it(d, tmp_path):
    _write_logo(tmp_path / "logo.png")
    with d.block("标志"):
        assert d.image(0, 0, tmp_path / "logo.png") == 0  # no ID inside a mode-0 block
    assert d.entity(d.insert("标志", 10, 10)).block == "标志"
    assert d.rect(d.insert("标志", 10, 10)) == (10.0, 10.0, 74.0, 74.0)
