"""The kind constants: one for each kind a drawing stores, made from the library's kind table,
with the library's public values, exported and declared in the type hints."""
import os
import re

import radevad
from radevad import _radevad


def test_each_kind_constant_is_the_librarys_mask():
    names = _radevad.KIND_NAMES
    # The public ones, whatever kinds follow them.
    assert names[:7] == ("LINES", "CIRCLES", "TEXTS", "POINTS", "LEADERS", "IMAGES", "BLOCKREFS")
    # The bits are public and fixed; a kind's bit need not follow the one before it.
    public_bits = {"LINES": 0, "CIRCLES": 1, "TEXTS": 2, "POINTS": 3, "LEADERS": 4, "IMAGES": 5,
                   "BLOCKREFS": 6, "HATCHES": 7, "DIMENSIONS": 12}
    seen = 0
    for name in names:
        mask = getattr(radevad.api, "RADEVAD_KIND_" + name)
        assert getattr(radevad, name) == mask
        assert mask > 0 and mask & (mask - 1) == 0, name  # one bit
        if name in public_bits:
            assert mask == 1 << public_bits[name], name
        assert not seen & mask, name  # a bit of its own
        seen |= mask
        assert name in radevad.__all__


def test_the_type_hints_declare_every_kind_constant():
    hints = os.path.join(os.path.dirname(radevad.__file__), "__init__.pyi")
    with open(hints, encoding="utf-8") as f:
        declared = set(re.findall(r"^([A-Z][A-Z0-9_]*): int$", f.read(), re.M))
    assert set(_radevad.KIND_NAMES) <= declared
