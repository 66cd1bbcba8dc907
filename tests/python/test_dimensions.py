"""Dimensions from Python: each type's measurement as read back, the styles, the refusals."""
import math

import pytest

import radevad


def test_each_type_measures_and_shows_its_value():
    with radevad.Drawing() as d:
        d.dim_style("1:5", measure_scale=5, decimals=0, suffix=" mm", arrow_kind="tick")
        cases = [
            (d.dim_linear(0, 0, 30, 40, 0, -10), 30, "150 mm"),
            (d.dim_linear(0, 0, 30, 40, -10, 0, 90), 40, "200 mm"),
            (d.dim_aligned(0, 0, 30, 40, -8, 6, "<> long"), 50, "250 mm long"),
            (d.dim_radius(0, 0, 3, 4), 5, "R25 mm"),
            (d.dim_diameter(0, 0, 3, 4), 10, "%%c50 mm"),
            (d.dim_angular(0, 0, 10, 0, 0, 0, 0, 10, 5, 5), 90, "90°"),
            (d.dim_angular(0, 0, 10, 0, 10, 10, 5, 2), 45, "45°"),
        ]
        for id_, value, text in cases:
            e = d.entity(id_)
            assert e.kind == "dimension"
            assert e.dvalue == pytest.approx(value)
            assert e.text == text
        d.dim_style("Standard")
        assert d.entity(d.dim_radius(0, 0, 0, 2)).text == "R2.00"


def test_bad_input_is_refused_with_the_reason():
    with radevad.Drawing() as d:
        with pytest.raises(radevad.BadInputError, match="radius is 0"):
            d.dim_radius(1, 1, 1, 1)
        with pytest.raises(radevad.BadInputError, match="points coincide"):
            d.dim_linear(1, 1, 1, 1, 0, 5)
        with pytest.raises(radevad.BadInputError, match="nan"):
            d.dim_aligned(0, 0, math.nan, 1, 0, 5)
        with pytest.raises(radevad.BadInputError, match="no dimension style"):
            d.dim_style("nowhere")
        with pytest.raises(radevad.BadInputError, match="text height"):
            d.dim_style("flat", text_height=0)
        with pytest.raises(TypeError):
            d.dim_style("x", colour=1)
        with pytest.raises(TypeError):
            d.dim_angular(0, 0, 1, 1)
