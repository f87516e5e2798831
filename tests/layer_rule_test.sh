#!/usr/bin/env bash
# The build's own layer rule: a file compiled with the flags of its layer's target reaches
# the headers of the layers below and fails, naming the rule, on any other.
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
)

failures=0
for row in "${cases[@]}"; do
    IFS='|' read -r expected file include <<<"$row"
    # The compiler's command for the file, with the planted file in its place.
    command=$(python3 - "$build/compile_commands.json" "$(realpath "$src/$file")" "$work/planted.cpp" <<'PY'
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
)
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
((failures == 0)) && echo "layer rule: every planted include was built or refused as it should be"
exit $((failures > 0))
