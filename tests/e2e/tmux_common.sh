# Shared by the tmux end-to-end scripts. The game runs in the session named "game". Sourced
# on its own it gives the script its own tmux server (`t`) and a work folder ($workdir), both
# removed at exit, and `fail`, which counts into $failures; a script that needs other ones
# defines `t` and `fail` (and its own clean-up, and its work folder, $workdir or $work) before
# sourcing it.
if ! declare -F t >/dev/null; then
    socket="quobb-$(basename "$0" .sh)-$$"
    workdir=$(mktemp -d)
    failures=0
    trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$workdir"' EXIT
    t() { tmux -L "$socket" "$@"; }
    fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
fi
# The games the terminal keeps go to the script's own folder, never the user's (the tmux
# server started from here passes it on to every game).
export XDG_STATE_HOME=${workdir:-${work:?the script names no work folder}}/state

screen() { t capture-pane -p -t game; }

# Waits (up to $2 tenths of a second, default 100) until the pane shows a line matching $1.
wait_for() {
    local pattern=$1 tenths=${2:-100}
    for _ in $(seq 1 "$tenths"); do
        screen | grep -qE -- "$pattern" && return 0
        sleep 0.1
    done
    fail "timed out waiting for /$pattern/"
    screen | sed 's/^/    | /'
    return 1
}

# A session that lives as long as the script keeps one tmux server for all its games: a
# server whose last session ends exits, and may still be exiting when the next game starts
# ("server exited unexpectedly"). No status line, so a game's pane is its window's size from
# the start.
keep_server() {
    t has-session -t keeper 2>/dev/null ||
        t -f /dev/null new-session -d -s keeper "sleep 3600" \; set-option -g status off >/dev/null
}

# new_game <columns> <rows> <command> [new-session options...]: the session "game" replaced
# by one running command.
new_game() {
    local cols=$1 rows=$2 command=$3
    shift 3
    t kill-session -t game 2>/dev/null
    t new-session -d -s game -x "$cols" -y "$rows" "$@" "$command"
}

# pid_wrapper <file>: writes an executable that records its pid in <file>.pid, then execs
# its arguments, so a script can signal the game itself rather than the shell around it.
pid_wrapper() {
    printf '#!/bin/sh\necho $$ >"%s"\nexec "$@"\n' "$1.pid" >"$1"
    chmod +x "$1"
}
