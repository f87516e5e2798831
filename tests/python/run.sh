#!/usr/bin/env bash
# The Python package as a user gets it: builds the wheel (`pip wheel .`, only the game's core
# and the module), installs it into the test venv, and runs tests/python with pytest from a
# folder outside the source tree, so that `import quobb` finds the installed package; first
# mypy.stubtest checks the stubs against the installed module.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
python=$(bash scripts/python_env)
wheels=$root/build/wheels
log=$(mktemp)
work=$(mktemp -d)
trap 'rm -rf "$log" "$work"' EXIT

rm -f "$wheels"/quobb-*.whl
# The build requirements are in the venv already (tests/python/requirements.txt): no
# isolated environment to make each time.
if ! "$python" -m pip wheel "$root" -w "$wheels" --no-build-isolation --no-deps -q >"$log" 2>&1; then
    cat "$log" >&2
    echo "tests/python/run.sh: the wheel did not build" >&2
    exit 1
fi
"$python" -m pip install --force-reinstall --no-deps -q "$wheels"/quobb-*.whl >"$log" 2>&1 || { cat "$log" >&2; exit 1; }

cd "$work"
# The stubs against the module as installed: every name, signature and kind they give.
if ! "$python" -m mypy.stubtest quobb._quobb --allowlist "$root/tests/python/stubtest_allowlist.txt" >"$log" 2>&1; then
    cat "$log" >&2
    echo "tests/python/run.sh: the stubs (_quobb.pyi) do not match the module" >&2
    exit 1
fi
# Bounded: the property tests stop at their example counts; this is the backstop.
QUOBB_INSTALLED=1 QUOBB_GOLDEN_DIR=$root/tests/golden \
    timeout 900 "$python" -m pytest -q -p no:cacheprovider --rootdir "$root/tests/python" "$root/tests/python"
