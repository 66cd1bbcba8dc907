"""The Python example draws the C++ example's drawing, and the raw layer has every export."""
import os
import shutil
import subprocess
import sys

import pytest

from radevad import api

SOURCE = os.environ.get("RADEVAD_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
BINARY = os.environ.get("RADEVAD_BINARY_DIR", os.path.join(SOURCE, "build"))


def test_the_python_example_writes_the_cpp_examples_files(tmp_path):
    cpp = os.path.join(BINARY, "examples", "panel_layout")
    if not os.path.exists(cpp):
        pytest.skip("the C++ example is not built")
    out = str(tmp_path) + "/"
    # Both write into the same folder (the drawing file names its logo picture by path), one
    # after the other.
    subprocess.run([cpp, out], check=True, capture_output=True)
    written = {}
    for name in ("panel.3xqdg", "panel_front.dxf", "panel_back.dxf", "panel_front.svg", "panel_back.svg"):
        written[name] = (tmp_path / name).read_bytes()
        (tmp_path / name).unlink()
    env = dict(os.environ)
    subprocess.run([sys.executable, os.path.join(SOURCE, "examples", "panel_layout.py"), out],
                   check=True, capture_output=True, env=env)
    for name, data in written.items():
        assert (tmp_path / name).read_bytes() == data, name
    for name in ("panel_front.pdf", "panel_back.png"):
        assert (tmp_path / name).stat().st_size > 0


RAW = ["AttachDrawManager", "DetachDrawManager", "StartDraw", "EndDraw", "AddOrdPt", "ChangeOrdPt",
       "GetOrdPt", "DelOrdPt", "ClearAllOrdPt", "DrawLine", "DrawFrozenLine", "DrawPointE",
       "DrawTempPt", "DrawCircle", "DrawTextA", "SetWStyleSize", "DrawLeader", "DrawImage",
       "StartDrawBlock", "EndDrawBlock", "InsertBlockRef", "GetBasePtsID", "MoveTo", "Rotate",
       "Mirror", "Zoom", "Scale", "ChangeWidth", "SetVisual", "ChangeColor", "SetColor",
       "HighLight", "DeleteObject", "DelObjects", "FetchPointE", "GetObjRect", "InitLayer",
       "ChangeToFrontLayer", "ChangeToBackLayer", "CreateFrozenLayer", "DeleteFrozenLayer",
       "SaveFile", "ReadFile", "ImportDxf", "CopyObjects", "AdoptObjects", "GetObjIDs",
       "SetTextCodePage", "GetLastErrorText", "QdExportByExtension", "QdExportLastError",
       "CreateLayer", "GetLayerInfo", "SetLayerInfo", "GetLayerNames", "ImportDxfBlock"]


@pytest.mark.parametrize("name", RAW)
def test_the_raw_layer_has_the_export(name):
    assert callable(getattr(api, name))


def test_raw_calls_port_from_cpp():
    import radevad
    d = radevad.Drawing().attach()
    attr = radevad._radevad.tagAttrSet(1, 0, "图层")
    api.StartDraw(10.0, 20.0, attr)
    a = api.DrawLine(0, 0, 5, 5, -1, -1, False)
    api.EndDraw()
    ok, min_y, max_y, min_x, max_x = api.GetObjRect(a)
    assert (ok, min_x, max_y) == (1, 10.0, 25.0)
    ok, ref = api.InsertBlockRef(0, 0, "none")
    assert (ok, ref) == (0, 0)
    assert api.SetTextCodePage(65001) == 65001
    assert api.SetTextCodePage(1252) == 0
    d.close()
