"""Block attributes from Python: define_attribute inside a block, insert with values by tag,
set_attribute and get_attribute, and the refusals with their reasons."""
import pytest

import radevad


def make_title(d):
    with d.block("图框", 0, 0):
        d.line(0, 0, 180, 0)
        d.define_attribute("DWGNO", 4, 22, prompt="图号", default="0000", height=5)
        d.define_attribute("DATE", 90, 12, height=3.5, halign=1)
        d.define_attribute("DESIGNER", 176, 4, default="nobody", height=3.5, halign=2, invisible=True)
        d.define_attribute("SCALE", 120, 22, default="1:2", constant=True)


def test_values_by_tag_at_insertion_and_later(d):
    make_title(d)
    ref = d.insert("图框", 100, 50, attributes={"DWGNO": "A3-0042", "DATE": "2027-01-02"})
    assert d.get_attribute(ref, "DWGNO") == "A3-0042"
    assert d.get_attribute(ref, "DATE") == "2027-01-02"
    assert d.get_attribute(ref, "DESIGNER") == "nobody"
    assert d.get_attribute(ref, "SCALE") == "1:2"
    d.set_attribute(ref, "DESIGNER", "王工")
    assert d.get_attribute(ref, "DESIGNER") == "王工"
    # The visible texts are part of the reference's extents: the number's top at 50 + 22 + 5.
    assert d.rect(ref)[3] == pytest.approx(77.0)

    d.add_point("Q", 10, 10)
    at_point = d.insert("图框", at="Q", attributes={"DATE": "2027-01-03"})
    assert d.get_attribute(at_point, "DATE") == "2027-01-03"
    assert d.get_attribute(at_point, "DWGNO") == "0000"


@pytest.mark.parametrize("call, reason", [
    (lambda d, ref: d.insert("图框", 0, 0, attributes={"NOPE": "x"}), "defines no attribute"),
    (lambda d, ref: d.insert("图框", 0, 0, attributes={"SCALE": "2:1"}), "is constant"),
    (lambda d, ref: d.set_attribute(ref, "SCALE", "2:1"), "is constant"),
    (lambda d, ref: d.set_attribute(ref, "NOPE", "x"), "no attribute"),
    (lambda d, ref: d.get_attribute(ref, "NOPE"), "no attribute"),
    (lambda d, ref: d.define_attribute("LATE"), "no block definition is open"),
])
def test_refusals_say_why(d, call, reason):
    make_title(d)
    ref = d.insert("图框", 0, 0)
    before = len(d.ids())
    with pytest.raises(radevad.BadInputError, match=reason):
        call(d, ref)
    assert len(d.ids()) == before  # a refused insertion leaves nothing


def test_a_tag_is_one_word_and_once_in_a_block(d):
    with pytest.raises(radevad.BadInputError, match="not one word"):
        with d.block("B"):
            d.define_attribute("TWO WORDS")
    with pytest.raises(radevad.BadInputError, match="already defines"):
        with d.block("B"):
            d.define_attribute("A")
            d.define_attribute("A")
