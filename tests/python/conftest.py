"""What every Python test shares: the goldens' command lines, and a check that the package
under test is the installed one, not a build tree's."""

import os
import pathlib

import pytest

import quobb

GOLDEN = pathlib.Path(os.environ.get("QUOBB_GOLDEN_DIR", pathlib.Path(__file__).parent.parent / "golden"))


def golden_lines(name):
    return (GOLDEN / f"{name}.keys").read_text(encoding="ascii").splitlines()


def pytest_report_header(config):
    return f"quobb {quobb.__version__} from {pathlib.Path(quobb.__file__).parent}"


@pytest.fixture(scope="session", autouse=True)
def installed_package():
    # tests/python/run.sh sets this: the tests must see what `pip install` gave.
    if os.environ.get("QUOBB_INSTALLED") == "1":
        assert "site-packages" in pathlib.Path(quobb.__file__).parts, quobb.__file__


@pytest.fixture
def game():
    return quobb.Game(skip_title=True)
