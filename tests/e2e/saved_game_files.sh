#!/usr/bin/env bash
# A saved game's file under the faults a player's machine has: a disk that fills mid-game
# (the file is left on its last whole line and goes on from there), two games on one file
# (the second refused at once), kills at any moment, the first milliseconds too (never an
# empty or half-made file), a FIFO or a device (refused at once), recordings far larger than
# any game and binary data (read as a stream, in memory that does not grow with the file,
# and called what they are).
# usage: saved_game_files.sh path/to/quobb path/to/tests/golden
set -uo pipefail

quobb=$(realpath "$1")
golden=$(realpath "$2")
workdir=$(mktemp -d)
failures=0
held=
trap '[ -n "$held" ] && kill -KILL $held 2>/dev/null; exec 7>&-; rm -rf "$workdir"' EXIT
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
export XDG_STATE_HOME=$workdir/state
cd "$workdir" || exit 1

# A long game that never ends by itself: INV again and again, from the first room.
for _ in $(seq 1 20000); do echo INV; done >inv.keys

# sound FILE: the saved game ends on a whole line and is taken up again (status 0).
sound() {
    [ -z "$(tail -c 1 "$1")" ] || { fail "$1 ends in the middle of a line: $(tail -c 20 "$1" | od -c | head -2)"; return 1; }
    out=$("$quobb" --fast --plain --continue "$1" </dev/null 2>&1)
    [ $? = 0 ] || { fail "$1 cannot be gone on with: $(echo "$out" | tail -3)"; return 1; }
}

# --- a disk that fills mid-game: status 1 at once, the file whole, gone on with after ---
full_disk() {  # full_disk DIR: the game played into DIR until it is full, then checked
    "$quobb" --fast --plain --skip-title --continue "$1/game.rec" <inv.keys >/dev/null 2>full.err
    status=$?
    [ "$status" = 1 ] || fail "a full disk should stop the game with 1, got $status"
    grep -q "the game could not be kept in $1/game.rec (\(No space left on device\|File too large\)), so it has stopped" full.err ||
        fail "a full disk is not told as it happens: $(cat full.err)"
    grep -q "goes on from where it stopped" full.err && fail "a game that could not be kept is said to be kept"
    [ "$(wc -l <"$1/game.rec")" -gt 100 ] || fail "the game stopped before the disk was full: $(wc -c <"$1/game.rec") bytes"
    sound "$1/game.rec"
    cp "$1/game.rec" "roomy-$2.rec"
}
# on_roomy_disk NAME: the game kept on the full disk goes on where there is room.
on_roomy_disk() {
    out=$(printf 'INV\n' | "$quobb" --fast --plain --continue "roomy-$1.rec" 2>&1)
    [ $? = 0 ] && tail -1 "roomy-$1.rec" | grep -q ' ENTER$' ||
        fail "$1: on a disk with room the game does not go on: $(echo "$out" | tail -3)"
}
mkdir -p small limited
report=
if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
    # A tmpfs of 64 KiB in a mount namespace of the test's own: gone with the test.
    export -f full_disk sound fail
    export quobb
    report=$(unshare -m bash -c 'mount -t tmpfs -o size=64k tmpfs small || { echo "FAIL: no tmpfs"; exit; }
                                 failures=0; full_disk small tmpfs' 2>&1)
    on_roomy_disk tmpfs
fi
# Without a mount of its own too, a file size limit fails the writes as a full disk does.
report+=$(ulimit -f 64 && full_disk limited ulimit 2>&1)
on_roomy_disk ulimit
[ -n "$report" ] && echo "$report"
grep -q '^FAIL' <<<"$report" && failures=$((failures + 1))

# --- two games on one file: the second is refused at once, the first plays on ---
# Their keyboard: a FIFO that the script holds open and never writes, so they wait.
mkfifo keyboard
exec 7<>keyboard
"$quobb" --plain --mute --skip-title --continue two.rec <keyboard >first.out 2>&1 &
held=$!
for _ in $(seq 1 100); do [ -s two.rec ] && break; sleep 0.05; done
out=$(timeout 10 "$quobb" --fast --plain --continue two.rec </dev/null 2>&1)
status=$?
[ "$status" = 1 ] || fail "a second game on a file being played should end with 1, got $status"
echo "$out" | grep -q "the game in two.rec is being played now, by another quobb" || fail "not said: $out"
kill -0 $held 2>/dev/null || fail "the first game did not play on"
cp two.rec two.before
out=$(timeout 10 "$quobb" --fast --plain --record two.rec </dev/null 2>&1)
[ $? = 1 ] || fail "--record over a game being played should end with 1"
echo "$out" | grep -q "a game is being played in two.rec now, by another quobb: it is not written over" || fail "not said: $out"
cmp -s two.rec two.before || fail "--record wrote over a game being played"
kill -TERM $held
wait $held 2>/dev/null
held=
sound two.rec
# Both begun at once on a new file: one keeps it, the other is told; never both.
for i in $(seq 1 10); do
    "$quobb" --plain --mute --continue "race$i.rec" <keyboard >"race$i.a" 2>&1 &
    a=$!
    "$quobb" --plain --mute --continue "race$i.rec" <keyboard >"race$i.b" 2>&1 &
    b=$!
    held="$a $b"
    for _ in $(seq 1 200); do
        grep -qs 'being played now' "race$i.a" "race$i.b" && break
        sleep 0.05
    done
    refused=$(grep -ls 'being played now' "race$i.a" "race$i.b" | wc -l)
    [ "$refused" = 1 ] || fail "race $i: $refused of two games on one new file were refused"
    kill -TERM $a $b 2>/dev/null
    wait $a $b 2>/dev/null
    held=
    [ "$(grep -c '^quobb-recording' "race$i.rec")" = 1 ] || fail "race $i: the file was begun twice"
done

# --- kills at random moments, the first milliseconds too: the file is whole or not there ---
for i in $(seq 1 60); do
    file=kill$((i % 4)).rec
    "$quobb" --fast --plain --skip-title --continue "$file" <inv.keys >/dev/null 2>&1 &
    pid=$!
    [ $((i % 3)) = 0 ] || sleep "0.0$((RANDOM % 10))$((RANDOM % 10))"
    kill -KILL $pid 2>/dev/null
    wait $pid 2>/dev/null
    [ -e "$file" ] || continue
    sound "$file" || { cp "$file" "$workdir/../killed-$$.rec" 2>/dev/null; break; }
done
ls -a | grep -q '\.new-' && fail "a kill left a temporary file behind: $(ls -a | grep '\.new-')"

# --- not a file: refused at once, never waited on ---
mkfifo fifo
for path in fifo /dev/null /dev/zero "$workdir"; do
    out=$(timeout 10 "$quobb" --fast --plain --continue "$path" </dev/null 2>&1)
    status=$?
    [ "$status" = 1 ] || fail "--continue $path should end with 1 at once, got $status: $out"
    echo "$out" | grep -q "a game can be kept only in a file\|Is a directory" || fail "--continue $path: not said: $out"
done

# --- larger than any game: read as a stream, in memory that does not grow with the file ---
backspaces() {  # backspaces FILE MIB: a recording of MIB MiB of keys, a LOOK at its end
    python3 - "$1" "$2" <<'EOF'
import sys
line = b"0 BACKSPACE\n"
with open(sys.argv[1], "wb") as f:
    f.write(b"quobb-recording 2\noption skip-title\n")
    f.write(line * ((int(sys.argv[2]) << 20) // len(line)))
    f.write(b"1 C 4c\n2 ENTER\n")
EOF
}
backspaces small.rec 1
backspaces large.rec 32
out=$("$quobb" --fast --plain --replay large.rec </dev/null 2>&1)
[ $? = 0 ] || fail "a 32 MiB recording does not replay: $(echo "$out" | tail -3)"
[ "$(grep -c 'YOUR ROOM' <<<"$out")" = 2 ] || fail "the 32 MiB replay does not reach its last key: $(echo "$out" | tail -3)"
# The memory a saved game takes once it has been played again to its last key and waits for
# the keyboard: its high-water mark, in KiB.
saved_rss() {
    cp "$1" rss.rec
    "$quobb" --fast --plain --continue rss.rec <keyboard >rss.out 2>&1 &
    local pid=$! rss=
    for _ in $(seq 1 600); do
        [ "$(grep -c 'YOUR ROOM' rss.out)" = 2 ] && break
        sleep 0.05
    done
    rss=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
    kill -TERM $pid
    wait $pid 2>/dev/null
    echo "$rss"
}
small_rss=$(saved_rss small.rec)
large_rss=$(saved_rss large.rec)
echo "peak memory of a saved game played again: 1 MiB: $small_rss KiB, 32 MiB: $large_rss KiB"
[ -n "$small_rss" ] && [ -n "$large_rss" ] && [ $((large_rss * 10)) -le $((small_rss * 12)) ] ||
    fail "the memory of a saved game grows with its file: $small_rss KiB for 1 MiB, $large_rss KiB for 32 MiB"
if [ -x /usr/bin/time ]; then
    small_rss=$(/usr/bin/time -f %M "$quobb" --fast --plain --replay small.rec 2>&1 >/dev/null </dev/null)
    large_rss=$(/usr/bin/time -f %M "$quobb" --fast --plain --replay large.rec 2>&1 >/dev/null </dev/null)
    echo "peak memory of a replay: 1 MiB: $small_rss KiB, 32 MiB: $large_rss KiB"
    [ $((large_rss * 10)) -le $((small_rss * 12)) ] ||
        fail "the memory of a replay grows with its file: $small_rss KiB for 1 MiB, $large_rss KiB for 32 MiB"
fi
cp large.rec large_saved.rec
out=$(printf 'INV\n' | "$quobb" --fast --plain --continue large_saved.rec 2>&1)
[ $? = 0 ] || fail "a 32 MiB saved game does not go on: $(echo "$out" | tail -3)"
tail -1 large_saved.rec | grep -q ' ENTER$' || fail "the 32 MiB saved game did not keep the new keys"

# --- called what they are: binary data, with its size; an empty file ---
head -c $((20 << 20)) /dev/zero >zeros.rec
out=$(timeout 10 "$quobb" --fast --plain --replay zeros.rec </dev/null 2>&1)
[ $? = 2 ] || fail "binary data should be refused with 2"
echo "$out" | grep -q "zeros.rec is not a recording (its 20 MiB are binary data)" || fail "binary data not said: $out"
out=$(timeout 10 "$quobb" --fast --plain --continue zeros.rec </dev/null 2>&1)
echo "$out" | grep -q "zeros.rec is not a saved game (its 20 MiB are binary data); name another file for a new game" ||
    fail "binary data not said of a saved game: $out"
: >empty.rec
out=$("$quobb" --fast --plain --continue empty.rec </dev/null 2>&1)
echo "$out" | grep -q "empty.rec is empty (0 bytes): no game is saved in it" || fail "an empty file not said: $out"
# A damaged line and a cut line: what to do comes first, and does what it says.
printf 'quobb-recording 2\noption skip-title\n0 C 4c\n1 ENTER\n2 C 4e\n3 ENT' >cut.rec
out=$("$quobb" --fast --plain --continue cut.rec </dev/null 2>&1)
[ $? = 2 ] || fail "a cut saved game should be refused with 2"
advice=$(echo "$out" | head -1 | sed -n 's/.*the game can go on from its last whole line with: \(truncate -s [0-9]* cut\.rec\), then quobb --continue cut\.rec$/\1/p')
[ -n "$advice" ] || fail "a cut saved game is not said in a player's words: $out"
echo "$out" | sed -n 2p | grep -q 'cut.rec: line 6: the last line is cut short' || fail "no detail after it: $out"
$advice
out=$(printf '\n' | "$quobb" --fast --plain --continue cut.rec 2>&1)
[ $? = 0 ] || fail "the advice given does not make the game go on: $out"
printf 'quobb-recording 2\noption skip-title\n0 C 4c\n1 ENTER\n2 C zz\n3 ENTER\n' >damaged.rec
out=$("$quobb" --fast --plain --continue damaged.rec </dev/null 2>&1)
echo "$out" | head -1 | grep -q "the saved game in damaged.rec is damaged at line 5; the game can go on from the line before it with: truncate -s 51 damaged.rec" ||
    fail "a damaged saved game is not said in a player's words: $out"

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "saved game files: all passed"
