#!/usr/bin/env bash
# A notice at the end (no sound, say) goes on a line of its own below the game's last
# screen, written out again on the terminal's own screen: right after its last line, on a
# terminal with a screen of its own to leave and on one without (which keeps none of the
# game's colours).
# usage: tmux_notices.sh path/to/quobb
set -uo pipefail

quobb=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/tmux_common.sh"

# A background colour in what capture-pane -e gives.
background=$'\e''\[([0-9;]*;)?(4[0-7]|10[0-7]|48)[;m]'

keep_server
pid_wrapper "$workdir/run"
for term in xterm linux; do
    rm -f "$workdir/run.pid"
    # No sound device: the program says so once the game is over.
    new_game 80 25 \
        "env -u COLORTERM TERM=$term SDL_AUDIODRIVER=none-such $workdir/run $quobb --skip-title; echo EXIT=\$?; exec sleep 600"
    wait_for '^>$' || continue
    t send-keys -t game -l N
    t send-keys -t game Enter
    wait_for '^THE TOP OF THE STAIRS$' || continue
    kill -TERM "$(cat "$workdir/run.pid")"
    wait_for 'EXIT=143$' || continue
    all=$(t capture-pane -p -S - -t game)
    first=$(echo "$all" | grep -n '^YOU KNOW THERE IS GOLD' | tail -1 | cut -d: -f1)
    last=$(echo "$all" | grep -n '^>$' | tail -1 | cut -d: -f1)
    notice=$(echo "$all" | grep -n '^quobb: no sound: ' | tail -1 | cut -d: -f1)
    if [ -z "$notice" ] || [ -z "$first" ] || [ -z "$last" ]; then
        fail "$term: the screen or the notice is missing:
$(echo "$all" | sed 's/^/    | /')"
        continue
    fi
    [ "$notice" = $((last + 1)) ] || fail "$term: the notice is not on the line after the last screen's:
$(echo "$all" | sed 's/^/    | /')"
    t capture-pane -p -e -t game | grep -qE "$background" && fail "$term: the game's colours are left on the terminal"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "notices: all passed"
