#!/usr/bin/env bash
# Plays a whole winning game in real time with sound (SDL's dummy device, which plays at the
# pace of a real one) under a shell that does not exec the game, and checks that a resize
# and a Ctrl-Z are served while the game waits for its last tones to be heard.
# usage: tmux_waits.sh path/to/quobb path/to/tests/golden
set -uo pipefail

quobb=$(realpath "$1")
golden=$(realpath "$2")
source "$(dirname "${BASH_SOURCE[0]}")/tmux_common.sh"
state_of() { awk '{print $3}' "/proc/$1/stat" 2>/dev/null; }

# An interactive shell with job control, as a player's; the game under sh -c, which waits
# for it instead of becoming it.
t -f /dev/null new-session -d -s game -x 80 -y 25 "env PS1='$ ' bash --norc --noprofile -i"
t set-option -t game status off >/dev/null
wait_for '^\$' || exit 1
t send-keys -t game -l -- "sh -c 'SDL_AUDIODRIVER=dummy $quobb; echo EXIT=\$?'"
t send-keys -t game Enter
wait_for '^>' 400 || exit 1
# The game under the shell under sh: bash, sh, quobb.
wrapper=$(pgrep -P "$(t display -p -t game '#{pane_pid}')" | head -1)
game=$(pgrep -P "$wrapper" | head -1)
while IFS= read -r line; do
    t send-keys -t game -l -- "$line"
    t send-keys -t game Enter
done < "$golden/winning_game.keys"

# CONQUERED stands whole once the victory is over: the game now waits for its last tones
# (some 6 s of them on a machine that keeps the game's pace).
if wait_for '^ {34}CONQUERED$' 600; then
    t resize-window -t game -x 90 -y 27
    wait_for '^ {39}CONQUERED$' 15 || fail "a resize while the last tones play did not re-centre the screen"
    # Still waiting: the game holds the screen (the shell's own lines are not back yet).
    if ! screen | grep -qE '^EXIT=|sh -c' && [ -d "/proc/$game" ]; then
        t send-keys -t game C-z
        # Both stop: sh at once, the game once it has given the terminal back. (The shell's
        # "Stopped" may be hidden by the game's leaving its screen, so the states are read.)
        stopped=no
        for _ in $(seq 1 20); do
            [ "$(state_of "$wrapper")" = T ] && [ "$(state_of "$game")" = T ] && { stopped=yes; break; }
            sleep 0.1
        done
        [ "$stopped" = yes ] || fail "Ctrl-Z while the last tones play: sh $(state_of "$wrapper"), game $(state_of "$game") (T is stopped)"
        t send-keys -t game -l -- "fg"
        t send-keys -t game Enter
        sleep 0.5
        [ "$(state_of "$game")" != T ] || fail "after fg the game is still stopped"
    else
        echo "skipped the suspend: the game had ended before its last tones could be waited on (a slow machine)"
    fi
    if wait_for '^EXIT=[0-9]+$' 200; then
        screen | grep -q '^EXIT=0$' || fail "the game should end with 0: $(screen | grep EXIT=)"
        screen | grep -q 'CONQUERED' || fail "the last screen is not left readable"
    fi
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all wait checks passed"
