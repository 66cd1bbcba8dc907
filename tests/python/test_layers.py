"""Layers as CAD has them and DXF symbols as blocks, from Python: create_layer, layers(),
set_layer, import_dxf_block; their refusals; the layers' round trip through DXF as ezdxf reads it."""
import os

import pytest

import radevad

LAMP = os.path.join(os.environ.get("RADEVAD_SOURCE_DIR", ""), "examples", "symbols", "lamp.dxf")


def test_create_layer_and_layers_read_back_every_property(d):
    lid = d.create_layer("电气", color=radevad.rgb(10, 20, 30), line_style=3, width=50, on=False,
                         locked=True, plotted=False)
    d.create_layer("frozen", frozen=True)
    layers = d.layers()
    assert [l.name for l in layers] == ["图层", "电气", "frozen"]
    e = layers[1]
    assert e == radevad.Layer("电气", lid, radevad.rgb(10, 20, 30), 3, 50, False, False, True, False)
    assert layers[2].frozen and layers[2].on and layers[2].plotted and layers[2].width == -1


@pytest.mark.parametrize("name,reason", [("", "empty"), ("a:b", "':'"), ("a|b", "'|'"), ("a\tb", "control"),
                                         ("图层", "exists already")])
def test_create_layer_refuses_names_dxf_cannot_hold(d, name, reason):
    with pytest.raises(radevad.BadInputError, match=reason):
        d.create_layer(name)
    assert len(d.layers()) == 1


def test_set_layer_changes_and_renames(d):
    d.create_layer("a", color=2)
    d.set_layer("a", name="b", color=4, width=13, frozen=True)
    (front, b) = d.layers()
    assert (b.name, b.color, b.width, b.frozen) == ("b", 4, 13, True)
    with pytest.raises(radevad.BadInputError, match="width 7"):
        d.set_layer("b", width=7)
    with pytest.raises(TypeError):
        d.set_layer("b", colour=1)
    assert d.layers()[1] == b


def test_layers_come_back_from_dxf_as_made_and_ezdxf_reads_them(d, tmp_path):
    d.create_layer("L1", color=1, line_style=2, width=25, locked=True)
    d.create_layer("L2", color=3, frozen=True, plotted=False)
    made = d.layers()
    path = tmp_path / "layers.dxf"
    d.export(path)
    ezdxf = pytest.importorskip("ezdxf")
    doc = ezdxf.readfile(str(path))
    l1, l2 = doc.layers.get("L1"), doc.layers.get("L2")
    assert (l1.color, l1.dxf.linetype, l1.dxf.lineweight, l1.is_locked(), l1.is_frozen()) == (1, "DASHED", 25, True, False)
    assert (l2.color, l2.is_frozen(), l2.dxf.plot) == (3, True, 0)
    back = radevad.Drawing()
    back.attach()
    back.import_dxf(path)
    assert [l for l in back.layers() if l.name in ("L1", "L2")] == [
        m._replace(id=l.id) for m, l in zip(made[1:], [l for l in back.layers() if l.name in ("L1", "L2")])]
    back.close()


def test_import_dxf_block_inserts_the_symbol_and_refuses_a_taken_name(d):
    did = d.import_dxf_block(LAMP, "lamp")
    assert did > 0
    ref = d.insert("lamp", 10, 20)
    d.zoom(ref, 2.0, 10, 20)
    assert d.entity(ref).block == "lamp"
    assert "LAMP" in [l.name for l in d.layers()]
    before = d.block_count
    with pytest.raises(radevad.FileError, match="defined already"):
        d.import_dxf_block(LAMP, "lamp")
    with pytest.raises(radevad.FileError):
        d.import_dxf_block("/nonexistent.dxf", "other")
    assert d.block_count == before
