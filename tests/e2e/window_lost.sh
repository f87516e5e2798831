#!/usr/bin/env bash
# The window taken from a running game, and a window system that stops answering. Another
# program destroying the window (xdotool windowclose: the window destroyed, not closed
# through a window manager) ends the game at once with 129 and a line on stderr, with no
# window manager and under openbox, at the prompt and during the title's drawing; with the
# ending on screen the game has ended already, and the program ends with its 0 at once.
# With the X server stopped (SIGSTOP), a SIGTERM still ends the game with 143, whatever it
# was drawing or waiting on.
# usage: window_lost.sh path/to/quobb path/to/x11_window_tool
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/window_common.sh"

notice='quobb: the window was destroyed by another program'

# destroyed NAME STATUS PATTERN ARGS...: a game whose window shows PATTERN (any text if
# empty), after the lines in $keys and then $then, has its window destroyed; it must end
# with STATUS and say why.
destroyed() {
    local name=$1 expected=$2 pattern=$3
    shift 3
    start "$@" || { echo "    ($name)"; return; }
    shows "${pattern:-[A-Z]}" || fail "$name: the window never showed /${pattern:-[A-Z]}/"
    if [ ${#keys[@]} -gt 0 ]; then
        for line in "${keys[@]}"; do type_line "$line"; done
        shows "$then" || fail "$name: the window never showed /$then/"
    fi
    xdotool windowclose "$win"
    wait_exit "$name"
    [ "$status" = "$expected" ] || fail "$name: the game should end with $expected, got $status"
    grep -qxF "$notice" "$workdir/err" || fail "$name: stderr does not say that the window was destroyed"
}

# server_stopped NAME PATTERN ARGS...: the X server stopped under a game showing PATTERN,
# then SIGTERM: the game must end with 143 while the server is still stopped.
server_stopped() {
    local name=$1 pattern=$2
    shift 2
    start "$@" || { echo "    ($name)"; return; }
    shows "${pattern:-[A-Z]}" || fail "$name: the window never showed /${pattern:-[A-Z]}/"
    kill -STOP "$xvfb_pid"
    # The game goes on drawing into the stopped server's socket until that is full.
    sleep 0.3
    kill -TERM "$pid"
    local ok=1
    ended "$pid" || ok=0
    kill -CONT "$xvfb_pid"
    [ "$ok" = 1 ] || fail "$name: SIGTERM did not end the game while the X server was stopped"
    # The server, continued, sees the connection gone and takes the window down with it.
    for _ in $(seq 1 100); do "$tool" find >/dev/null 2>&1 || break; sleep 0.1; done
    wait_exit "$name"
    [ "$status" = 143 ] || fail "$name: the game should end with 143, got $status"
}

start_xvfb 1024x768
keys=() then=
destroyed "no window manager, at the prompt" 129 '^>$' --fast
destroyed "no window manager, in the title" 129 ''
server_stopped "server stopped, at the prompt" '^>$' --fast
server_stopped "server stopped, in the title" ''
if start_wm; then
    destroyed "openbox, at the prompt" 129 '^>$' --fast
    destroyed "openbox, in the title" 129 ''
    server_stopped "openbox, server stopped, at the prompt" '^>$' --fast
    # The ending up, waiting for a key to close the window.
    keys=("TAKE SHUTTLE" N D) then='PRESS ANY KEY TO CLOSE'
    destroyed "openbox, with the ending on screen" 0 '^>$' --fast
fi

finish "all lost-window checks passed"
