#!/usr/bin/env bash
# Plays the real binary in its window under Xvfb as a player would: keys typed with xdotool,
# the screen read back through the font table, screenshots taken, exit statuses checked.
# usage: window_play.sh path/to/quobb path/to/x11_window_tool path/to/tests/golden SCREENSHOT_DIR
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/window_common.sh"
golden=$(realpath "$3")
shots=$4
walkthrough=$golden/winning_game.keys
mkdir -p "$shots"
# Big enough for a window at twice 768x576.
start_xvfb 1920x1200

first_screen="YOU KNOW THERE IS GOLD SOMEWHERE IN THIS HOUSE!
YOU CAN'T FIND IT BECAUSE YOUR QUOBB VELDRAKE!
YOUR ROOM.

THERE ISN'T MUCH IN THIS EMPTY ROOM THESE DAYS.
THE SHUTTLE IS HERE.
THE GLASS IS HERE.
>"

# --- in real time: the title, then the first screen with its colours, border and cursor ---
if start --mute; then
    if wait_for 'BY WIMB STROLK' 400; then
        "$tool" shot "$win" "$shots/window_title.png"
        screen | grep -q '^ *Q U O B B   V E L D R A K E$' || fail "title does not read QUOBB VELDRAKE"
    fi
    if wait_for '^>$' 100; then
        [ "$(screen | head -8)" = "$first_screen" ] || fail "first screen differs: $(screen | head -8)"
        [ "$(screen | sed -n '9,25p' | tr -d ' \n')" = "" ] || fail "rows below the prompt are not blank"
        [ "$("$tool" cell "$win" 1 1)" = "AAAAAA 0000AA 0" ] || fail "row 1 is not light grey on blue: $("$tool" cell "$win" 1 1)"
        [ "$("$tool" cell "$win" 25 80 | cut -d' ' -f2)" = "0000AA" ] || fail "row 25 is not blue"
        for point in "0 0" "15 300" "736 300" "751 563" "400 11" "400 552"; do
            # shellcheck disable=SC2086
            [ "$("$tool" pixel "$win" $point)" = "5555FF" ] || fail "border at $point is not light blue"
        done
        # The cursor blinks: within a blink period it shows, as an underline after the prompt.
        seen=0 hidden=0
        for _ in $(seq 1 20); do
            case $("$tool" cell "$win" 8 2) in
                "AAAAAA 0000AA 1") seen=1; [ -s "$shots/window_first_room.png" ] || "$tool" shot "$win" "$shots/window_first_room.png" ;;
                "0000AA 0000AA 0") hidden=1 ;;
                *) fail "cell after the prompt: $("$tool" cell "$win" 8 2)" ;;
            esac
            sleep 0.03
        done
        [ "$seen" = 1 ] || fail "no underline cursor after the prompt"
        [ "$hidden" = 1 ] || fail "the cursor does not blink"
        type_line "TAKE SHUTTLE"
        type_line "INV"
        wait_for '^THE SHUTTLE\.$'
    fi
    # The window manager's close: the player quits; the program ends at once, with 0.
    "$tool" close "$win"
    wait_exit
    [ "$status" = 0 ] || fail "closing the window should exit with 0, got $status"
fi

# --- a short game reads the same in the window as in plain text; it ends with 0 ---
short_game=$'TAKE SHUTTLE\nINV\nN\nL\nD'  # short enough to stay on one screen
if start --fast && wait_for '^>$'; then
    while IFS= read -r line; do
        type_line "$line"
    done <<< "$short_game"
    if wait_for 'FINISHES THE GAME'; then
        in_window=$(screen | sed 25d | sed -n '/^YOU KNOW THERE IS GOLD/,$p' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}')
        in_plain=$(printf '%s\n' "$short_game" | "$quobb" --plain --fast | sed -n '/^YOU KNOW THERE IS GOLD/,$p')
        [ "$in_window" = "$in_plain" ] || fail "window and plain text differ:
$(diff <(echo "$in_plain") <(echo "$in_window"))"
        # The ending stays up to be read, until a key, and the title and the bottom row say so;
        # the game's own lines stay as the game left them.
        title=""
        for _ in $(seq 1 100); do
            title=$(xdotool getwindowname "$win" 2>/dev/null)
            [ "$title" = "QUOBB VELDRAKE - press a key to close" ] && break
            sleep 0.05
        done
        sleep 0.3
        kill -0 "$pid" 2>/dev/null || fail "the window went before the ending could be read"
        [ "$title" = "QUOBB VELDRAKE - press a key to close" ] || fail "the ending's title is: $title"
        ending=$(screen)
        echo "$ending" | sed -n 25p | grep -qx ' *PRESS ANY KEY TO CLOSE THE WINDOW' ||
            fail "the ending's bottom row does not say a key closes it: $(echo "$ending" | sed -n 25p)"
        [ "$(echo "$ending" | sed 25d | sed -n '/^YOU KNOW THERE IS GOLD/,$p' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}')" = "$in_window" ] ||
            fail "the ending's screen changed while it waited"
        xdotool key space
    fi
    wait_exit
    [ "$status" = 0 ] || fail "a game's end should exit with 0, got $status"
fi

# --- --caps: letters typed in lower case are taken as upper case, and answered ---
if start --fast --skip-title --caps && wait_for '^>$'; then
    type_line "take shuttle"
    wait_for '^TAKEN\.$' && screen | grep -qx '>TAKE SHUTTLE' || fail "--caps: the window does not show the line in upper case"
    xdotool key ctrl+q
    wait_exit
    [ "$status" = 0 ] || fail "Ctrl+Q with --caps should exit with 0, got $status"
fi

# --- the whole winning game, to CONQUERED ---
if start --fast && wait_for '^>$'; then
    while IFS= read -r line; do
        type_line "$line"
    done < "$walkthrough"
    if wait_for '^ {34}CONQUERED$' 300; then
        screen | grep -q '^ *Q U O B B   V E L D R A K E$' || fail "title missing from the last screen"
        wait_for 'PRESS ANY KEY TO CLOSE THE WINDOW$'
        "$tool" shot "$win" "$shots/window_conquered.png"
        xdotool key Return
    fi
    wait_exit
    [ "$status" = 0 ] || fail "the winning game should exit with 0, got $status"
fi

# --- a larger window: twice the picture, in its border; Ctrl+Q ends with 0 ---
if start --fast && wait_for '^>$'; then
    xdotool windowmove --sync "$win" 0 0
    xdotool windowsize --sync "$win" 1502 1126
    # The window lays the picture out again once its size event comes: wait for it (slow
    # under a sanitizer on a busy machine) rather than for a fixed time.
    for _ in $(seq 1 100); do
        [ "$("$tool" pixel "$win" 31 600)" = "0000AA" ] && [ "$(screen | head -8)" = "$first_screen" ] && break
        sleep 0.1
    done
    [ "$(screen | head -8)" = "$first_screen" ] || fail "first screen at 2x differs: $(screen | head -8)"
    [ "$("$tool" pixel "$win" 30 600)" = "5555FF" ] || fail "no border left of the 2x picture"
    [ "$("$tool" pixel "$win" 31 600)" = "0000AA" ] || fail "the 2x picture does not start at x=31"
    [ "$("$tool" pixel "$win" 800 22)" = "5555FF" ] || fail "no border above the 2x picture"
    "$tool" shot "$win" "$workdir/twice.png"
    xdotool key ctrl+q
    wait_exit
    [ "$status" = 0 ] || fail "Ctrl+Q should exit with 0, got $status"
fi

# --- Ctrl-C from the terminal that started it: 130, the window gone ---
if start --fast && wait_for '^>$'; then
    kill -INT "$pid"
    wait_exit
    [ "$status" = 130 ] || fail "SIGINT should exit with 130, got $status"
fi

# --- no display at all: plain text, as through any pipe, saying why ---
out=$(printf 'INV\n' | env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR "$quobb" --window --fast 2>"$workdir/nodisplay")
status=$?
[ "$status" = 0 ] || fail "without a display the game should still end with 0, got $status"
echo "$out" | grep -q '^YOU ARE CARRYING:$' || fail "without a display no plain text: $out"
# The game's own notice first: no library's line before it.
head -1 "$workdir/nodisplay" | grep -q '^quobb: no window can be opened' ||
    fail "without a display the first line on stderr is not the game's notice: $(cat "$workdir/nodisplay")"

finish "all window end-to-end checks passed"
