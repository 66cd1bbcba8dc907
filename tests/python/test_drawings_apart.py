"""Drawings kept apart: each has its own drawing state (origin, attributes, named points, an open
block) and its own IDs, closing one ends its block, and threads drawing at once never mix."""
import gc
import sys
import threading

import pytest

import radevad
from radevad import api

BACK = "背面"


def start_of(d, id_):
    return d.entity(id_).points[0]


# Each case: what `a` sets, then what `b` (which has the same layers) must not see of it, then
# what `a` still has after `b` drew.
def _set_origin(a):
    a.start(100, 100)


def _origin_apart(b):
    return start_of(b, b.line(0, 0, 10, 0)) == (0.0, 0.0)


def _origin_kept(a):
    return start_of(a, a.line(0, 0, 10, 0)) == (100.0, 100.0)


def _set_attributes(a):
    a.start(layer=BACK, line_style=2)


def _attributes_apart(b):
    e = b.entity(b.line(0, 0, 10, 0))
    return (e.layer, e.line_style) == ("图层", 1)


def _attributes_kept(a):
    e = a.entity(a.line(0, 0, 10, 0))
    return (e.layer, e.line_style) == (BACK, 2)


def _set_point(a):
    a.add_point("P", 5, 6)


def _point_apart(b):
    with pytest.raises(radevad.BadInputError):
        b.get_point("P")
    b.add_point("P", 1, 1)
    return b.get_point("P") == (1.0, 1.0)


def _point_kept(a):
    return a.get_point("P") == (5.0, 6.0)


def _set_named_origin(a):
    a.add_point("O", 7, 8)
    a.start(at="O")


def _named_origin_kept(a):
    a.change_point("O", 9, 9)  # a named origin follows its point
    return start_of(a, a.line(0, 0, 1, 0)) == (9.0, 9.0)


def _set_block(a):
    a.begin_block()
    assert a.line(0, 0, 10, 0) == 0  # captured: no ID


def _block_apart(b):
    id_ = b.line(0, 5, 10, 5)
    return id_ > 0 and b.entity_count == 1


def _block_kept(a):
    assert a.line(0, 1, 10, 1) == 0
    a.end_block("A")
    return (a.entity_count, a.block_count) == (0, 1) and a.rect(a.insert("A", 0, 0)) == (0.0, 0.0, 10.0, 1.0)


CONTEXT_CASES = [
    ("origin", _set_origin, _origin_apart, _origin_kept),
    ("attributes", _set_attributes, _attributes_apart, _attributes_kept),
    ("named point", _set_point, _point_apart, _point_kept),
    ("named origin", _set_named_origin, _origin_apart, _named_origin_kept),
    ("open block", _set_block, _block_apart, _block_kept),
]


def test_the_context_table_is_whole():
    assert len(CONTEXT_CASES) == 5


@pytest.mark.parametrize("name,set_on_a,apart_on_b,kept_on_a", CONTEXT_CASES,
                         ids=[c[0] for c in CONTEXT_CASES])
def test_one_drawings_state_never_reaches_another(name, set_on_a, apart_on_b, kept_on_a):
    a, b = radevad.Drawing(), radevad.Drawing()
    a.init_layers()
    b.init_layers()
    set_on_a(a)
    assert apart_on_b(b)
    assert kept_on_a(a)


@pytest.mark.parametrize("how", ["close while attached", "close after another drew", "dropped"])
def test_closing_a_drawing_during_a_block_ends_the_block(how):
    gc.collect()
    live = radevad._radevad._live_entities()
    a, b = radevad.Drawing(), radevad.Drawing()
    a.begin_block()
    a.line(0, 0, 1, 0)
    a.circle(0, 0, 1)
    if how == "close after another drew":
        b.line(0, 0, 1, 1)
    if how == "dropped":
        del a
        gc.collect()
    else:
        a.close()
    # The other drawing draws, captures and ends a block of its own; nothing of a's is left.
    assert b.line(5, 5, 6, 6) > 0
    with b.block("B"):
        b.line(0, 0, 2, 0)
    assert b.block_count == 1
    b.close()
    assert radevad._radevad._live_entities() == live, "the captured entities were freed"
    assert api.EndDrawBlock(0.0, 0.0, "x") == 0, "no block is open in the library"


def _by_id_calls():
    return [
        ("move_to", lambda d, i: d.move_to(i, 50, 50)),
        ("move_to at", lambda d, i: d.move_to(i, at="Q")),
        ("rotate", lambda d, i: d.rotate(i, 90, 0, 0)),
        ("mirror", lambda d, i: d.mirror(i, 90, 0, 0)),
        ("zoom", lambda d, i: d.zoom(i, 3, 0, 0)),
        ("scale", lambda d, i: d.scale(i, 2, 2, 0, 0)),  # given a block reference
        ("set_color", lambda d, i: d.set_color(i, 1)),
        ("set_width", lambda d, i: d.set_width(i, 9)),
        ("set_visible", lambda d, i: d.set_visible(i, False)),
        ("highlight", lambda d, i: d.highlight(i, 1, True)),
        ("delete", lambda d, i: d.delete(i)),
        ("rect", lambda d, i: d.rect(i)),
        ("point_of", lambda d, i: d.point_of(i)),
        ("entity", lambda d, i: d.entity(i)),
    ]


BY_ID = _by_id_calls()


def test_the_by_id_table_is_whole():
    assert len(BY_ID) == 14


@pytest.mark.parametrize("name,call", BY_ID, ids=[c[0] for c in BY_ID])
def test_another_drawings_id_is_refused(name, call):
    a, b = radevad.Drawing(), radevad.Drawing()
    for d in (a, b):
        d.add_point("Q", 1, 1)
        with d.block("T"):
            d.line(0, 0, 1, 0)
    # A point entity takes every call but scale, which takes a block reference.
    own = a.insert("T", 3, 4) if name == "scale" else a.point(1, 2)
    b.insert("T", 0, 0) if name == "scale" else b.point(1, 2)  # b has one of its own
    before = a.entity(own)
    with pytest.raises(radevad.MissingEntityError) as info:
        call(b, own)
    assert "of this drawing" in str(info.value) and str(own) in str(info.value)
    after = a.entity(own)
    assert (after.points, after.color, after.width, after.hidden, after.scale) == \
        (before.points, before.color, before.width, before.hidden, before.scale)
    assert a.entity_count == 1
    call(a, own)  # its own drawing takes it


def test_every_way_of_issuing_ids_gives_them_to_the_drawing(tmp_path):
    a, b = radevad.Drawing(), radevad.Drawing()
    with a.block("T"):
        a.line(0, 0, 1, 0)
    a.point(7, 7)
    made = {
        "insert": a.insert("T", 5, 5),
        "batch": int(a.lines([(0, 0, 1, 1)])[0]),
        "base point": [i for i in a.base_points() if i > 0],
    }
    assert made["base point"]
    with a:
        made["raw layer"] = api.DrawLine(0, 0, 3, 3, -1, -1, False)  # drawn into the attached a
    a.save(tmp_path / "t")
    c = radevad.Drawing()
    c.load(tmp_path / "t.3xqdg")
    assert c.adopt() == a.entity_count
    a.export(tmp_path / "t.dxf")
    assert b.import_dxf(tmp_path / "t.dxf") > 0
    for what, ids in list(made.items()) + [("adopted", list(c.ids())), ("imported", list(b.ids()))]:
        owner = {"adopted": c, "imported": b}.get(what, a)
        for id_ in ids if isinstance(ids, list) else [ids]:
            owner.rect(int(id_))  # its drawing takes it
            other = a if owner is not a else b
            with pytest.raises(radevad.MissingEntityError):
                other.rect(int(id_))


def _draw_in_threads(targets, per_thread):
    """Runs one thread per target (drawing, y) drawing per_thread lines at that y, switching
    threads as often as the interpreter allows; returns each thread's IDs."""
    ids = [[] for _ in targets]
    errors = []
    go = threading.Barrier(len(targets))

    def work(k, d, y):
        try:
            go.wait()
            for i in range(per_thread):
                ids[k].append(d.line(i, y, i + 1, y))
        except Exception as e:  # pragma: no cover - reported below
            errors.append(e)

    old = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    try:
        threads = [threading.Thread(target=work, args=(k, d, y)) for k, (d, y) in enumerate(targets)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    finally:
        sys.setswitchinterval(old)
    assert not errors, errors
    return ids


def test_two_threads_with_a_drawing_each_never_mix():
    n = 20000
    d0, d1 = radevad.Drawing(), radevad.Drawing()
    d0.start(1000, 0)  # each drawing's own origin applies to its own thread's lines only
    ids = _draw_in_threads([(d0, 0), (d1, 1)], n)
    assert (d0.entity_count, d1.entity_count) == (n, n)
    for d, mine, x0, y in ((d0, ids[0], 1000.0, 0.0), (d1, ids[1], 0.0, 1.0)):
        assert sorted(d.ids().tolist()) == sorted(mine)
        assert all(d.rect(i)[1] == y and d.rect(i)[0] >= x0 for i in mine[::97])
    assert not set(ids[0]) & set(ids[1])


def test_one_drawing_shared_by_two_threads_stays_whole():
    n = 20000
    d = radevad.Drawing()
    d.start(0, 100)
    ids = _draw_in_threads([(d, 0), (d, 1)], n)
    everything = ids[0] + ids[1]
    assert d.entity_count == 2 * n
    assert len(set(everything)) == 2 * n and 0 not in everything
    assert sorted(d.ids().tolist()) == sorted(everything)
    for k in (0, 1):
        assert all(d.rect(i)[1] == 100 + k for i in ids[k][::97])


def test_a_refused_block_name_leaves_the_block_open():
    d = radevad.Drawing()
    d.begin_block()
    d.line(0, 0, 1, 0)
    with pytest.raises(radevad.BadInputError):
        d.end_block("emoji \U0001F600")  # GBK lacks it: the library keeps the block open
    assert d.line(0, 1, 1, 1) == 0, "still captured: no ID, and no error"
    d.end_block("B")
    assert d.block_count == 1 and d.rect(d.insert("B", 0, 0)) == (0.0, 0.0, 1.0, 1.0)
    with pytest.raises(radevad.BadInputError):
        d.frozen_line(0, 0, 1, 0, "no such layer")  # outside a block a 0 is a failure again
