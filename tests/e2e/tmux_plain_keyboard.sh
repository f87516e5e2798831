#!/usr/bin/env bash
# Plain mode with a terminal as the keyboard, in tmux under an interactive shell, as a player
# types: into a log through tee (the finished lines in the log, the editing on the terminal
# alone), and on the terminal itself; Ctrl-D on an empty line ends the input; after Ctrl-Z
# and fg the half-typed line is shown again.
# usage: tmux_plain_keyboard.sh path/to/quobb
set -uo pipefail

quobb=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/tmux_common.sh"
last_line() { screen | grep -v '^$' | tail -1; }

keep_server

# A shell with job control, as a player's; `command` typed into it.
shell_with() {  # shell_with <command>
    new_game 80 25 "env PS1='$ ' bash --norc --noprofile -i"
    wait_for '^\$' || return 1
    t send-keys -t game -l -- "$1"
    t send-keys -t game Enter
}

# Types the half of a line (up to a blank), suspends the game, brings it back, and finishes
# the line.
suspend_and_resume() {  # suspend_and_resume <label>
    t send-keys -t game -l 'TAKE '
    wait_for '^>TAKE$' || return
    t send-keys -t game C-z
    wait_for 'Stopped' || return
    t send-keys -t game -l 'fg'
    t send-keys -t game Enter
    # The shell names the job it resumes; the game then shows the line the player was on.
    for _ in $(seq 1 50); do [ "$(last_line)" = ">TAKE" ] && break; sleep 0.1; done
    [ "$(last_line)" = ">TAKE" ] || fail "$1: after fg the half-typed line is not shown again: $(last_line)"
    t send-keys -t game -l 'SHUTTLE'
    t send-keys -t game Enter
    wait_for '^TAKEN\.$' || fail "$1: the line finished after fg was not taken"
    screen | grep -q '^>TAKE SHUTTLE$' || fail "$1: the line finished after fg reads $(screen | grep '^>TAKE')"
}

# --- quobb | tee game.log: the log gets the finished lines, the terminal the editing ---
log=$workdir/game.log
shell_with "$quobb --fast --skip-title | tee $log"
if wait_for '^>$'; then
    t send-keys -t game -l 'LOOX'
    t send-keys -t game BSpace
    t send-keys -t game -l 'K'
    t send-keys -t game Left
    t send-keys -t game -l 'K'
    t send-keys -t game Enter
    if wait_for '^YOUR ROOM\.$' && wait_for '^THE GLASS IS HERE\.$'; then
        [ "$(screen | grep -c '^>LOOK$')" = 1 ] || fail "tee: the finished line should stand once on the terminal: $(screen | grep '^>')"
        grep -qx '>LOOK' "$log" || fail "tee: the log lacks the finished line: $(grep '^>' "$log" | cat -A)"
        ! grep -q $'[\b\x1b]' "$log" || fail "tee: the editing reached the log: $(grep '^>' "$log" | cat -A)"
    fi
    suspend_and_resume tee
    grep -qx '>TAKE SHUTTLE' "$log" || fail "tee: the log lacks the line finished after fg: $(grep '^>' "$log" | cat -A)"
    # Ctrl-D on a line that holds something does nothing; on an empty one it is the end.
    t send-keys -t game -l 'N'
    t send-keys -t game C-d
    t send-keys -t game Enter
    wait_for '^THE TOP OF THE STAIRS$' || fail "tee: Ctrl-D on a line that held N was not ignored"
    t send-keys -t game C-d
    wait_for '^\$$' || fail "tee: Ctrl-D on an empty line did not end the game"
    [ "$(tail -1 "$log")" = ">" ] || fail "tee: the log does not end on the prompt's line: $(tail -2 "$log" | cat -A)"
fi

# --- quobb --plain on the terminal itself: the same keys, the status of the end ---
shell_with "$quobb --plain --fast --skip-title"
if wait_for '^>$'; then
    suspend_and_resume terminal
    t send-keys -t game C-d
    # The status of the job that fg resumed, once the shell is back.
    if wait_for '^\$$'; then
        t send-keys -t game -l 'echo EXIT=$?'
        t send-keys -t game Enter
        wait_for '^EXIT=' && { screen | grep -q '^EXIT=0$' || fail "terminal: Ctrl-D should end the game with 0: $(screen | grep EXIT=)"; }
    fi
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all plain keyboard checks passed"
