#!/usr/bin/env bash
# Every C++ file of src/, tests/, bench/ and tools/ is as .clang-format lays it out: prints
# what clang-format would change, and fails if anything. Exit status 77 (a skip) when
# clang-format is not installed.
set -uo pipefail
cd "${1:-$(dirname "$0")/..}"
command -v clang-format >/dev/null || { echo "clang-format is not installed"; exit 77; }
mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'tools/*.cpp' 'tools/*.h')
clang-format --dry-run --Werror "${files[@]}"
