#!/usr/bin/env bash
# The game the window keeps without being asked: closed before its end, it is kept and the
# line after it says how to go on; `quobb --resume` goes on with it in the window; a game
# that ends by itself is forgotten.
# usage: window_kept_game.sh path/to/quobb path/to/x11_window_tool path/to/tests/golden
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/window_common.sh"
golden=$(realpath "$3")
state=$XDG_STATE_HOME/quobb
kept() { find "$state" -name 'game-*.rec' 2>/dev/null | wc -l; }
said='^quobb: the game is kept; quobb --resume goes on from where it stopped$'
start_xvfb 1280x1024

# --- closed by the window manager before its end: kept, and said ---
if start --mute --skip-title; then
    if wait_for '^>$'; then
        type_line "TAKE SHUTTLE"
        wait_for '^TAKEN\.$'
    fi
    "$tool" close "$win"
    wait_exit "closed"
    [ "$status" = 0 ] || fail "closing the window should exit with 0, got $status"
    grep -q "$said" "$workdir/err" || fail "the window's game is not said to be kept"
    [ "$(kept)" = 1 ] || fail "the window's game is not kept"
fi

# --- resumed in the window, and played to its end there: forgotten, nothing said ---
if start --mute --resume; then
    if wait_for '^TAKEN\.$'; then
        tail -n +2 "$golden/ride_without_gas_ends_on_top_step.keys" | while IFS= read -r line; do type_line "$line"; done
        wait_for 'PRESS ANY KEY TO CLOSE' 300
        xdotool key space
    fi
    wait_exit "resumed"
    [ "$status" = 0 ] || fail "the resumed game should end with 0, got $status"
    grep -q 'quobb --resume' "$workdir/err" && fail "a game played to its end is offered to go on with"
    [ "$(kept)" = 0 ] || fail "a game played to its end in the window is still kept"
fi

finish "window kept game: all passed"
