#!/usr/bin/env bash
# Full screen under Xvfb, with no window manager and with openbox: after each F11 or
# Alt+Enter the picture must lie where the placement rule puts it for the size the window
# really has (read back from the window's pixels), and the second press leaves full screen.
# usage: window_fullscreen.sh path/to/quobb path/to/x11_window_tool
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/window_common.sh"

# The screen is not the window's size or a multiple of it, so that a picture laid out for
# the wrong one shows.
start_xvfb 1280x1024

# Waits until the picture lies where the rule puts it for the window's size, and that size
# is `want` (WIDTHxHEIGHT); prints the last reading.
placed_at() {
    local want=$1 reading=
    for _ in $(seq 1 50); do
        reading=$("$tool" placed "$win" 2>/dev/null) && [ "${reading%% *}" = "$want" ] && { echo "$reading"; return 0; }
        sleep 0.1
    done
    echo "$reading"
    return 1
}

# One run of presses: `sizes` is the window's size after each of them, starting with the
# one it opens at.
presses() {
    local label=$1 key=$2 sizes=$3 first=1 n=0
    start --fast || { echo "    ($label)"; return; }
    for size in $sizes; do
        if [ "$first" = 1 ]; then
            first=0
        else
            n=$((n + 1))
            xdotool key "$key"
            # The size the window keeps gives nothing to wait for: give the press its time.
            sleep 0.5
        fi
        # Read twice, a while apart: a picture laid out for another size can come late.
        if reading=$(placed_at "$size") && sleep 0.3 && reading=$(placed_at "$size"); then
            echo "$label, after $n press(es): $reading"
        else
            fail "$label, after $n press(es): want the rule's picture in a $size window, read $reading"
            "$tool" placed "$win" >/dev/null
        fi
    done
    xdotool key ctrl+q
    wait_exit "$label"
}

# No window manager: nothing grants full screen, and the window keeps its size.
presses "no window manager, F11" F11 "752x564 752x564 752x564 752x564"
presses "no window manager, Alt+Enter" alt+Return "752x564 752x564 752x564"

# A window manager grants it: the whole screen, and back on the second press.
if start_wm; then
    presses "openbox, F11" F11 "752x564 1280x1024 752x564 1280x1024 752x564"
    presses "openbox, Alt+Enter" alt+Return "752x564 1280x1024 752x564"
fi

finish "all full-screen checks passed"
