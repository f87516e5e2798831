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


def _runtime_doc(name, value):
    """A runtime object's docstring without the signature pybind11 puts first, None for an
    overloaded function's (pybind11 makes that one of its overloads' own)."""
    doc = value.__doc__
    if doc is None or isinstance(value, property) or isinstance(value, type):
        return doc or None  # a property pybind11 was given no text for has ""
    head, _, rest = doc.partition("\n\n")
    if "Overloaded function." in head:
        return None
    # pybind11 also ends a function's with a newline.
    if re.match(r"[A-Za-z_]\w*\(", head):
        return rest.removesuffix("\n") or None
    return doc


def test_every_docstring_is_the_stubs_and_the_stubs_have_every_docstring():
    """The module takes its docstrings from the stubs at build time: help() and a type
    checker's hover say the same, and a text written in one place only is caught here."""
    tree = ast.parse((PACKAGE / "_quobb.pyi").read_text())
    assert extension.__doc__ == ast.get_docstring(tree, clean=True)
    checked = 0

    def walk(nodes, owner, prefix):
        nonlocal checked
        for node in nodes:
            if not isinstance(node, (ast.FunctionDef, ast.ClassDef)):
                continue
            value = getattr(owner, node.name)
            runtime = _runtime_doc(node.name, value)
            stub = ast.get_docstring(node, clean=True)
            if runtime is not None or stub is not None:
                assert runtime == stub, prefix + node.name
                checked += 1
            if isinstance(node, ast.ClassDef):
                walk(node.body, value, prefix + node.name + ".")

    walk(tree.body, extension, "")
    assert checked > 0
