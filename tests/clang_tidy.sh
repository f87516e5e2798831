#!/usr/bin/env bash
# Runs .clang-tidy's checks over the program's own sources, as compiled in BUILD
# (BUILD/compile_commands.json). The page's and the Python module's files are left out: they
# are compiled by another toolchain, or against Python's headers, in builds of their own.
# Exit status 77 (a skip) when clang-tidy is not installed.
set -uo pipefail
build=${1:?usage: clang_tidy.sh BUILD [JOBS]}
jobs=${2:-$(nproc 2>/dev/null || echo 2)}
cd "$(dirname "$0")/.."

tidy=$(command -v run-clang-tidy || command -v run-clang-tidy-14) || {
    echo "run-clang-tidy is not installed (Debian: clang-tidy)"
    exit 77
}
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json"; exit 1; }
mapfile -t files < <(git ls-files 'src/*.cpp' 2>/dev/null | grep -v '^src/front_ends/web/\|^src/programs/python/' ||
                     find src -name '*.cpp' ! -path 'src/front_ends/web/*' ! -path 'src/programs/python/*')
# -quiet leaves only the findings; a finding is an error (WarningsAsErrors in .clang-tidy).
out=$("$tidy" -p "$build" -j "$jobs" -quiet "${files[@]/#/$PWD/}" 2>&1)
status=$?
if [ "$status" -ne 0 ] || grep -q 'error:' <<<"$out"; then
    grep -v '^clang-tidy\|warnings\? generated\|^Suppressed\|^Use -header-filter\|NOLINT' <<<"$out"
    echo "clang-tidy: findings above"
    exit 1
fi
echo "clang-tidy: ${#files[@]} files, no findings"
