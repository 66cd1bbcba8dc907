"""Fixtures of the Python module's tests: a fresh drawing, attached."""
import pytest

import radevad


@pytest.fixture
def d():
    drawing = radevad.Drawing()
    drawing.attach()
    yield drawing
    drawing.close()
