#!/usr/bin/env bash
# Runs the real binary in tmux and throws at it what a player's machine can: signals, the
# terminal going away, resize storms, small and odd terminals, a full disk, a closed stdin,
# a paste with more keys than the game wants. After each: the exit status, the terminal's
# modes as they were before the game (stty -g), and the terminal out of the game's screen.
# usage: tmux_faults.sh path/to/quobb path/to/tests/golden [case...]
set -uo pipefail

quobb=$(realpath "$1")
golden=$(realpath "$2")
shift 2
only=" $* "
walkthrough=$golden/winning_game.keys
socket="quobb-faults-$$"
work=$(mktemp -d)
failures=0
trap 'tmux -L "$socket" kill-server 2>/dev/null; tmux -L "$socket-gone" kill-server 2>/dev/null; rm -rf "$work"' EXIT

t() { tmux -L "$socket" "$@"; }
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }
source "$(dirname "${BASH_SOURCE[0]}")/tmux_common.sh"
show_screen() { screen | sed 's/^/    | /'; }
wanted() { [ "$only" = "  " ] || [[ "$only" == *" $1 "* ]]; }

# The game's wrapper: a shell that outlives the game (it ignores what the game is sent
# through the terminal, and gives the game those signals back at their defaults), records
# the terminal's modes before and after, the game's pid and its exit status, then waits
# (taking a hang-up again, so that nothing outlives the test).
cat > "$work/wrap.sh" <<'EOF'
dir=$1; shift
echo "$$" > "$dir/wrapper"
stty -g > "$dir/before"
trap '' HUP INT QUIT
( trap - HUP INT QUIT; echo "$BASHPID" > "$dir/pid"; eval "${QUOBB_SETUP:-}"; exec "$@" )
echo "$?" > "$dir/status.tmp"; mv "$dir/status.tmp" "$dir/status"
stty -g > "$dir/after" 2>/dev/null
read -r -t 1 leftover; echo "LEFTOVER=[$leftover]" > "$dir/leftover"
echo "EXIT=$(cat "$dir/status")"
# Keeps the pane up to be read until its terminal goes (ten minutes at most). Read, not
# slept: a hang-up that came while it was ignored still ends the wait, as end of file.
trap - HUP INT QUIT
while read -r -t 600 _; do :; done
EOF

# start <case> <columns> <rows> <environment> <quobb arguments...>: a new game in window "game".
start() {
    local name=$1 cols=$2 rows=$3 environment=$4
    shift 4
    case=$name
    dir=$work/$name
    mkdir -p "$dir"
    new_game "$cols" "$rows" "bash $work/wrap.sh $dir env -u COLORTERM $environment $quobb $*" \
        -e "QUOBB_SETUP=${QUOBB_SETUP:-}"
    for _ in $(seq 1 50); do [ -s "$dir/pid" ] && break; sleep 0.1; done
    pid=$(cat "$dir/pid" 2>/dev/null)
}

# Waits (up to $1 tenths, default 50) for the game to end; its status is in $status.
wait_exit() {
    local tenths=${1:-50}
    for _ in $(seq 1 "$tenths"); do
        if [ -s "$dir/status" ]; then
            status=$(cat "$dir/status")
            return 0
        fi
        sleep 0.1
    done
    status=none
    fail "the game has not ended"
    show_screen
    [ -n "${pid:-}" ] && kill -KILL "$pid" 2>/dev/null
    return 1
}

# The checks after every game: the status, the modes, the terminal's own screen and keypad.
expect_end() {
    local expected=$1
    wait_exit "${2:-50}" || return 1
    [ "$status" = "$expected" ] || fail "exit status $status, expected $expected"
    for _ in $(seq 1 20); do [ -s "$dir/after" ] && break; sleep 0.1; done
    cmp -s "$dir/before" "$dir/after" || fail "terminal modes changed: $(cat "$dir/before") -> $(cat "$dir/after")"
    local flags
    flags=$(t display -p -t game '#{alternate_on}#{keypad_flag}#{keypad_cursor_flag}#{cursor_flag}')
    [ "$flags" = "0001" ] || fail "terminal left in the game's screen (alternate, keypad, cursor keys, cursor: $flags)"
}

expect_first_screen() {
    wait_for '^>' "${1:-100}" || return 1
    local expected="YOU KNOW THERE IS GOLD SOMEWHERE IN THIS HOUSE!
YOU CAN'T FIND IT BECAUSE YOUR QUOBB VELDRAKE!
YOUR ROOM.

THERE ISN'T MUCH IN THIS EMPTY ROOM THESE DAYS.
THE SHUTTLE IS HERE.
THE GLASS IS HERE.
>"
    [ "$(screen | head -8)" = "$expected" ] || { fail "first screen differs:"; show_screen; }
}

type_line() { t send-keys -t game -l -- "$1"; t send-keys -t game Enter; }

# Sends a signal to the game's own process.
signal_game() { kill "-$1" "$pid"; }

keep_server

# Real-time play (no virtual time) without a sound device.
realtime=--mute
title_pattern='[A-Z]'       # any letter of the title
title_tenths=400            # the title lasts some 25 s

# --- Ctrl-C at the title, at the prompt and during the victory ---
if wanted ctrl-c-title; then
    start ctrl-c-title 80 25 "" $realtime
    if wait_for "$title_pattern"; then
        t send-keys -t game C-c
        expect_end 130 10
    fi
fi

if wanted ctrl-c-prompt; then
    start ctrl-c-prompt 80 25 "" --fast
    if expect_first_screen; then
        t send-keys -t game C-c
        expect_end 130 10
    fi
fi

if wanted ctrl-c-victory; then
    start ctrl-c-victory 80 25 "" $realtime
    if wait_for '^>' "$title_tenths"; then
        while IFS= read -r line; do
            [ "$line" = WIN ] && break
            type_line "$line"
        done < "$walkthrough"
        wait_for '^SCORE 100$' 200 && type_line WIN
        # The falling title is on its way down.
        if wait_for '^ {26}Q' 100; then
            t send-keys -t game C-c
            expect_end 130 10
            screen | grep -q CONQUERED && fail "the victory went on to its end"
        fi
    fi
fi

# --- every signal whose default action ends a process, at the prompt ---
declare -A signal_number=([TERM]=15 [HUP]=1 [QUIT]=3 [INT]=2 [USR1]=10 [USR2]=12 [ALRM]=14
                          [VTALRM]=26 [PROF]=27 [XCPU]=24 [XFSZ]=25 [PIPE]=13)
for sig in TERM HUP QUIT INT USR1 USR2 ALRM VTALRM PROF XCPU XFSZ PIPE; do
    wanted "sig$sig" || wanted signals || continue
    start "sig$sig" 80 25 "" --fast
    if expect_first_screen; then
        signal_game "$sig"
        expect_end $((128 + signal_number[$sig])) 10
    fi
done

# --- the terminal going away: the whole tmux server killed under the game ---
if wanted terminal-gone; then
    case=terminal-gone
    dir=$work/gone
    mkdir -p "$dir"
    gone() { tmux -L "$socket-gone" "$@"; }
    gone -f /dev/null new-session -d -s game -x 80 -y 25 "bash $work/wrap.sh $dir $quobb --fast"
    for _ in $(seq 1 50); do [ -s "$dir/pid" ] && break; sleep 0.1; done
    pid=$(cat "$dir/pid")
    for _ in $(seq 1 100); do
        gone capture-pane -p -t game | grep -q '^>' && break
        sleep 0.1
    done
    gone kill-server
    ended=no
    for _ in $(seq 1 10); do
        kill -0 "$pid" 2>/dev/null || { ended=yes; break; }
        sleep 0.1
    done
    if [ "$ended" = no ]; then
        cpu=$(awk '{print $14 + $15}' "/proc/$pid/stat")
        sleep 1
        fail "still running 1 s after the terminal went away (cpu ticks $cpu -> $(awk '{print $14 + $15}' "/proc/$pid/stat"))"
        kill -KILL "$pid"
    fi
    wait_exit 20 && [ "$status" = 129 ] || fail "exit status $status after the terminal went away, expected 129"
fi

# --- resize storms: two hundred sizes between 10x5 and 300x100, then 80x25 again ---
storm() {
    RANDOM=$1
    for _ in $(seq 1 200); do
        t resize-window -t game -x $((10 + RANDOM % 291)) -y $((5 + RANDOM % 96))
    done
    t resize-window -t game -x 80 -y 25
}

if wanted resize-title; then
    start resize-title 80 25 "" $realtime
    if wait_for "$title_pattern"; then
        storm 12
        kill -0 "$pid" 2>/dev/null || fail "the game died in the storm"
        expect_first_screen "$title_tenths"
        t send-keys -t game C-c
        expect_end 130 10
    fi
fi

if wanted resize-prompt; then
    start resize-prompt 80 25 "" --fast
    if expect_first_screen; then
        storm 34
        sleep 0.3
        expect_first_screen
        type_line "INV"
        wait_for '^YOU ARE CARRYING:$'
        t send-keys -t game C-c
        expect_end 130 10
    fi
fi

# --- a terminal too small: the notice, then the game once the window is enlarged ---
if wanted small; then
    start small 60 20 "" --fast
    if wait_for 'needs a terminal of at least 80x24'; then
        t resize-window -t game -x 80 -y 25
        expect_first_screen
        t send-keys -t game C-c
        expect_end 130 10
    fi
fi

# --- terminals of other kinds ---
short_game=$'TAKE SHUTTLE\nINV\nN\nL\nD'  # ends in the ride's first death
play_short_game() {
    while IFS= read -r line; do type_line "$line"; done <<< "$short_game"
}

for kind in dumb nosuchterminal; do
    wanted "term-$kind" || continue
    start "term-$kind" 80 25 "TERM=$kind" --fast
    if wait_for 'this terminal cannot show the game; playing in plain text'; then
        wait_for '^>' && play_short_game
        expect_end 0 50
    fi
done

for kind in vt100 linux; do
    wanted "term-$kind" || continue
    start "term-$kind" 80 25 "TERM=$kind" --fast
    if expect_first_screen; then
        play_short_game
        expect_end 0 50
    fi
done

# --- stdout on a full disk: a write error, reported ---
if wanted dev-full; then
    QUOBB_SETUP='exec >/dev/full' start dev-full 80 25 "" --fast
    expect_end 1 50
    wait_for '^quobb: write error: No space left on device$' 20
fi

# --- stdout into a pipe whose reader has gone (quobb --plain | head): ended as by SIGPIPE ---
if wanted closed-pipe; then
    QUOBB_SETUP='exec > >(head -3)' start closed-pipe 80 25 "" --plain --fast
    if wait_for '^ +BY WIMB STROLK$'; then
        sleep 0.5
        type_line L
        expect_end $((128 + 13)) 50
        screen | grep -q 'quobb:' && fail "a closed pipe is not worth a word: $(screen | grep quobb:)"
    fi
fi

# --- stdin closed: plain text, read to its end ---
if wanted stdin-closed; then
    QUOBB_SETUP='exec <&-' start stdin-closed 80 25 "" --fast
    expect_end 0 50
    wait_for '^YOU KNOW THERE IS GOLD' 20
fi

# --- LINES and COLUMNS name some other size: the terminal's own is the one used ---
if wanted lines-columns-huge; then
    start lines-columns-huge 80 25 "LINES=30000 COLUMNS=3000" --fast
    if expect_first_screen; then
        rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
        [ "$rss" -lt 65536 ] || fail "resident memory $rss kB at the first prompt"
        t send-keys -t game C-c
        expect_end 130 10
    fi
fi

if wanted lines-columns-small; then
    start lines-columns-small 80 25 "LINES=5 COLUMNS=10" --fast
    if expect_first_screen; then
        t send-keys -t game C-c
        expect_end 130 10
    fi
fi

# A terminal that claims a size no screen has: drawn within bounds, in bounded memory.
if wanted huge-terminal; then
    QUOBB_SETUP='stty rows 30000 cols 3000' start huge-terminal 80 25 "" --fast
    sleep 1
    if kill -0 "$pid" 2>/dev/null; then
        rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
        [ "$rss" -lt 131072 ] || fail "resident memory $rss kB in a terminal of 3000x30000"
        t send-keys -t game C-c
    fi
    expect_end 130 20
fi

# --- keys typed ahead: Ctrl-C acts at once, and what the game did not read is dropped ---
if wanted paste-ctrl-c; then
    start paste-ctrl-c 80 25 "" $realtime
    if wait_for '^>' "$title_tenths"; then
        # Far more than the terminal's input buffer holds: most of it waits in tmux.
        paste=$(printf 'L\n%.0s' $(seq 1 4000))
        for _ in $(seq 1 10); do t send-keys -t game -l -- "$paste"; done
        t send-keys -t game C-c
        began=$(date +%s%N)
        if expect_end 130 30; then
            echo "    Ctrl-C after a paste of 40000 lines: exit after $(( ($(date +%s%N) - began) / 1000000 )) ms"
        fi
    fi
fi

# Keys typed while the victory plays, which reads none: not for the shell either.
if wanted typed-in-victory; then
    start typed-in-victory 80 25 "" $realtime
    if wait_for '^>' "$title_tenths"; then
        while IFS= read -r line; do type_line "$line"; done < "$walkthrough"
        if wait_for '^ {26}Q' 200; then
            type_line "echo LEAKED"
            expect_end 0 300
            for _ in $(seq 1 20); do [ -s "$dir/leftover" ] && break; sleep 0.1; done
            [ "$(cat "$dir/leftover")" = "LEFTOVER=[]" ] || fail "keys typed in the victory reached the shell: $(cat "$dir/leftover")"
        fi
    fi
fi

if wanted typed-ahead; then
    start typed-ahead 80 25 "" --fast
    if expect_first_screen; then
        t send-keys -t game -l -- "$(cat "$walkthrough")"$'\necho LEAKED\n'
        expect_end 0 50
        for _ in $(seq 1 20); do [ -s "$dir/leftover" ] && break; sleep 0.1; done
        [ "$(cat "$dir/leftover")" = "LEFTOVER=[]" ] || fail "keys the game left unread reached the shell: $(cat "$dir/leftover")"
    fi
fi

# Nothing a run started outlives the terminals: neither a game nor its wrapper.
case=leftovers
t kill-server 2>/dev/null
tmux -L "$socket-gone" kill-server 2>/dev/null
for file in "$work"/*/wrapper "$work"/*/pid; do
    [ -s "$file" ] || continue
    left=$(cat "$file")
    for _ in $(seq 1 30); do kill -0 "$left" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$left" 2>/dev/null; then
        fail "still running after its terminal went: $(ps -o pid=,args= -p "$left") (${file#"$work"/})"
        kill -KILL "$left" 2>/dev/null
    fi
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all fault runs passed"
