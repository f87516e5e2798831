#!/usr/bin/env bash
# --continue FILE as a player uses it: a game begun, left and taken up again; one killed with
# SIGKILL in a terminal loses no key; a finished game is kept and said to be; a damaged file
# is refused with its line and left as it was. Also --caps, typed in lower case.
# usage: continue_game.sh path/to/quobb path/to/tests/golden
set -uo pipefail

quobb=$(realpath "$1")
golden=$(realpath "$2")
source "$(dirname "${BASH_SOURCE[0]}")/tmux_common.sh"

# --- plain text: the winning game in two sittings is the winning game ---
walk=$golden/winning_game.keys
lines=$(wc -l <"$walk")
half=$((lines / 2))
save=$workdir/save.rec
head -n "$half" "$walk" | "$quobb" --fast --plain --continue "$save" >"$workdir/first" 2>&1
[ $? = 0 ] || fail "the first sitting failed: $(tail -3 "$workdir/first")"
head -1 "$save" | grep -qx 'quobb-recording 2' || fail "the saved game has no header"
grep -q ' END$' "$save" && fail "a game left before its end is saved as ended"
tail -n +"$((half + 1))" "$walk" | "$quobb" --fast --plain --continue "$save" >"$workdir/second" 2>&1
[ $? = 0 ] || fail "the second sitting failed: $(tail -3 "$workdir/second")"
cmp -s "$workdir/second" "$golden/winning_game.plain" ||
    fail "the second sitting does not show the whole winning game: $(diff "$workdir/second" "$golden/winning_game.plain" | head -5)"
tail -1 "$save" | grep -q ' END$' || fail "the finished game is not saved as ended: $(tail -1 "$save")"
"$quobb" --fast --plain --replay "$save" </dev/null >"$workdir/replayed" 2>&1
cmp -s "$workdir/replayed" "$golden/winning_game.plain" || fail "the saved game replays otherwise than the golden"

# --- the game caught up is never heard: a saved title's music is not in the sound ---
"$quobb" --fast --plain --continue "$workdir/titled.rec" <<<"L" >/dev/null 2>&1
"$quobb" --fast --plain --continue "$workdir/titled.rec" --wav "$workdir/caught_up.wav" </dev/null >/dev/null 2>&1 ||
    fail "continuing with --wav failed"
"$quobb" --fast --plain --replay "$workdir/titled.rec" --wav "$workdir/replayed.wav" </dev/null >/dev/null 2>&1
loud() {  # loud FILE: the largest sample after the header
    python3 -c 'import sys, array; a = array.array("h", open(sys.argv[1], "rb").read()[44:]); print(max(map(abs, a), default=0))' "$1"
}
[ "$(loud "$workdir/replayed.wav")" -gt 1000 ] || fail "the replayed title has no music to compare with"
[ "$(loud "$workdir/caught_up.wav")" = 0 ] || fail "the music of the game caught up was played"

# --- a finished game is kept, and said to be ---
cp "$save" "$workdir/kept"
out=$(echo L | "$quobb" --fast --plain --continue "$save" 2>&1)
status=$?
[ "$status" = 1 ] || fail "continuing a finished game should end with 1, got $status"
echo "$out" | grep -q "the game in $save has ended; it is kept" || fail "a finished game is not said to be: $out"
cmp -s "$save" "$workdir/kept" || fail "a finished game was changed"

# --- damaged files: refused with their line, never written ---
refused() {  # refused NAME CONTENT EXPECTED_MESSAGE [OPTIONS...]
    local name=$1 file=$workdir/$1.rec
    printf '%b' "$2" >"$file"
    cp "$file" "$file.before"
    out=$(echo L | "$quobb" --fast --plain --continue "$file" "${@:4}" 2>&1)
    status=$?
    [ "$status" = 2 ] || fail "$name: should end with 2, got $status"
    echo "$out" | grep -qF -- "$3" || fail "$name: no clear message: $out"
    cmp -s "$file" "$file.before" || fail "$name: the file was changed"
}
refused "bad-key" 'quobb-recording 2\n0 C 4e\n1 ENTRE\n' "bad-key.rec: line 3: no key is called \"ENTRE\""
refused "cut-short" 'quobb-recording 2\n0 C 4e\n1 ENT' "cut-short.rec: line 3: the last line is cut short"
refused "not-a-recording" 'hello\n' "not-a-recording.rec: line 1: not a recording"
refused "other-options" 'quobb-recording 2\n0 C 4e\n' "other-options.rec was played without --caps" --caps

# --- files that cannot be opened: 1, saying why ---
out=$("$quobb" --fast --plain --continue "$workdir/no/such/dir.rec" </dev/null 2>&1)
status=$?
[ "$status" = 1 ] || fail "an unwritable saved game should end with 1, got $status"
echo "$out" | grep -q "cannot write $workdir/no/such/dir.rec: No such file or directory" || fail "not said: $out"

# --- caps: lower case typed, upper case taken; the option is saved with the game ---
out=$(printf 'take shuttle\ninv\n' | "$quobb" --fast --plain --skip-title --caps --continue "$workdir/caps.rec" 2>/dev/null)
echo "$out" | grep -qx '>TAKE SHUTTLE' || fail "--caps: the line is not shown in upper case: $out"
echo "$out" | grep -qx 'THE SHUTTLE\.' || fail "--caps: lower case got no answer: $out"
grep -qx 'option caps' "$workdir/caps.rec" || fail "--caps is not saved with the game"
grep -qx 'option skip-title' "$workdir/caps.rec" || fail "--skip-title is not saved with the game"
out=$(printf 'drop shuttle\n' | "$quobb" --fast --plain --continue "$workdir/caps.rec" 2>/dev/null)
echo "$out" | grep -qx 'DROPPED\.' || fail "continued without the flags, the saved game's own --caps is not used: $out"
out=$(printf 'take shuttle\n' | "$quobb" --fast --plain --skip-title)
echo "$out" | grep -q 'TAKEN' && fail "without --caps lower case should get no answer: $out"

# --- the terminal: a game killed with SIGKILL keeps every key; it is taken up at once ---
keep_server
pid_wrapper "$workdir/run"
term_save=$workdir/term.rec
run_in_tmux() {
    rm -f "$workdir/run.pid"
    new_game 80 25 "env -u COLORTERM $workdir/run $quobb $*; echo EXIT=\$?; exec sleep 600"
    for _ in $(seq 1 100); do [ -s "$workdir/run.pid" ] && break; sleep 0.05; done
    pid=$(cat "$workdir/run.pid" 2>/dev/null)
}
type_line() { t send-keys -t game -l -- "$1"; t send-keys -t game Enter; }
run_in_tmux --mute --skip-title --caps --continue "$term_save"
if wait_for '^>$'; then
    type_line "take shuttle"
    wait_for '^TAKEN\.$'
    t send-keys -t game -l -- "n"
    wait_for '^>N$'
    kill -KILL "$pid"
    wait_for 'EXIT=137$'
    [ -n "$(tail -c 1 "$term_save")" ] && fail "the killed game's file ends in the middle of a line"
    tail -1 "$term_save" | grep -q ' C 6e$' || fail "the last key typed before the kill is lost: $(tail -2 "$term_save")"
    "$quobb" --fast --plain --replay "$term_save" </dev/null >/dev/null 2>&1 || fail "the killed game's file cannot be replayed"
    # Taken up again without the flags: the saved game brings them; the line typed so far is
    # back at the prompt.
    run_in_tmux --mute --continue "$term_save"
    if wait_for '^>N$' 50; then
        screen | grep -q '^TAKEN\.$' || fail "the saved game's answers are not on the screen"
        screen | grep -q 'WELCOME' && fail "a game saved with --skip-title shows its title again"
        t send-keys -t game Enter
        wait_for '^THE TOP OF THE STAIRS$'
        kill -TERM "$pid"
        wait_for 'EXIT=143$'
        # Said once the terminal is the shell's again: how to go on (the path wraps at 80).
        wait_for "^quobb: the game is kept; quobb --continue /"
        grep -q ' END$' "$term_save" && fail "a game stopped by a signal is saved as ended"
        out=$(printf 'inv\n' | "$quobb" --fast --plain --continue "$term_save" 2>&1)
        echo "$out" | tail -3 | grep -qx 'THE SHUTTLE\.' || fail "the third sitting does not carry the shuttle: $out"
    fi
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "continue: all passed"
