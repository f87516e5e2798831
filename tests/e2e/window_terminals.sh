#!/usr/bin/env bash
# The terminal game in real terminals on an X server of the test's own (xterm, and
# rxvt-unicode where it starts), typed at with xdotool under an interactive shell, read back
# from the terminals' pixels: on eight colours (TERM=xterm) the border stands out from the
# screen; Ctrl-Z hands the terminal back and stops the job, fg brings the coloured screen
# back; Ctrl-C ends the game with 130 and leaves none of its colours; NO_COLOR draws
# without any.
# usage: window_terminals.sh path/to/quobb path/to/x11_window_tool
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/window_common.sh"

term_pid=
trap 'window_cleanup; [ -n "$term_pid" ] && kill -9 "$term_pid" 2>/dev/null' EXIT
printf '#!/bin/sh\necho $$ >"%s"\nexec "$@"\n' "$workdir/run.pid" >"$workdir/run"
chmod +x "$workdir/run"
game="$workdir/run $quobb --fast --skip-title"

state() { awk '{print $3}' "/proc/$(cat "$workdir/run.pid" 2>/dev/null)/stat" 2>/dev/null; }
coloured() { "$tool" colours "$win" | cut -d' ' -f1; }
type_command() { xdotool type --delay 2 -- "$1"; xdotool key Return; }

# until WHAT CONDITION...: true once the condition holds, tried every 0.1 s for 10 s; a
# failure naming WHAT if it never does.
until_true() {
    local what=$1
    shift
    for _ in $(seq 1 100); do
        "$@" && return 0
        sleep 0.1
    done
    fail "$label: $what"
    return 1
}
screen_in_colour() { [ "$(coloured)" -gt 10000 ]; }
no_colour_left() { [ "$(coloured)" -lt 100 ]; }
stopped() { [ "$(state)" = T ]; }
# The terminal's picture no longer changes: what the game drew is all on it.
settled() {
    local before
    before=$("$tool" colours "$win")
    sleep 0.2
    [ "$("$tool" colours "$win")" = "$before" ]
}

# play LABEL COMMAND...: a terminal of 90x30 running an interactive shell, and the game in it.
play() {
    label=$1
    shift
    local title="quobb-terminal-$$-$label"
    "$@" -geometry 90x30 -title "$title" -e env PS1='$ ' bash --norc --noprofile -i \
        >"$workdir/$label.log" 2>&1 &
    term_pid=$!
    win=
    for _ in $(seq 1 100); do
        win=$(xdotool search --name "^$title\$" 2>/dev/null | head -1) && [ -n "$win" ] && break
        kill -0 "$term_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$win" ]; then
        echo "skipped $label: it did not start"; sed 's/^/    | /' "$workdir/$label.log"
        term_pid=
        return
    fi
    xdotool windowfocus --sync "$win" 2>/dev/null
    # The shell's prompt drawn: something dark on the terminal.
    until_true "no prompt" eval '[ "$("$tool" colours "$win" | cut -d" " -f2)" -gt 0 ]' || return

    # Eight colours: the border and the screen apart.
    rm -f "$workdir/run.pid"
    type_command "TERM=xterm $game"
    until_true "the game's screen is not shown" screen_in_colour || return
    local size width height
    size=$(xwininfo -id "$win" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
    width=${size% *} height=${size#* }
    # The middle of the top row, in the margin; a blank row low on the screen.
    local margin blank
    margin=$("$tool" pixel "$win" $((width / 2)) $((height / 60 + 1)))
    blank=$("$tool" pixel "$win" $((width / 2)) $((height * 3 / 4)))
    [ "$margin" != "$blank" ] || fail "$label: on eight colours the border is the screen's colour ($margin)"

    # Ctrl-Z: the shell's own screen and a stopped job; fg: the game again.
    xdotool key ctrl+z
    until_true "Ctrl-Z did not stop the game" stopped
    until_true "the game's colours stayed while it was stopped" no_colour_left
    type_command fg
    until_true "fg did not bring the game's screen back" screen_in_colour
    # Ctrl-C: 130, and the terminal without the game's colours.
    xdotool key ctrl+c
    until_true "the game's colours stayed after Ctrl-C" no_colour_left
    type_command "echo \$? >$workdir/status"
    until_true "no status" test -s "$workdir/status"
    [ "$(cat "$workdir/status" 2>/dev/null)" = 130 ] || fail "$label: Ctrl-C should end the game with 130, got $(cat "$workdir/status")"
    rm -f "$workdir/status"

    # NO_COLOR: the game drawn, and not a coloured pixel.
    rm -f "$workdir/run.pid"
    type_command "NO_COLOR=1 $game"
    until_true "the game did not wait for a key" eval '[ "$(state)" = S ]'
    until_true "the terminal's picture did not settle" settled
    no_colour_left || fail "$label: NO_COLOR drew in colour ($(coloured) pixels)"
    xdotool key ctrl+c
    type_command exit
    ended "$term_pid" || kill -9 "$term_pid"
    wait "$term_pid" 2>/dev/null
    term_pid=
}

start_xvfb 1024x768
play xterm xterm -fn fixed
command -v urxvt >/dev/null && play rxvt-unicode urxvt +sb -fn fixed

finish "all terminal checks passed"
