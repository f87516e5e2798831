#!/usr/bin/env bash
# The build's own layer rule: a file compiled with the flags of its layer's target reaches
# the headers of the layers below and fails, naming the rule, on any other; and a relative
# include out of the file's folder, which the compiler would find, is refused by the rule's
# read of the target's files.
# Usage: layer_rule_test.sh BUILD_DIR SRC_DIR
set -uo pipefail
build=${1:?usage: layer_rule_test.sh BUILD_DIR SRC_DIR}
src=${2:?usage: layer_rule_test.sh BUILD_DIR SRC_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# expected  a file of the target   include line
cases=(
    "pass|console/screen.cpp|#include \"console/clock.h\""
    "fail|console/screen.cpp|#include \"session/session.h\""
    "fail|console/screen.cpp|#include \"game/world/world_state.h\""
    "fail|game/world/world_state.cpp|#include \"game/commands/commands.h\""
    "pass|game/endgame/descent.cpp|#include \"game/presentation/presentation.h\""
    "fail|game/loop/game.cpp|#include \"session/session.h\""
    "pass|session/session.cpp|#include \"game/loop/game.h\""
    "fail|media/tone/synth.cpp|#include \"front_ends/audio/sdl_output.h\""
    "fail|front_ends/window/keys.cpp|#include \"front_ends/terminal/curses_painter.h\""
    "fail|front_ends/plain/plain_front_end.cpp|#include \"programs/mcp/mcp_server.h\""
    "pass|front_ends/window/keys.cpp|#include \"media/text_mode/pixel_painter.h\""
    "pass|assembly/assembly.cpp|#include \"console/recording.h\""
    "pass|assembly/assembly.cpp|#include \"game/loop/game.h\""
    "fail|assembly/assembly.cpp|#include \"session/session.h\""
    "fail|assembly/assembly.cpp|#include \"system/posix_io.h\""
    "fail|session/session.cpp|#include \"assembly/assembly.h\""
    "pass|programs/main.cpp|#include \"assembly/assembly.h\""
    "pass|front_ends/plain/plain_front_end.cpp|#include \"system/posix_io.h\""
    # SDL2's table shares the system's folder but is its own target's: reached by what links it.
    "pass|front_ends/audio/sdl_output.cpp|#include \"system/sdl_library.h\""
    "fail|front_ends/plain/plain_front_end.cpp|#include \"system/sdl_library.h\""
    "fail|front_ends/terminal/palette.cpp|#include \"system/sdl_library.h\""
)

# A file planted beside a target's own, its folder's neighbours there too.
# expected  a file of the target   include line
relative_cases=(
    "fail|front_ends/window/keys.cpp|#include \"../terminal/palette.h\""
    "fail|game/commands/dispatcher.cpp|#include \"../world/room_table.h\""
    "pass|front_ends/window/keys.cpp|#include \"keys.h\""
    "pass|front_ends/window/keys.cpp|#include \"media/text_mode/palette.h\""
)
cmake_command=$(sed -n 's/^CMAKE_COMMAND:INTERNAL=//p' "$build/CMakeCache.txt")

failures=0
# compile_as FILE PLANTED: the compiler's command for FILE, with PLANTED in its place.
compile_as() {
    python3 - "$build/compile_commands.json" "$(realpath "$src/$1")" "$2" <<'PY'
import json, shlex, sys
for entry in json.load(open(sys.argv[1])):
    if entry["file"] == sys.argv[2]:
        words = shlex.split(entry["command"])
        out = []
        skip = False
        for w in words:
            if skip:
                skip = False
                continue
            if w in ("-o", "-MF", "-MT", "-c"):
                skip = True
                continue
            if w in ("-MD",):
                continue
            out.append(w)
        print(shlex.join(out + ["-fsyntax-only", sys.argv[3]]))
        break
PY
}
for row in "${cases[@]}"; do
    IFS='|' read -r expected file include <<<"$row"
    command=$(compile_as "$file" "$work/planted.cpp")
    if [[ -z "$command" ]]; then
        echo "no compile command for $file in $build" >&2
        failures=$((failures + 1))
        continue
    fi
    printf '%s\n' "$include" >"$work/planted.cpp"
    if (cd "$build" && eval "$command") >"$work/out" 2>&1; then got=pass; else got=fail; fi
    if [[ "$got" != "$expected" ]]; then
        echo "in $file's target: [$include] should $expected the build, but it did $got" >&2
        cat "$work/out" >&2
        failures=$((failures + 1))
    elif [[ "$got" == fail ]] && ! grep -q 'layer rule' "$work/out"; then
        echo "in $file's target: [$include] failed without naming the layer rule:" >&2
        cat "$work/out" >&2
        failures=$((failures + 1))
    fi
done
for row in "${relative_cases[@]}"; do
    IFS='|' read -r expected file include <<<"$row"
    folder=$(dirname "$file")
    rm -rf "$work/tree"
    mkdir -p "$work/tree/$folder"
    for other in "$src/$(dirname "$folder")"/*; do
        [[ "$other" -ef "$src/$folder" ]] || ln -s "$other" "$work/tree/$(dirname "$folder")/"
    done
    ln -s "$src/$folder"/* "$work/tree/$folder/"
    planted=$work/tree/$folder/planted.cpp
    printf '%s\n' "$include" >"$planted"
    # The compiler alone takes it: what it includes is there, and the target links its layer.
    if ! (cd "$build" && eval "$(compile_as "$file" "$planted")") >"$work/out" 2>&1; then
        echo "in $file's target: [$include] does not even compile, so it proves nothing:" >&2
        cat "$work/out" >&2
        failures=$((failures + 1))
        continue
    fi
    # The read that runs before each target is built.
    if "$cmake_command" "-DFILES=$src/$file|$planted" -P "$src/../cmake/include_rule.cmake" >"$work/out" 2>&1; then
        got=pass
    else
        got=fail
    fi
    if [[ "$got" != "$expected" ]]; then
        echo "beside $file: [$include] should $expected the layer rule, but it did $got" >&2
        cat "$work/out" >&2
        failures=$((failures + 1))
    elif [[ "$got" == fail ]] && ! grep -q 'layer rule' "$work/out"; then
        echo "beside $file: [$include] failed without naming the layer rule:" >&2
        cat "$work/out" >&2
        failures=$((failures + 1))
    fi
done
((failures == 0)) && echo "layer rule: every planted include was built or refused as it should be"
exit $((failures > 0))
