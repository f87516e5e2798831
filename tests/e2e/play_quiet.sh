#!/usr/bin/env bash
# scripts/play says nothing of an up-to-date build above the game, and all of a failed one.
# A stand-in cmake prints what a real one would, so no real build runs.
# usage: play_quiet.sh path/to/source
set -uo pipefail
source=$(realpath "$1")
# 77: a skip, as ctest is told (SKIP_RETURN_CODE), not a pass.
[ -x "$source/build/quobb" ] || { echo "skipped: no build/quobb to start"; exit 77; }
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cat > "$fake/cmake" <<'STANDIN'
#!/bin/sh
echo "-- Build files have been written to: build"
case "$*" in *--build*)
    if [ -n "${BREAK_BUILD:-}" ]; then echo "main.cpp:1: error: broken" >&2; exit 1; fi
    echo "ninja: no work to do." ;;
esac
STANDIN
chmod +x "$fake/cmake"

expected=$("$source/build/quobb" --version)
got=$(PATH="$fake:$PATH" bash "$source/scripts/play" --version 2>&1)
[ "$got" = "$expected" ] || fail "an up-to-date build printed more than the game: [$got]"

got=$(PATH="$fake:$PATH" BREAK_BUILD=1 bash "$source/scripts/play" --version 2>&1)
status=$?
[ "$status" -ne 0 ] || fail "a failed build started the game"
echo "$got" | grep -q 'error: broken' || fail "a failed build did not show its error: [$got]"
echo "$got" | grep -q 'quobb ' && fail "a failed build started the game: [$got]"

[ "$failures" -eq 0 ] && echo "scripts/play is quiet" || exit 1
