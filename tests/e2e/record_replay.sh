#!/usr/bin/env bash
# Records games with --record and plays them back with --replay: in plain text against the
# goldens byte for byte, and in a tmux terminal, where the replay must leave exactly the
# screen the original left at its end (row by row, colours included); bad recordings are refused naming their line.
# usage: record_replay.sh path/to/quobb path/to/tests/golden
set -uo pipefail

quobb=$(realpath "$1")
golden=$(realpath "$2")
source "$(dirname "${BASH_SOURCE[0]}")/tmux_common.sh"

# --- plain text: every golden, recorded and replayed, byte for byte ---
for keys in "$golden"/*.keys; do
    name=$(basename "$keys" .keys)
    rec=$workdir/$name.rec
    "$quobb" --fast --plain --record "$rec" <"$keys" >"$workdir/$name.first" 2>&1 || fail "$name: the recorded game failed"
    "$quobb" --fast --plain --replay "$rec" </dev/null >"$workdir/$name.again" 2>&1 || fail "$name: the replay failed"
    cmp -s "$workdir/$name.first" "$golden/$name.plain" || fail "$name: the recorded game differs from its golden"
    cmp -s "$workdir/$name.again" "$golden/$name.plain" || fail "$name: the replay differs from its golden"
    head -1 "$rec" | grep -qx 'quobb-recording 2' || fail "$name: the recording has no header"
done

# --- the options that change what is shown go with the recording: its replay needs no flags,
# a flag it was not made with is refused, and a recording of the first version (which
# carried none) still replays with the flags it is given ---
tr 'A-Z' 'a-z' <"$golden/winning_game.keys" >"$workdir/lower.keys"
"$quobb" --fast --plain --skip-title --caps --record "$workdir/opts.rec" <"$workdir/lower.keys" >"$workdir/opts.first" 2>&1 ||
    fail "the game typed in lower case with --caps failed"
grep -q 'CONQUERED' "$workdir/opts.first" || fail "--caps: the game typed in lower case was not won"
"$quobb" --fast --plain --replay "$workdir/opts.rec" </dev/null >"$workdir/opts.again" 2>&1 || fail "the replay without flags failed"
cmp -s "$workdir/opts.first" "$workdir/opts.again" || fail "a recording made with --skip-title --caps replays otherwise without them"
"$quobb" --fast --plain --skip-title --caps --replay "$workdir/opts.rec" </dev/null >"$workdir/opts.same" 2>&1 ||
    fail "the flags the recording was made with are refused"
cmp -s "$workdir/opts.first" "$workdir/opts.same" || fail "the replay with the recording's own flags differs"
"$quobb" --fast --plain --record "$workdir/plain.rec" <"$golden/winning_game.keys" >/dev/null 2>&1
out=$("$quobb" --fast --plain --skip-title --replay "$workdir/plain.rec" </dev/null 2>&1)
[ $? = 2 ] || fail "a flag against the recording should end with 2"
echo "$out" | grep -q "plain.rec was played without --skip-title: it would not play the same" || fail "not said: $out"
"$quobb" --fast --plain --skip-title --record "$workdir/titleless.rec" <"$golden/winning_game.keys" >"$workdir/titleless.first" 2>&1
{ echo 'quobb-recording 1'; grep -v '^quobb-recording\|^option' "$workdir/titleless.rec"; } >"$workdir/old.rec"
"$quobb" --fast --plain --skip-title --replay "$workdir/old.rec" </dev/null >"$workdir/old.again" 2>&1 || fail "an old recording no longer replays"
cmp -s "$workdir/titleless.first" "$workdir/old.again" || fail "an old recording replays otherwise with the flag it was made with"

# --- a recording gathers its keys, and loses none of them to a signal ---
mkfifo "$workdir/keyboard"
exec 7<>"$workdir/keyboard"
"$quobb" --mute --plain --skip-title --record "$workdir/stopped.rec" <"$workdir/keyboard" >"$workdir/stopped.out" 2>&1 &
pid=$!
printf 'TAKE SHUTTLE\nINV\n' >&7
for _ in $(seq 1 100); do grep -qs '^THE SHUTTLE\.$' "$workdir/stopped.out" && break; sleep 0.05; done
kill -TERM "$pid"
wait "$pid"
status=$?
exec 7>&-
[ "$status" = 143 ] || fail "a recording game stopped by SIGTERM should end with 143, got $status"
[ "$(grep -c ' ENTER$' "$workdir/stopped.rec")" = 2 ] ||
    fail "a signal lost keys the recording had gathered: $(tail -3 "$workdir/stopped.rec")"
# Its replay ends as the game did, by the signal.
replayed=$("$quobb" --fast --plain --replay "$workdir/stopped.rec" </dev/null 2>&1)
grep -q '^THE SHUTTLE\.$' <<<"$replayed" || fail "the recording stopped by a signal does not replay the game: $replayed"

# --- bad recordings: a clear error naming the line, status 2, nothing played ---
printf 'quobb-recording 1\n5 C 41\n3 ENTER\n' >"$workdir/reordered.rec"
out=$("$quobb" --fast --plain --replay "$workdir/reordered.rec" </dev/null 2>&1)
status=$?
[ "$status" = 2 ] || fail "a reordered recording should end with 2, got $status"
echo "$out" | grep -q "reordered.rec: line 3: the time goes back" || fail "no line named: $out"
head -c 100 /dev/urandom >"$workdir/noise.rec"
"$quobb" --fast --plain --replay "$workdir/noise.rec" </dev/null >/dev/null 2>&1
[ $? = 2 ] || fail "a recording of random bytes should end with 2"
"$quobb" --fast --plain --replay "$workdir/missing.rec" </dev/null >/dev/null 2>"$workdir/err"
grep -q "cannot read" "$workdir/err" || fail "a missing recording is not said: $(cat "$workdir/err")"

# --- the terminal: a game typed in tmux, then its replay, screen for screen ---
keep_server
last_screen() {  # last_screen <file>: once the game has ended, its screen with colours
    for _ in $(seq 1 600); do
        t capture-pane -p -t game 2>/dev/null | grep -q '^EXIT=' && break
        sleep 0.05
    done
    t capture-pane -p -e -t game >"$1"
}
run_in_tmux() {  # run_in_tmux <args...>: the shell stays, so the screen the game left stays too
    new_game 80 25 "env -u COLORTERM $quobb $*; echo EXIT=\$?; exec sleep 600"
}
run_in_tmux --fast --record "$workdir/tmux.rec"
for _ in $(seq 1 100); do t capture-pane -p -t game | grep -q '^>' && break; sleep 0.1; done
while IFS= read -r line; do
    t send-keys -t game -l -- "$line"
    t send-keys -t game Enter
done <"$golden/winning_game.keys"
last_screen "$workdir/typed"
run_in_tmux --fast --replay "$workdir/tmux.rec"
last_screen "$workdir/replayed"
cmp -s "$workdir/typed" "$workdir/replayed" || fail "the terminal's last screen differs after the replay:
$(diff "$workdir/typed" "$workdir/replayed" | head -20)"
grep -q 'CONQUERED' "$workdir/replayed" || fail "the replay did not reach the end: $(cat "$workdir/replayed")"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "record and replay: all passed"
