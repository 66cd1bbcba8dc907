"""The Pythonic layer: every method once, the errors, attachment with two drawings, batches,
text round trips and the lifetime of a drawing's database."""
import gc
import os
import weakref

import pytest

import radevad
from radevad import api

FRONT, BACK = "图层", "背面"


def make_block(d):
    with d.block("端子", 0, 0):
        d.line(-4, -12, 4, -12)
        d.circle(0, 7, 2.5)


# Each case: a name, what to do with a drawing holding one line `a` (and a block "端子", named
# point "P" at (5, 5), a point entity `p`), and a check of the drawing afterwards.
def _cases():
    def moved(d, ids):
        d.move_to(ids["a"], 10, 20)
        return d.rect(ids["a"]) == (10.0, 20.0, 20.0, 20.0)

    def moved_to_point(d, ids):
        d.move_to(ids["a"], at="P")
        return d.rect(ids["a"])[:2] == (5.0, 5.0)

    def rotated(d, ids):
        d.rotate(ids["a"], 90, 0, 0)
        x1, y1, x2, y2 = d.rect(ids["a"])
        return abs(x1) < 1e-12 and abs(x2) < 1e-12 and abs(y2 - 10) < 1e-12

    def mirrored(d, ids):
        d.mirror(ids["a"], 90, 0, 0)
        return d.rect(ids["a"])[0] == -10.0

    def zoomed(d, ids):
        d.zoom(ids["a"], 2, 0, 0)
        return d.rect(ids["a"])[2] == 20.0

    def scaled(d, ids):
        ref = d.insert("端子", 0, 0)
        d.scale(ref, 3, 1, 0, 0)
        with pytest.raises(radevad.MissingEntityError):
            d.scale(ids["a"], 3, 1, 0, 0)  # only a block reference takes scale factors
        return d.rect(ref)[2] == 12.0

    def coloured(d, ids):
        d.set_color(ids["a"], radevad.rgb(1, 2, 3))
        d.set_width(ids["a"], 5)
        d.set_visible(ids["a"], False)
        d.highlight(ids["a"], 1, True)
        d.highlight(ids["a"], 1, False)
        return True

    def deleted(d, ids):
        d.delete(ids["a"])
        with pytest.raises(radevad.MissingEntityError):
            d.rect(ids["a"])
        return True

    def entities(d, ids):
        made = [d.frozen_line(0, 0, 1, 1, "F"), d.point(1, 2, 3, 4.5), d.temp_point(3, 4),
                d.circle(0, 0, 5), d.arc(0, 0, 5, 0, 90), d.text(0, 0, "中文 Text", 3.5),
                d.leader(0, 0, 10, 10, "标签"), d.insert("端子", 50, 50), d.insert("端子", at="P")]
        return all(i > 0 for i in made) and len(set(made)) == len(made)

    def point_entity(d, ids):
        return d.point_of(ids["p"]) == (1.0, 2.0)

    def named_points(d, ids):
        d.add_point("Q", 1, 1, ref="P")
        assert d.get_point("Q") == (6.0, 6.0)
        d.change_point("Q", 7, 8)
        assert d.get_point("Q") == (7.0, 8.0)
        d.delete_point("Q")
        with pytest.raises(radevad.BadInputError):
            d.get_point("Q")
        d.clear_points()
        with pytest.raises(radevad.BadInputError):
            d.get_point("P")
        return True

    def context(d, ids):
        with d.context(100, 50):
            b = d.line(0, 0, 1, 0)
        c = d.line(0, 0, 1, 0)
        return d.rect(b)[:2] == (100.0, 50.0) and d.rect(c)[:2] == (0.0, 0.0)

    def layers(d, ids):
        d.init_layers()
        with d.context(layer=BACK):
            b = d.line(0, 0, 1, 1)
        d.back()
        d.front()
        assert d.ids(layer=BACK).tolist() == [b]
        lid = d.create_frozen_layer("框")
        d.delete_frozen_layer("框")
        return lid > 0

    def styles(d, ids):
        d.text_style(5, 0.8)
        return True

    def delete_all(d, ids):
        d.delete_all()
        return d.entity_count == 0

    def base_points(d, ids):
        return len(d.base_points()) == 4

    return [("move_to", moved), ("move_to at", moved_to_point), ("rotate", rotated),
            ("mirror", mirrored), ("zoom", zoomed), ("scale", scaled), ("properties", coloured),
            ("delete", deleted), ("every entity", entities), ("point_of", point_entity),
            ("named points", named_points), ("context", context), ("layers", layers),
            ("text_style", styles), ("delete_all", delete_all), ("base_points", base_points)]


CASES = _cases()


def test_the_table_covers_every_case():
    assert len(CASES) == 16


@pytest.mark.parametrize("name,case", CASES, ids=[c[0] for c in CASES])
def test_method(d, name, case):
    d.create_frozen_layer("F")
    make_block(d)
    d.add_point("P", 5, 5)
    ids = {"a": d.line(0, 0, 10, 0), "p": d.point(1, 2)}
    assert case(d, ids)


def test_files_round_trip_with_chinese(d, tmp_path):
    a = d.text(0, 0, "配电箱 ℃ ① ABC", 3.5)
    d.line(0, 0, 10, 10)
    d.save(tmp_path / "中文图")
    assert (tmp_path / "中文图.3xqdg").exists()
    e = radevad.Drawing()
    e.load(tmp_path / "中文图.3xqdg")
    assert e.entity_count == 2
    assert e.adopt() == 2
    assert e.adopt() == 0
    texts = e.ids(kinds=radevad.TEXTS)
    assert len(texts) == 1
    e.move_to(int(texts[0]), 5, 5)
    e.save(str(tmp_path / "again"))
    for ext in ("dxf", "svg", "pdf", "png"):
        e.export(tmp_path / ("again." + ext))
        assert (tmp_path / ("again." + ext)).stat().st_size > 0
    dxf = (tmp_path / "again.dxf").read_bytes()
    assert b"AC1021" in dxf and "配电箱 ℃ ① ABC".encode("utf-8") in dxf  # R2007 in UTF-8 by default
    e.export(tmp_path / "old.dxf", dxf_version="R2000")
    old = (tmp_path / "old.dxf").read_bytes()
    assert b"AC1015" in old and "配电箱 ℃ ① ABC".encode("gbk") in old
    e.export(tmp_path / "new.dxf", dxf_version="r2018")
    assert b"AC1032" in (tmp_path / "new.dxf").read_bytes()
    with pytest.raises(ValueError):
        e.export(tmp_path / "x.dxf", dxf_version="R14")
    assert not (tmp_path / "x.dxf").exists()
    assert a > 0


def test_export_on_a_sheet(d, tmp_path):
    d.line(0, 0, 400, 250)
    d.export(tmp_path / "a3.pdf", page="A3-landscape", scale=1)
    d.export(tmp_path / "a3.svg", page="a3", scale=1)
    svg = (tmp_path / "a3.svg").read_text(encoding="utf-8")
    assert 'width="420mm"' in svg and 'height="297mm"' in svg
    with radevad.Drawing() as big:
        big.line(0, 0, 840, 594)
        with pytest.raises(radevad.FileError, match="needs 840 x 594 mm at 1:1; A3 landscape is 420 x 297 mm"):
            big.export(tmp_path / "big.svg", page="A3", scale=1)
        for option, units in (("fit", "840"), ("clip", "420")):
            big.export(tmp_path / "big.svg", page="A3", scale=1, **{option: True})
            assert 'viewBox="0 0 %s ' % units in (tmp_path / "big.svg").read_text(encoding="utf-8"), option
    d.export(tmp_path / "w.png", png_width=300)
    assert (tmp_path / "w.png").read_bytes()[16:20] == (300).to_bytes(4, "big")
    with pytest.raises(ValueError):
        d.export(tmp_path / "x.pdf", page="B5")
    with pytest.raises(TypeError):
        d.export(tmp_path / "x.pdf", paper="A3")


def test_import_dxf_gives_every_entity_an_id(tmp_path):
    src = radevad.Drawing()
    src.line(0, 0, 100, 50, color=1)
    src.circle(10, 10, 5)
    src.text(0, 60, "标题栏", 5)
    src.export(tmp_path / "frame.dxf")
    d = radevad.Drawing()
    assert d.import_dxf(tmp_path / "frame.dxf") == 3
    texts = d.ids(kinds=radevad.TEXTS)
    assert len(texts) == 1
    d.move_to(int(texts[0]), 5, 5)
    assert d.rect(int(texts[0]))[:2] == (5.0, 5.0)
    assert len(d.ids()) == 3
    (tmp_path / "broken.dxf").write_bytes(b"0\nSECTION\n2\nENTITIES\n0\nLINE\n10\nnot a number\n")
    with pytest.raises(radevad.FileError) as info:
        d.import_dxf(tmp_path / "broken.dxf")
    assert "line" in str(info.value)
    assert len(d.ids()) == 3, "a refused file leaves the drawing as it was"
    radevad.Drawing().export(tmp_path / "empty.dxf")
    assert d.import_dxf(tmp_path / "empty.dxf") == 0, "a file with no entity is no failure"
    assert d.entity_count == 0


def test_ids_filters(d):
    a = d.line(0, 0, 1, 1)
    c = d.circle(50, 50, 1)
    t = d.text(100, 100, "x", 2)
    assert d.ids().tolist() == [a, c, t]
    assert d.ids(kinds=radevad.CIRCLES | radevad.TEXTS).tolist() == [c, t]
    assert d.ids(within=(40, 40, 60, 60)).tolist() == [c]
    assert d.ids(layer="nothing").tolist() == []


@pytest.mark.parametrize("call,error", [
    (lambda d: d.move_to(12345, 0, 0), radevad.MissingEntityError),
    (lambda d: d.delete(12345), radevad.MissingEntityError),
    (lambda d: d.rect(12345), radevad.MissingEntityError),
    (lambda d: d.insert("no such block", 0, 0), radevad.BadInputError),
    (lambda d: d.frozen_line(0, 0, 1, 1, "no such layer"), radevad.BadInputError),
    (lambda d: d.get_point("nowhere"), radevad.BadInputError),
    (lambda d: d.text(0, 0, "emoji \U0001F600", 3), radevad.BadInputError),
    (lambda d: d.text(0, 0, "zero\0byte", 3), radevad.BadInputError),
    (lambda d: d.load("/nonexistent/folder/x.3xqdg"), radevad.FileError),
    (lambda d: d.import_dxf("/nonexistent/x.dxf"), radevad.FileError),
    (lambda d: d.image(0, 0, "/nonexistent/x.png"), radevad.FileError),
    (lambda d: d.export("/nonexistent/folder/x.svg"), radevad.FileError),
    (lambda d: d.export("x.unknown"), radevad.FileError),
    (lambda d: d.lines([(0, 0, 1)]), ValueError),
])
def test_errors_raise_with_the_reason(d, call, error):
    gc.collect()  # drawings earlier tests left to the collector must not be freed during the call
    live = radevad._radevad._live_entities()
    before = d.entity_count
    with pytest.raises(error) as info:
        call(d)
    assert isinstance(info.value, (radevad.Error, ValueError))
    assert str(info.value)
    assert d.entity_count == before
    assert radevad._radevad._live_entities() == live


def test_the_reason_names_the_id(d):
    with pytest.raises(radevad.MissingEntityError) as info:
        d.move_to(4242, 0, 0)
    assert "4242" in str(info.value)


def test_each_call_attaches_its_own_drawing():
    a, b = radevad.Drawing(), radevad.Drawing()
    la = a.line(0, 0, 1, 1)
    lb = b.line(0, 0, 2, 2)
    a.circle(0, 0, 1)
    assert (a.entity_count, b.entity_count) == (2, 1)
    assert b.rect(lb) == (0.0, 0.0, 2.0, 2.0)
    assert a.rect(la) == (0.0, 0.0, 1.0, 1.0)
    with a:
        api.DrawLine(0, 0, 3, 3, -1, -1, False)  # the raw layer draws into the attached one
    assert a.entity_count == 3
    with b as same:
        assert same is b
        api.DrawLine(0, 0, 3, 3, -1, -1, False)
    assert api.DrawLine(0, 0, 1, 1, -1, -1, False) == 0, "nothing is attached after the with"
    assert b.entity_count == 2
    a.close()
    with pytest.raises(radevad.Error):
        a.line(0, 0, 1, 1)
    assert b.line(0, 0, 1, 1) > 0


def test_batches_make_the_same_drawing_as_single_calls(tmp_path):
    rows = [(i, 0.5 * i, i + 1.25, -i) for i in range(200)]
    centres = [(i, i, 1 + i % 7) for i in range(100)]
    spots = [(i * 2.0, 3.0) for i in range(50)]
    words = ["第%d号" % i for i in range(50)]

    one = radevad.Drawing()
    single = [one.line(*r) for r in rows] + [one.circle(*c) for c in centres] + \
        [one.point(*p) for p in spots] + [one.text(p[0], p[1], w, 2.5) for p, w in zip(spots, words)]
    one.save(tmp_path / "single")

    many = radevad.Drawing()
    batched = list(many.lines(rows)) + list(many.circles(centres)) + list(many.points(spots)) + \
        list(many.texts(spots, words, 2.5))
    many.save(tmp_path / "batched")
    assert len(batched) == len(single)
    assert (tmp_path / "single.3xqdg").read_bytes() == (tmp_path / "batched.3xqdg").read_bytes()


def test_batches_inside_a_block_go_into_the_block():
    d = radevad.Drawing()
    with d.block("排", 0, 0):
        assert list(d.lines([(0, 0, 1, 0), (0, 1, 1, 1), (0, 2, 1, 2)])) == [0, 0, 0]
        assert d.line(0, 3, 1, 3) == 0
    assert d.entity_count == 0
    ref = d.insert("排", 10, 10)
    assert d.rect(ref) == (10.0, 10.0, 11.0, 13.0)


def test_batches_take_numpy_arrays():
    np = pytest.importorskip("numpy")
    d = radevad.Drawing()
    arr = np.arange(40, dtype=np.float64).reshape(10, 4)
    ids = d.lines(arr)
    assert len(ids) == 10 and d.rect(int(ids[3])) == (12.0, 13.0, 14.0, 15.0)
    ints = np.arange(30, dtype=np.int64).reshape(10, 3)  # another type is converted row by row
    assert len(d.circles(ints)) == 10
    assert len(d.lines(arr[:, :][::2])) == 5  # a strided view too


def test_a_deleted_drawing_frees_its_database():
    gc.collect()
    base = radevad._radevad._live_entities()
    for _ in range(10000):
        d = radevad.Drawing()
        d.line(0, 0, 1, 1)
        ref = weakref.ref(d._db)
        del d
    gc.collect()
    assert ref() is None
    assert radevad._radevad._live_entities() == base


def test_a_drawing_dropped_while_attached_leaves_the_library_detached():
    d = radevad.Drawing()
    d.line(0, 0, 1, 1)
    del d
    gc.collect()
    assert api.DrawLine(0, 0, 1, 1, -1, -1, False) == 0


def test_help_says_what_it_returns():
    assert "returns its ID" in radevad.Drawing.line.__doc__
    assert "IDs" in radevad.Drawing.lines.__doc__
