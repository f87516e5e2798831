#!/usr/bin/env bash
# Installs the session library from a built tree (the "development" component alone), then
# builds examples/cpp_agent against that install tree as a C++ agent's author would, with
# every warning an error, and runs it: it must find a win and score 100.
#
# usage: tests/package/cpp_agent.sh BUILD_DIR EXAMPLE_DIR CXX_COMPILER [CXX_FLAGS]
set -euo pipefail

build=$(realpath "$1")
example=$(realpath "$2")
compiler=$3
flags=${4:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "cpp_agent: $*" >&2; exit 1; }

prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" --component development >/dev/null ||
    fail "cmake --install --component development failed"
for f in session/session.h console/screen.h game/world/world_state.h; do
    [ -f "$prefix/include/quobb/$f" ] || fail "the install tree lacks include/quobb/$f"
done
for f in quobbConfig.cmake quobbConfigVersion.cmake libquobb_session.a libquobb_console.a; do
    [ -n "$(find "$prefix" -name "$f")" ] || fail "the install tree lacks $f"
done
# The component is the library alone: the game is another component's.
[ ! -e "$prefix/bin" ] || fail "the development component installs bin/: $(ls "$prefix/bin")"

agent="$scratch/agent"
out=$(cmake -S "$example" -B "$agent" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$prefix" \
            -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Werror $flags" \
            -DCMAKE_EXE_LINKER_FLAGS="$flags" 2>&1) || fail "configuring the example failed:"$'\n'"$out"
out=$(cmake --build "$agent" 2>&1) || fail "building the example failed:"$'\n'"$out"

status=0
out=$("$agent/cpp_agent" 2>&1) || status=$?
tail -1 <<<"$out"
[ "$status" -eq 0 ] || fail "the agent exited with $status:"$'\n'"$out"
[ "$(tail -1 <<<"$out")" = "score 100 of 100, won" ] || fail "the agent did not win:"$'\n'"$out"
echo "-- the C++ agent built against the install tree won"
