#!/usr/bin/env bash
# Recordings in the window under Xvfb: the winning game typed with xdotool into
# `--window --fast --record`, then replayed in the window, must draw the very same pictures,
# pixel for pixel, at the first prompt and at the end; so must a recording made in plain text,
# since a recording does not depend on the front end that made it.
# usage: window_replay.sh path/to/quobb path/to/x11_window_tool path/to/tests/golden PICTURE_DIR
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/window_common.sh"
golden=$(realpath "$3")
pictures=$4  # the pictures of a failed comparison are kept here
walkthrough=$golden/winning_game.keys
mkdir -p "$pictures"
start_xvfb 1920x1200

# The cursor blinks, so a picture is taken in each half of its blink: PREFIX.shown.png with
# the cursor (where, in PREFIX.cursor) and PREFIX.hidden.png without. Two hidden pictures in a
# row must agree, so that nothing is still being drawn; the shown one comes after them.
phase_pictures() {  # phase_pictures PREFIX [above ROW]: the rows above ROW only
    local where shown=0 hidden=0 steady=0
    for _ in $(seq 1 600); do
        if where=$("$tool" shot "$win" "$workdir/grab.png" cursor "${@:2}" 2>/dev/null); then
            if [ "$where" != none ]; then
                mv "$workdir/grab.png" "$1.shown.png"; echo "$where" >"$1.cursor"; shown=$steady
            elif [ "$hidden" = 1 ] && cmp -s "$workdir/grab.png" "$1.hidden.png"; then
                steady=1
            else
                mv "$workdir/grab.png" "$1.hidden.png"; hidden=1 steady=0 shown=0
            fi
            [ "$shown" = 1 ] && return 0
        fi
        sleep 0.02
    done
    fail "no steady pictures in both halves of the cursor's blink"
    return 1
}

# The pictures of the ending, while the window holds it up for a key, once it reads as the
# golden last screen with, on its bottom row, the window's word that a key closes it.
ending_screen=$(sed 25d "$golden/winning_game.screen"; printf '%23s%s\n' '' 'PRESS ANY KEY TO CLOSE THE WINDOW')
end_pictures() {  # end_pictures PREFIX
    local shown=0
    for _ in $(seq 1 600); do
        [ "$(screen 2>/dev/null)" = "$ending_screen" ] && { shown=1; break; }
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ "$shown" = 0 ]; then
        fail "the window never showed the golden last screen:
$(screen 2>/dev/null | diff <(echo "$ending_screen") - | head -20)"
        return 1
    fi
    phase_pictures "$1" || return 1
    kill -0 "$pid" 2>/dev/null || { fail "the window did not wait at the end"; return 1; }
}

# A key ends the ending; the game must then end with 0 and take its window with it.
end_game() {  # end_game WHAT
    xdotool key Return
    wait_exit "$1"
    [ "$status" = 0 ] || fail "$1: should end with 0, got $status"
}

same_pictures() {  # same_pictures WHAT EXPECTED_PREFIX ACTUAL_PREFIX [HALVES]
    local half
    for half in ${4:-shown hidden}; do
        if ! cmp -s "$2.$half.png" "$3.$half.png"; then
            fail "$1: the pictures with the cursor $half differ (kept in $pictures)"
            cp "$2.$half.png" "$pictures/${1// /_}.$half.expected.png"
            cp "$3.$half.png" "$pictures/${1// /_}.$half.actual.png"
        fi
    done
}

# --- the winning game typed into the window, recorded ---
typed_ok=0
if start --fast --record "$workdir/typed.rec" && wait_for '^>$' 600 && phase_pictures "$workdir/typed_prompt" &&
    phase_pictures "$workdir/typed_prompt_top" above 25; then
    [ "$(cat "$workdir/typed_prompt.cursor")" = "8 2" ] || fail "the cursor is not after the first prompt: $(cat "$workdir/typed_prompt.cursor")"
    while IFS= read -r line; do type_line "$line"; done <"$walkthrough"
    end_pictures "$workdir/typed_end" && typed_ok=1
    end_game "the typed game"
fi
[ "$typed_ok" = 1 ] || { echo "the typed game failed; nothing to compare"; exit 1; }
head -1 "$workdir/typed.rec" | grep -qx 'quobb-recording 2' || fail "the window's recording has no header"

# --- its replay in the window: the same last pictures, the cursor in the same place ---
if start --fast --replay "$workdir/typed.rec"; then
    end_pictures "$workdir/replayed_end" && same_pictures "replayed end" "$workdir/typed_end" "$workdir/replayed_end"
    end_game "the replay"
fi

# --- the first prompt: a fast replay does not stop there, so the recording is cut at its
# first key. Its input then ends at the first prompt, which closes the line (the cursor goes
# to the next row) and holds the first screen up: the same picture with the cursor hidden,
# above the bottom row, where the window says that a key closes it ---
first_time=$(awk 'NR > 1 && $1 ~ /^[0-9]+$/ { print $1; exit }' "$workdir/typed.rec")
printf 'quobb-recording 1\n%s END\n' "${first_time:-0}" >"$workdir/first.rec"
if start --fast --replay "$workdir/first.rec" && wait_for '^>$' 600 && phase_pictures "$workdir/replayed_prompt" above 25; then
    same_pictures "replayed first prompt" "$workdir/typed_prompt_top" "$workdir/replayed_prompt" hidden
    end_game "the replay to the first prompt"
fi

# --- a recording made in plain text: the same keys at the same times as the window's, and
# replayed in the window, the same last pictures ---
"$quobb" --fast --plain --record "$workdir/plain.rec" <"$walkthrough" >"$workdir/plain.out" 2>&1 || fail "the plain recorded game failed"
cmp -s "$workdir/plain.out" "$golden/winning_game.plain" || fail "the plain recorded game differs from its golden"
cmp -s "$workdir/plain.rec" "$workdir/typed.rec" || fail "the same game recorded in plain text and in the window differs:
$(diff "$workdir/plain.rec" "$workdir/typed.rec" | head -10)"
if start --fast --replay "$workdir/plain.rec"; then
    end_pictures "$workdir/plain_end" && same_pictures "plain recording replayed" "$workdir/typed_end" "$workdir/plain_end"
    end_game "the replay of the plain recording"
fi

finish "window record and replay: all passed"
