"""The package as pip installs it: its files, its version, and stubs that name every public
call of the extension."""

import ast
import importlib.metadata
import inspect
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


def _split_top(text):
    """Splits a parameter list at its top-level commas."""
    parts, depth, current = [], 0, ""
    for ch in text:
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += ch
    if current.strip():
        parts.append(current.strip())
    return parts


def _runtime_parameters(value):
    """A callable's parameter names as pybind11's signature line gives them ("*" where the
    keyword-only ones begin), or the Python function's own; None for an overloaded one."""
    value = inspect.unwrap(value)  # the package's wrapper of __init__ wraps pybind11's
    if inspect.isfunction(value):
        names = []
        for parameter in inspect.signature(value, follow_wrapped=False).parameters.values():
            if parameter.kind is parameter.KEYWORD_ONLY and "*" not in names:
                names.append("*")
            names.append(parameter.name)
        return names
    head = (value.__doc__ or "").partition("\n")[0]
    match = re.match(r"[A-Za-z_]\w*\((.*)\)( -> .*)?$", head)
    if match is None or "Overloaded function." in (value.__doc__ or ""):
        return None
    return [part.partition(":")[0].partition("=")[0].strip() for part in _split_top(match.group(1))]


def _stub_parameters(node):
    args = node.args
    names = [a.arg for a in args.posonlyargs + args.args]
    if args.vararg:
        names.append("*" + args.vararg.arg)
    elif args.kwonlyargs:
        names.append("*")
    names += [a.arg for a in args.kwonlyargs]
    if args.kwarg:
        names.append("**" + args.kwarg.arg)
    return names


def test_every_stubs_parameters_are_the_modules():
    """mypy.stubtest cannot read a pybind11 function's signature: here each stub's parameter
    names, and where the keyword-only ones begin, are held to the signature pybind11 gives."""
    tree = ast.parse((PACKAGE / "_quobb.pyi").read_text())
    checked = 0

    def walk(nodes, owner, prefix):
        nonlocal checked
        for node in nodes:
            if isinstance(node, ast.ClassDef):
                walk(node.body, getattr(owner, node.name), prefix + node.name + ".")
            elif isinstance(node, ast.FunctionDef):
                if any(isinstance(d, ast.Name) and d.id in ("property", "overload") for d in node.decorator_list):
                    continue
                runtime = _runtime_parameters(getattr(owner, node.name))
                if runtime is None:
                    continue
                assert runtime == _stub_parameters(node), prefix + node.name
                checked += 1

    walk(tree.body, extension, "")
    assert checked > 20
