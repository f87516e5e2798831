#!/usr/bin/env bash
# The terminal game inside the programs that wrap a terminal, driven in tmux: Ctrl-Z as
# full-screen programs take it (under an interactive shell the job stops, and fg brings the
# screen back; under `script` and GNU screen, where nobody could continue it, it is not
# stopped at all and plays on); then Ctrl-C ends it with 130, and the terminal keeps the
# game's last screen as text and none of its colours (GNU screen shows no alternate screen
# by default).
# usage: tmux_wrappers.sh path/to/quobb
set -uo pipefail

quobb=$(realpath "$1")
socket="quobb-wrappers-$$"
workdir=$(mktemp -d)
failures=0
export SCREENDIR=$workdir/screens
mkdir -m 700 "$SCREENDIR"
cleanup() {
    screen -S "quobb-$$" -X quit >/dev/null 2>&1
    tmux -L "$socket" kill-server 2>/dev/null
    rm -rf "$workdir"
}
trap cleanup EXIT
t() { tmux -L "$socket" "$@"; }
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }
source "$(dirname "${BASH_SOURCE[0]}")/tmux_common.sh"

# A background colour in what capture-pane -e gives.
background=$'\e''\[([0-9;]*;)?(4[0-7]|10[0-7]|48)[;m]'

pid_wrapper "$workdir/run"
# Runs its arguments as the pane's one program, deaf to Ctrl-C itself, says how they ended
# and keeps the pane up to be read.
cat >"$workdir/keep.sh" <<'SCRIPT'
trap '' INT
(trap - INT; exec "$@")
echo "EXIT=$?"
exec sleep 600
SCRIPT
printf 'startup_message off\nautodetach off\n' >"$workdir/screenrc"
game="$workdir/run $quobb --fast --skip-title"

state() { awk '{print $3}' "/proc/$(cat "$workdir/run.pid")/stat" 2>/dev/null; }

# Ctrl-Z where nobody could continue the game: it hands the terminal back, is not stopped,
# takes the screen again and plays on.
not_stopped_by_ctrl_z() {
    t send-keys -t game C-z
    sleep 0.3
    [ "$(state)" != T ] || { fail "Ctrl-Z stopped the game, which nobody can continue"; kill -CONT "$(cat "$workdir/run.pid")"; }
}

# LOOK is answered, then Ctrl-C ends the game with 130 and leaves its last screen, uncoloured.
plays_on_and_ends() {
    t send-keys -t game -l LOOK
    t send-keys -t game Enter
    wait_for '^>LOOK$' || return
    wait_for '^THE GLASS IS HERE\.$' || return
    t send-keys -t game C-c
    if [ "$case" = tmux ]; then
        # The shell's own prompt, then its word on how the job ended.
        wait_for '^\$$' || return
        t send-keys -t game -l 'echo EXIT=$?'
        t send-keys -t game Enter
    fi
    wait_for '^EXIT=' || return
    screen | grep -q '^EXIT=130$' || fail "Ctrl-C should end the game with 130: $(screen | grep EXIT=)"
    screen | grep -q '^>LOOK$' || fail "the last screen is not left on the terminal"
    t capture-pane -p -e -t game | grep -qE "$background" && fail "the game's colours are left on the terminal"
}

keep_server

# --- tmux, an interactive shell: the job stops by SIGTSTP and fg brings it back ---
case=tmux
new_game 80 25 "env PS1='$ ' bash --norc --noprofile -i"
if wait_for '^\$'; then
    t send-keys -t game -l "$game"
    t send-keys -t game Enter
    if wait_for '^>$'; then
        t send-keys -t game C-z
        if wait_for 'Stopped'; then
            [ "$(state)" = T ] || fail "the shell says stopped, the game is not"
            t send-keys -t game -l fg
            t send-keys -t game Enter
            wait_for '^>$' && wait_for '^THE GLASS IS HERE\.$' && plays_on_and_ends
        fi
    fi
fi

# --- script: the game leads the session of script's terminal ---
case=script
rm -f "$workdir/run.pid"
new_game 80 25 "bash $workdir/keep.sh script -q -e -c '$game' /dev/null"
if wait_for '^>$'; then
    not_stopped_by_ctrl_z
    wait_for '^>$' && plays_on_and_ends
fi

# --- GNU screen: the same, and a screen that keeps what was drawn in it ---
case=screen
rm -f "$workdir/run.pid"
new_game 80 25 "env -u TMUX screen -c $workdir/screenrc -S quobb-$$ bash $workdir/keep.sh $game"
if wait_for '^>$'; then
    not_stopped_by_ctrl_z
    wait_for '^>$' && plays_on_and_ends
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "wrappers: all passed"
