# Shared by the window end-to-end scripts, sourced first thing, after `set -uo pipefail`. It
# takes the script's first two arguments (the game and the x11_window_tool), makes a work
# folder, counts failures, and ends whatever the script started (the game in $pid, a window
# manager in $wm_pid, the X server in $xvfb_pid) when the script exits, however it exits.
quobb=$(realpath "$1")
tool=$(realpath "$2")
workdir=$(mktemp -d)
# The games the window keeps go to the script's own folder, never the user's.
export XDG_STATE_HOME=$workdir/state
failures=0
pid= wm_pid= xvfb_pid= win=
window_cleanup() {
    local p
    for p in "$pid" "$wm_pid" "$xvfb_pid"; do
        [ -n "$p" ] && kill -9 "$p" 2>/dev/null
    done
    wait 2>/dev/null
    rm -rf "$workdir"
}
trap window_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# No sound device is needed: the games are muted, in virtual time, or play to none.
export SDL_AUDIODRIVER=dummy

# start_xvfb WIDTHxHEIGHT: an X server of the script's own on the first free display, its pid
# in $xvfb_pid and its display exported; the script ends if none starts.
start_xvfb() {
    : >"$workdir/display"
    Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset 3>"$workdir/display" 2>"$workdir/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 1 200); do
        [ -s "$workdir/display" ] && break
        sleep 0.05
    done
    if [ ! -s "$workdir/display" ]; then
        echo "FAIL: Xvfb did not start"; cat "$workdir/xvfb.log"; exit 1
    fi
    DISPLAY=:$(head -1 "$workdir/display")
    export DISPLAY
}

# start_wm: openbox as the window manager, its pid in $wm_pid, once it has taken the screen
# (its check window is named on the root window); false, after saying why, if it did not.
start_wm() {
    openbox >"$workdir/openbox.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 1 200); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        kill -0 "$wm_pid" 2>/dev/null || break
        sleep 0.05
    done
    fail "openbox did not start"; cat "$workdir/openbox.log"
    return 1
}

# find_window PID: waits for the game's window and puts it in $win; false, with $win empty,
# if none came or the game ended first.
find_window() {
    win=
    # Up to 30 s: on a loaded machine, with a window manager to map it, a window has been
    # seen to take over 10.
    for _ in $(seq 1 600); do
        win=$("$tool" find 2>/dev/null) && return 0
        win=
        kill -0 "$1" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}

# start ARGS...: quobb --window ARGS, fed by nothing on stdin (as a desktop starts it), its
# pid in $pid and its window in $win, focused; false, after saying why, if no window came.
start() {
    "$quobb" --window "$@" </dev/null >"$workdir/out" 2>"$workdir/err" &
    pid=$!
    if ! find_window "$pid"; then
        fail "no window for quobb --window $*"; cat "$workdir/err"
        # Not left to show its window late, where the next game's would be looked for.
        kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
        return 1
    fi
    xdotool windowfocus --sync "$win" 2>/dev/null
}

# The window's 25 rows as text, read back through the font table.
screen() { "$tool" text "$win"; }

# shows PATTERN [TRIES]: true once a row of the window matches, tried every 0.1 s (100 times).
shows() {
    for _ in $(seq 1 "${2:-100}"); do
        screen 2>/dev/null | grep -qE -- "$1" && return 0
        sleep 0.1
    done
    return 1
}

# wait_for PATTERN [TRIES]: the same, a failure if no row does, with the window's rows shown.
wait_for() {
    shows "$@" && return 0
    fail "timed out waiting for /$1/"
    screen 2>/dev/null | sed 's/^/    | /'
    return 1
}

type_line() { xdotool type --delay 2 -- "$1"; xdotool key Return; }

# ended PID: true once the process has ended, within 10 s.
ended() {
    for _ in $(seq 1 200); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.05
    done
    ! kill -0 "$1" 2>/dev/null
}

# wait_exit [WHAT]: waits for the game to end; its exit status in $status ("none", and a
# failure, if it did not), its stderr shown; its window must be gone with it.
wait_exit() {
    local what=${1:+$1: }
    if ended "$pid"; then
        wait "$pid"; status=$?
    else
        fail "${what}quobb did not end"; kill -9 "$pid"; wait "$pid" 2>/dev/null; status=none
    fi
    [ -s "$workdir/err" ] && sed 's/^/    stderr| /' "$workdir/err" | head -40
    pid=
    "$tool" find >/dev/null 2>&1 && fail "${what}the window is still there after the program ended"
}

# finish WHAT: the script's verdict: the failures counted, or that WHAT passed.
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "$1"
}
