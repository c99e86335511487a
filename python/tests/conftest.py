"""Paths shared by the tests of the Python module."""

import os
import pathlib

import pytest

SOURCE_DIR = pathlib.Path(os.environ.get("KX_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
SAMPLE = SOURCE_DIR / "examples" / "SAMPLE.SUM"


@pytest.fixture
def sample_path():
    return SAMPLE


@pytest.fixture
def korvex_command():
    """The korvex command of the same build; the comparisons need it."""
    command = os.environ.get("KX_KORVEX")
    assert command and os.access(command, os.X_OK), "KX_KORVEX must name the korvex command of this build"
    return command
