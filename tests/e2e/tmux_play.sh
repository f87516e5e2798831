#!/usr/bin/env bash
# Plays the real binary in a tmux pane as a player would and reads the screen back.
# usage: tmux_play.sh path/to/quobb path/to/tests/golden
set -uo pipefail

quobb=$(realpath "$1")
golden=$(realpath "$2")
walkthrough=$golden/winning_game.keys
source "$(dirname "${BASH_SOURCE[0]}")/tmux_common.sh"

# The shell outlives a Ctrl-C that ends the game by SIGINT, to say how the game ended.
start() {  # start <columns> <rows> <args...>
    local cols=$1 rows=$2
    shift 2
    new_game "$cols" "$rows" \
        "trap '' INT; (trap - INT; exec env -u COLORTERM ${QUOBB_E2E_ENV:-} $quobb $*); echo \"EXIT=\$?\"; stty -a | tr ' ' '\n' | grep -E '^-?(echo|icanon)$' | tr '\n' ' '; echo; sleep 600"
}

keep_server

type_line() { t send-keys -t game -l -- "$1"; t send-keys -t game Enter; }

# --- the first screen, its cursor and its colours, at exactly 80x25 ---
start 80 25 --fast
if wait_for '^>'; then
    expected="YOU KNOW THERE IS GOLD SOMEWHERE IN THIS HOUSE!
YOU CAN'T FIND IT BECAUSE YOUR QUOBB VELDRAKE!
YOUR ROOM.

THERE ISN'T MUCH IN THIS EMPTY ROOM THESE DAYS.
THE SHUTTLE IS HERE.
THE GLASS IS HERE.
>"
    [ "$(screen | head -8)" = "$expected" ] || fail "first screen differs: $(screen | head -8)"
    [ "$(screen | sed -n '9,25p' | tr -d ' \n')" = "" ] || fail "rows below the prompt are not blank"
    cursor=$(t display -p -t game '#{cursor_x},#{cursor_y},#{cursor_flag}')
    [ "$cursor" = "1,7,1" ] || fail "cursor should be visible right after the prompt, got $cursor"
    colours=$(t capture-pane -p -e -t game | head -1)
    # light grey AAAAAA on blue 0000AA: the 256-colour terminal's nearest are 248 and 19
    echo "$colours" | grep -q $'\e\\[38;5;248m' || fail "text is not light grey: $(printf %q "$colours")"
    echo "$colours" | grep -q $'\e\\[48;5;19m' || fail "background is not blue: $(printf %q "$colours")"
    bottom=$(t capture-pane -p -e -t game -S 24 -E 24)
    echo "$bottom" | grep -q $'48;5;19m' || fail "row 25 is not blue"
fi

# --- taking, the inventory and dropping, as a player sees them ---
type_line "TAKE SHUTTLE"
type_line "INV"
type_line "DROP SHUTTLE"
type_line "L"
if wait_for '^THE SHUTTLE IS HERE\.$'; then
    got=$(screen | sed -n '8,25p' | sed '/^$/d')
    expected=">TAKE SHUTTLE
TAKEN.
>INV
YOU ARE CARRYING:
THE SHUTTLE.
>DROP SHUTTLE
DROPPED.
>L
YOUR ROOM.
THERE ISN'T MUCH IN THIS EMPTY ROOM THESE DAYS.
THE SHUTTLE IS HERE.
THE GLASS IS HERE.
>"
    [ "$got" = "$expected" ] || fail "take/inventory/drop differs:
$got"
fi

# --- Ctrl-C ends at once, status 130, the terminal given back ---
t send-keys -t game C-c
if wait_for '^EXIT='; then
    screen | grep -q '^EXIT=130$' || fail "Ctrl-C should exit with 130: $(screen | grep EXIT=)"
    screen | grep -qE '(^| )echo( |$)' || fail "echo not restored"
    screen | grep -qE '(^| )icanon( |$)' || fail "line discipline not restored"
fi

# --- a terminal that takes 24-bit colour gets the palette's own ---
QUOBB_E2E_ENV=COLORTERM=truecolor start 80 25 --fast
if wait_for '^>'; then
    colours=$(t capture-pane -p -e -t game | head -1)
    echo "$colours" | grep -q $'\e\\[38;2;170;170;170m' || fail "no true-colour light grey: $(printf %q "$colours")"
    echo "$colours" | grep -q $'\e\\[48;2;0;0;170m' || fail "no true-colour blue: $(printf %q "$colours")"
fi

# --- any key at all: the game ignores what it does not use and carries on ---
start 80 25 --fast
if wait_for '^>'; then
    for key in F1 F12 Up Down Right Home End PageUp PageDown Tab IC DC C-a C-d C-x C-@ M-x \
               S-Left C-Left BTab Escape BSpace Left; do
        t send-keys -t game "$key"
    done
    t send-keys -t game -l -- $'\u00e9\u263a~{}|`'
    t send-keys -t game Escape
    type_line "INV"
    wait_for '^YOU ARE CARRYING:$' && screen | grep -q '^>INV$' || fail "stray keys reached the line: $(screen | grep '^>' | tail -2)"
fi

# --- bursts of keys and stray bytes, in every locale: each taken or ignored on its own ---
# One send-keys -H is one write to the terminal, so the game reads each burst at once.
locales=$workdir/locales
mkdir -p "$locales"
localedef -i en_US -f ISO-8859-1 "$locales/en_US.ISO-8859-1" >/dev/null 2>&1
for loc in C C.UTF-8 en_US.ISO-8859-1; do
    LOCPATH=$locales LC_ALL=$loc locale charmap >/dev/null 2>&1 || { echo "skipped: no locale $loc"; continue; }
    QUOBB_E2E_ENV="LOCPATH=$locales LC_ALL=$loc" start 80 25 --fast
    wait_for '^>' || continue
    t send-keys -t game -H 4c 4f c3 a9 4f 4b 0d          # LO, é in UTF-8, OK, Enter
    t send-keys -t game -H 4c 4f e9 4f 4b 0d             # LO, é in Latin-1, OK, Enter
    t send-keys -t game -H 49 80 4e ff 56 1b 5b 44 56 0d # I, 0x80, N, 0xFF, V, Left, V, Enter
    if wait_for '^>INV$'; then
        got=$(screen | grep '^>' | tr '\n' '|')
        [ "$got" = ">LOOK|>LOOK|>INV|>|" ] || fail "a burst lost keys in $loc: $got"
    fi
    start 80 25 --fast
    wait_for '^>' || continue
    # A paste: three lines in one write, a UTF-8 dash in the middle one.
    t send-keys -t game -H 54 41 4b 45 20 47 4c 41 53 53 0d 4e 20 e2 80 94 20 6e 6f 72 74 68 0d 49 4e 56 0d
    if wait_for '^THE GLASS\.$'; then
        got=$(screen | grep '^>' | tr '\n' '|')
        [ "$got" = ">TAKE GLASS|>N  north|>INV|>|" ] || fail "a pasted burst lost keys in $loc: $got"
    fi
done

# --- plain mode on a terminal keyboard: the line editor's keys as on the full screen ---
new_game 80 25 \
    "trap '' INT; (trap - INT; $quobb --fast | cat); echo \"EXIT=\$?\"; stty -a | tr ' ' '\n' | grep -E '^-?(echo|icanon)$' | tr '\n' ' '; echo; sleep 600"
if wait_for '^>$'; then
    t send-keys -t game -l 'LOX'
    t send-keys -t game Left
    t send-keys -t game -l 'OKX'
    t send-keys -t game BSpace
    t send-keys -t game Enter
    wait_for '^YOUR ROOM\.$' && screen | grep -q '^>LOOK$' || fail "plain mode on a terminal mangled the line: $(screen | grep '^>')"
    t send-keys -t game -l 'TAKE SWORD'
    t send-keys -t game Escape
    sleep 0.2
    type_line "INV"
    wait_for '^YOU ARE CARRYING:$' && screen | grep -q '^>INV$' || fail "Esc in plain mode: $(screen | grep '^>' | tail -1)"
    t send-keys -t game C-c  # which stops cat too, before the game's last line end
    # The modes' line comes after EXIT=: wait for it too, not only for the exit.
    if wait_for 'EXIT=' && wait_for '(^| )-?icanon( |$)'; then
        screen | grep -qE '(^| )echo( |$)' || fail "plain mode left echo off"
        screen | grep -qE '(^| )icanon( |$)' || fail "plain mode left the line discipline off"
    fi
fi

# --- a larger terminal centres the screen in the border colour ---
start 90 27 --fast
if wait_for '^ +>'; then
    line=$(screen | grep -n 'YOU KNOW THERE IS GOLD' | head -1)
    [ "${line%%:*}" = "2" ] || fail "screen not centred vertically: $line"
    screen | grep -q '^     YOU KNOW THERE IS GOLD' || fail "screen not centred horizontally"
    t capture-pane -p -e -t game | head -1 | grep -q '48;5;63m' || fail "margin not light blue"
fi

# --- a resize while the game waits for a key re-centres it ---
start 80 25 --fast
if wait_for '^>'; then
    t resize-window -t game -x 90 -y 27
    wait_for '^     YOU KNOW THERE IS GOLD' || fail "a resize at the prompt did not re-centre the screen"
fi

# --- the whole winning game, ending on CONQUERED with the last screen readable ---
start 80 25 --fast
if wait_for '^>'; then
    while IFS= read -r line; do
        type_line "$line"
    done < "$walkthrough"
    if wait_for '^EXIT='; then
        screen | grep -q '^EXIT=0$' || fail "winning game should exit with 0"
        screen | grep -q '^ *Q U O B B   V E L D R A K E$' || fail "title missing from the last screen"
        screen | grep -q '^ \{34\}CONQUERED$' || fail "CONQUERED missing from the last screen"
    fi
fi

# --- a short game reads the same on the terminal as in plain text ---
short_game=$'TAKE SHUTTLE\nINV\nN\nL\nD'  # short enough to stay on one screen
start 80 25 --fast
if wait_for '^>'; then
    while IFS= read -r line; do
        type_line "$line"
    done <<< "$short_game"
    if wait_for '^EXIT='; then
        on_terminal=$(screen | sed '/^EXIT=/,$d' | sed -n '/^YOU KNOW THERE IS GOLD/,$p')
        in_plain=$(printf '%s\n' "$short_game" | "$quobb" --plain --fast | sed -n '/^YOU KNOW THERE IS GOLD/,$p')
        [ "$on_terminal" = "$in_plain" ] || fail "terminal and plain text differ:
$(diff <(echo "$in_plain") <(echo "$on_terminal"))"
    fi
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all end-to-end checks passed"
