#!/usr/bin/env bash
# The X server going away under a running game in its window: the game ends as a closed
# window does, with 129 (a hang-up), without a word from Xlib. The server is ended as soon
# as the window is up, at the prompt, during the title's music and waits, and with the
# ending on screen; by SIGTERM (it closes its connections) and by SIGKILL (they break).
# usage: window_display_gone.sh path/to/quobb path/to/x11_window_tool
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/window_common.sh"

# check NAME SIGNAL PATTERN ARGS...: starts a game, waits for PATTERN in its window (not at
# all if it is empty), types the lines in $keys and waits for $then, ends the server with
# SIGNAL and expects 129.
check() {
    local name=$1 signal=$2 pattern=$3
    shift 3
    start_xvfb 1024x768
    if ! start "$@"; then
        echo "    ($name)"; kill -9 "$pid" "$xvfb_pid" 2>/dev/null; wait; pid= xvfb_pid=; return
    fi
    if [ -n "$pattern" ] && ! shows "$pattern"; then
        fail "$name: the window never showed /$pattern/"
    fi
    if [ ${#keys[@]} -gt 0 ]; then
        for line in "${keys[@]}"; do type_line "$line"; done
        shows "$then" || fail "$name: the window never showed /$then/"
    fi
    kill "-$signal" "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
    if ! ended "$pid"; then
        fail "$name: quobb still runs 10 s after its X server ended"
        kill -9 "$pid"
    fi
    wait "$pid" 2>/dev/null
    local status=$?
    pid=
    [ "$status" = 129 ] || fail "$name: the game should end with 129, got $status"
    if grep -qiE 'X Error|XIO|X connection' "$workdir/err"; then
        fail "$name: Xlib spoke:"; sed 's/^/    stderr| /' "$workdir/err"
    fi
}

keys=() then=
check "at the prompt, server terminated" TERM '^>$' --fast
check "at the prompt, server killed" KILL '^>$' --fast
check "in the title's music" TERM '[A-Z]'
check "as soon as the window is up" KILL ''
keys=("TAKE SHUTTLE" N D) then='FINISHES THE GAME'
check "with the ending on screen" KILL '^>$' --fast

finish "all display-gone checks passed"
