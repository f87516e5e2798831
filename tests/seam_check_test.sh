#!/usr/bin/env bash
# The seam check itself: given a core tree with one file, it passes or fails as each row says.
set -uo pipefail
check=${1:?usage: seam_check_test.sh SEAM_CHECK_SCRIPT}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# expected  folder        include line
cases=(
    "pass|game/world|#include <string_view>"
    "pass|game/world|#include \"console/console.h\""
    "pass|game/loop|#include \"game/endgame/endgame.h\""
    "pass|game/endgame|#include \"game/presentation/presentation.h\""
    "fail|console|#include <unistd.h>"
    "fail|game/presentation|#include <curses.h>"
    "fail|game/endgame|#include <SDL2/SDL.h>"
    "fail|game/commands|#  include <stdio.h>"
    "fail|game/world|#include \"system/signals.h\""
    "fail|game/world|#include \"console/no_such_header.h\""
    "fail|game/world|#include \"../../system/signals.h\""
    "fail|game/world|#include \"game/commands/commands.h\""
    "fail|game/endgame|#include \"game/loop/game.h\""
    "fail|game/loop|#include HEADER_FROM_A_MACRO"
    "pass|session|#include \"game/loop/game.h\""
    "fail|game/loop|#include \"session/session.h\""
    "fail|console|#include \"game/world/world.h\""
    "pass|assembly|#include \"console/console.h\""
    "fail|assembly|#include <unistd.h>"
    "fail|assembly|#include \"system/signals.h\""
    "fail|session|#include \"assembly/assembly.h\""
    "fail|game/loop|#include \"assembly/assembly.h\""
    "pass|programs|#include \"assembly/assembly.h\""
    "pass|front_ends/web|#include \"assembly/assembly.h\""
    "pass|front_ends/window|#include \"media/text_mode/pixel_painter.h\""
    "pass|front_ends/window|#include \"front_ends/window/keys.h\""
    "pass|front_ends/web|#include \"system/waiter.h\""
    "fail|front_ends/window|#include \"front_ends/terminal/palette.h\""
    "fail|front_ends/web|#include \"front_ends/window/keys.h\""
    "fail|media/text_mode|#include \"front_ends/plain/plain_front_end.h\""
    "fail|system|#include \"front_ends/audio/sdl_output.h\""
    "fail|front_ends/plain|#include \"programs/mcp/mcp_server.h\""
    "pass|programs/command_line|#include \"front_ends/plain/plain_front_end.h\""
    "fail|programs/mcp|#include \"programs/python/module.h\""
    "pass|programs|#include \"programs/mcp/mcp_server.h\""
    "fail|front_ends/window|#include \"../terminal/palette.h\""
    "fail|front_ends/window|#include \"../../system/signals.h\""
    "fail|programs/mcp|#include <../command_line/command_line.h>"
    "fail|system|#include \"../front_ends/audio/sdl_output.h\""
    "pass|front_ends/window|#include \"keys.h\""
)

failures=0
for row in "${cases[@]}"; do
    IFS='|' read -r expected folder include <<<"$row"
    rm -rf "$work/src"
    mkdir -p "$work/src"/{console,session,assembly,system,media/text_mode}
    mkdir -p "$work/src/game"/{world,commands,endgame,presentation,loop}
    mkdir -p "$work/src/front_ends"/{window,web,terminal,plain,audio} "$work/src/programs"/{mcp,python,command_line}
    : >"$work/src/console/console.h"
    : >"$work/src/game/world/world.h"
    : >"$work/src/game/endgame/endgame.h"
    : >"$work/src/game/presentation/presentation.h"
    : >"$work/src/game/commands/commands.h"
    : >"$work/src/game/loop/game.h"
    : >"$work/src/system/signals.h"
    : >"$work/src/session/session.h"
    : >"$work/src/assembly/assembly.h"
    printf '#pragma once\n%s\n' "$include" >"$work/src/$folder/planted.cpp"
    if bash "$check" "$work/src" >/dev/null 2>&1; then got=pass; else got=fail; fi
    if [[ "$got" != "$expected" ]]; then
        echo "in $folder/: [$include] should $expected the check, but it did $got" >&2
        failures=$((failures + 1))
    fi
done
((failures == 0)) && echo "seam check: every planted include was judged right"
exit $((failures > 0))
