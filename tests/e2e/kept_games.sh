#!/usr/bin/env bash
# The game the terminal keeps without being asked, as a player meets it in tmux: stopped
# before its end (Ctrl-C, SIGTERM, the terminal gone) it is kept in the state folder and the
# line after the game says how to go on; `quobb --resume` goes on with it; a second game at the same time keeps
# its own; a game that ends by itself, --no-save and plain text keep nothing.
# usage: kept_games.sh path/to/quobb path/to/tests/golden
set -uo pipefail

quobb=$(realpath "$1")
golden=$(realpath "$2")
source "$(dirname "${BASH_SOURCE[0]}")/tmux_common.sh"
state=$XDG_STATE_HOME/quobb
kept() { find "$state" -name 'game-*.rec' 2>/dev/null | wc -l; }

keep_server
pid_wrapper "$workdir/run"
# run_in_tmux SESSION ARGS...: the game in a session of its own, its pid in $pid; the shell
# stays, so the line said after the game stays on the screen (its trap keeps it through the
# Ctrl-C that ends the game, and is no ignored signal that the game would inherit).
run_in_tmux() {
    local session=$1
    shift
    rm -f "$workdir/run.pid"
    t kill-session -t "$session" 2>/dev/null
    t new-session -d -s "$session" -x 80 -y 25 "trap : INT; env -u COLORTERM $workdir/run $quobb $*; echo EXIT=\$?; exec sleep 600"
    for _ in $(seq 1 100); do [ -s "$workdir/run.pid" ] && break; sleep 0.05; done
    pid=$(cat "$workdir/run.pid" 2>/dev/null)
}
type_line() { t send-keys -t "${2:-game}" -l -- "$1"; t send-keys -t "${2:-game}" Enter; }
said='^quobb: the game is kept; quobb --resume goes on from where it stopped$'

# --- stopped with Ctrl-C: kept, and said; --resume goes on with it, the line typed back ---
run_in_tmux game --mute --skip-title --caps
if wait_for '^>$'; then
    type_line "take shuttle"
    wait_for '^TAKEN\.$'
    t send-keys -t game -l -- "n"
    wait_for '^>N$'
    t send-keys -t game C-c
    wait_for 'EXIT=130$'
    wait_for "$said"
    [ "$(kept)" = 1 ] || fail "a game stopped before its end is not kept: $(ls -la "$state" 2>&1)"
fi
first=$(find "$state" -name 'game-*.rec' 2>/dev/null | head -1)

run_in_tmux game --mute --resume
if wait_for '^>N$' 50; then
    screen | grep -q '^TAKEN\.$' || fail "the kept game's answers are not on the screen"
    # --- a second game at the same time: it starts, and keeps its own ---
    run_in_tmux second --mute --skip-title
    for _ in $(seq 1 100); do t capture-pane -p -t second | grep -q '^>$' && break; sleep 0.1; done
    t capture-pane -p -t second | grep -q '^>$' || fail "a second game at the same time did not start: $(t capture-pane -p -t second)"
    type_line "INV" second
    for _ in $(seq 1 100); do [ "$(kept)" = 2 ] && break; sleep 0.1; done
    [ "$(kept)" = 2 ] || fail "the second game at the same time does not keep a game of its own"
    kill -TERM "$pid"
    for _ in $(seq 1 100); do t capture-pane -p -t second | grep -q 'EXIT=143' && break; sleep 0.1; done
    t capture-pane -p -t second | grep -q "${said#^}" || fail "the second game is not said to be kept: $(t capture-pane -p -t second)"
    # The first goes on: Enter takes the line that was back at the prompt.
    t send-keys -t game Enter
    wait_for '^THE TOP OF THE STAIRS$'
    t send-keys -t game C-c
    wait_for "$said"
fi
grep -q ' C 6e$' "$first" && grep -q ' ENTER$' "$first" || fail "the resumed game's keys are not in its file: $(tail -3 "$first")"

# --- the terminal gone under the game: kept all the same ---
rm -f "$state"/game-*.rec
run_in_tmux game --mute --skip-title
if wait_for '^>$'; then
    type_line "INV"
    wait_for '^YOU ARE CARRYING:$'
    t kill-session -t game
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$pid" 2>/dev/null && fail "the game outlived its terminal"
    [ "$(kept)" = 1 ] && grep -q ' ENTER$' "$state"/game-*.rec || fail "a game whose terminal went away is not kept"
fi

# --- a game that ends by itself is not kept, and nothing is said of it ---
before=$(kept)
run_in_tmux game --mute --skip-title
if wait_for '^>$'; then
    while IFS= read -r line; do type_line "$line"; done <"$golden/ride_without_gas_ends_on_top_step.keys"
    wait_for 'EXIT=0$' 300
    screen | grep -q 'quobb --resume' && fail "a finished game is offered to go on with"
    [ "$(kept)" = "$before" ] || fail "a finished game is kept"
fi

# --- --no-save, a game left in its title, plain text: nothing kept, nothing said ---
run_in_tmux game --mute --skip-title --no-save
if wait_for '^>$'; then
    type_line "INV"
    t send-keys -t game C-c
    wait_for 'EXIT=130$'
    screen | grep -q 'quobb --resume' && fail "--no-save: a game is said to be kept"
fi
run_in_tmux game --mute
sleep 0.3
t send-keys -t game C-c
wait_for 'EXIT=130$'
screen | grep -q 'quobb --resume' && fail "a game left in its title, before any key, is said to be kept"
printf 'INV\n' | "$quobb" --plain --mute --skip-title >/dev/null 2>&1
[ "$(kept)" = "$before" ] || fail "--no-save, the title or plain text kept a game: $(ls "$state")"

# --- resumed to its end: forgotten; then nothing is left to resume ---
rm -f "$state"/game-*.rec
run_in_tmux game --mute --skip-title
if wait_for '^>$'; then
    type_line "$(head -1 "$golden/ride_without_gas_ends_on_top_step.keys")"
    wait_for '^TAKEN\.$'
    t send-keys -t game C-c
    wait_for "$said"
    tail -n +2 "$golden/ride_without_gas_ends_on_top_step.keys" | "$quobb" --fast --plain --resume >"$workdir/end.out" 2>&1 ||
        fail "the kept game could not be resumed in plain text: $(tail -3 "$workdir/end.out")"
    grep -q 'quobb --resume' "$workdir/end.out" && fail "a game resumed to its end is offered again"
    [ "$(kept)" = 0 ] || fail "a game resumed to its end is still kept"
    out=$("$quobb" --fast --plain --resume </dev/null 2>&1)
    [ $? = 1 ] || fail "--resume with nothing kept should end with 1"
    echo "$out" | grep -q 'no game is kept to go on with' || fail "--resume with nothing kept: not said: $out"
fi

# --- nowhere to keep it: the game starts all the same, and says at the end it was not kept ---
t kill-session -t game
t new-session -d -s game -x 80 -y 25 "trap : INT; env -u COLORTERM XDG_STATE_HOME=/dev/null/state $quobb --mute --skip-title; echo EXIT=\$?; exec sleep 600"
if wait_for '^>$'; then
    type_line "INV"
    t send-keys -t game C-c
    wait_for '^quobb: the game was not kept: cannot make /dev/null/state: Not a directory$'
    screen | grep -q 'quobb --resume' && fail "a game that could not be kept is said to be kept"
fi

# --- without XDG_STATE_HOME: under the home folder ---
home=$workdir/home
mkdir -p "$home"
t kill-session -t game
t new-session -d -s game -x 80 -y 25 "trap : INT; env -u COLORTERM -u XDG_STATE_HOME HOME=$home $quobb --mute --skip-title; echo EXIT=\$?; exec sleep 600"
if wait_for '^>$'; then
    type_line "INV"
    t send-keys -t game C-c
    wait_for "$said"
    [ -n "$(find "$home/.local/state/quobb" -name 'game-*.rec' 2>/dev/null)" ] ||
        fail "without XDG_STATE_HOME the game is not kept under ~/.local/state/quobb"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "kept games: all passed"
