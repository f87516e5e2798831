"""The Python module's docstrings from its stubs: reads _quobb.pyi and writes a header with
every docstring it holds, by dotted name ("Game.step"; "" for the module's own), so that the
texts are written once, in the stubs, and help() and the stubs cannot tell two stories.

    python3 stub_docs.py _quobb.pyi stub_docs.h
"""

import ast
import pathlib
import sys


def docstrings(tree):
    found = [("", ast.get_docstring(tree, clean=True))]

    def walk(nodes, prefix):
        for node in nodes:
            if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
                text = ast.get_docstring(node, clean=True)
                # An overloaded stub gives its docstring once, on one of its signatures.
                if text is not None and all(name != prefix + node.name for name, _ in found):
                    found.append((prefix + node.name, text))
                if isinstance(node, ast.ClassDef):
                    walk(node.body, prefix + node.name + ".")

    walk(tree.body, "")
    return [(name, text) for name, text in found if text is not None]


def literal(text):
    escaped = text.replace("\\", "\\\\").replace('"', '\\"')
    lines = escaped.split("\n")
    return "\n        ".join('"' + line + ("\\n" if i < len(lines) - 1 else "") + '"' for i, line in enumerate(lines))


def main(stub, header):
    rows = docstrings(ast.parse(pathlib.Path(stub).read_text(encoding="utf-8"), stub))
    body = "".join(f"    {{\"{name}\",\n        {literal(text)}}},\n" for name, text in rows)
    text = (
        "// Made by the build from _quobb.pyi (tools/stub_docs.py): the module's docstrings.\n"
        "#pragma once\n\n"
        "#include <array>\n#include <string_view>\n#include <utility>\n\n"
        "namespace programs::python {\n\n"
        f"inline constexpr std::array<std::pair<std::string_view, const char*>, {len(rows)}> stubDocs{{{{\n"
        f"{body}}}}};\n\n"
        "}  // namespace programs::python\n"
    )
    out = pathlib.Path(header)
    if not out.exists() or out.read_text(encoding="utf-8") != text:
        out.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: stub_docs.py _quobb.pyi stub_docs.h")
    main(sys.argv[1], sys.argv[2])
