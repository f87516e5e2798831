"""The package as pip installs it: its files, its version, and stubs that name every public
call of the extension."""

import ast
import importlib.metadata
import pathlib
import re

import quobb
import quobb._quobb as extension

PACKAGE = pathlib.Path(quobb.__file__).parent
ROOT = pathlib.Path(__file__).resolve().parent.parent.parent


def test_the_package_holds_its_stubs_and_its_typed_marker():
    assert (PACKAGE / "py.typed").is_file()
    assert (PACKAGE / "_quobb.pyi").is_file()
    assert list(PACKAGE.glob("_quobb*.so")) or list(PACKAGE.glob("_quobb*.pyd"))


def test_the_version_is_the_one_in_cmakes_project():
    project = re.search(r"project\(quobb\s+VERSION\s+([0-9.]+)", (ROOT / "CMakeLists.txt").read_text())
    assert quobb.__version__ == project.group(1)
    assert importlib.metadata.version("quobb") == quobb.__version__


def test_the_stubs_name_every_public_function_class_and_method():
    tree = ast.parse((PACKAGE / "_quobb.pyi").read_text())
    stubbed = {}
    for node in tree.body:
        if isinstance(node, ast.ClassDef):
            stubbed[node.name] = {n.name for n in node.body if isinstance(n, ast.FunctionDef)}
        elif isinstance(node, ast.FunctionDef):
            stubbed[node.name] = None
        elif isinstance(node, ast.AnnAssign):
            stubbed[node.target.id] = None
    for name in dir(extension):
        if name.startswith("_") and name != "__version__":
            continue
        assert name in stubbed, f"{name} has no stub"
        value = getattr(extension, name)
        if isinstance(value, type) and not issubclass(value, BaseException):
            for member in vars(value):
                if not member.startswith("_") or member in ("__len__", "__getitem__", "__iter__"):
                    assert member in stubbed[name], f"{name}.{member} has no stub"
