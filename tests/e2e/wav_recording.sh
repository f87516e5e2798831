#!/usr/bin/env bash
# --wav on the real binary: a short game recorded in real time and the same game recorded
# with --fast give the same file, byte for byte, for as long as the sound is one unbroken
# run (the opening music and its tones; a run begun later starts when the game, in real
# time, got there); a file that cannot be made is a clear error before the game. A real-time
# file holds what has been heard as the game goes (not only once music is appended); a pipe's
# header is one that real readers take (sox, Python's wave), and so is standard output's.
# usage: wav_recording.sh path/to/quobb
set -uo pipefail

quobb=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Ends in the ride's first death, once the opening music has played.
printf 'TAKE SHUTTLE\nINV\nN\nL\nD\n' >"$work/keys"

"$quobb" --plain --fast --wav "$work/fast.wav" <"$work/keys" >"$work/fast.out" 2>"$work/fast.err" ||
    fail "--fast: exit status $?: $(cat "$work/fast.err")"
"$quobb" --plain --mute --wav "$work/real.wav" <"$work/keys" >"$work/real.out" 2>"$work/real.err" ||
    fail "real time: exit status $?: $(cat "$work/real.err")"
[ -s "$work/fast.err" ] && fail "--fast: stderr: $(cat "$work/fast.err")"
# The opening music alone lasts some 24 s: 48000 frames of 2 bytes a second.
size=$(stat -c %s "$work/fast.wav")
[ "$size" -gt $((24 * 96000)) ] || fail "--fast: only $size bytes recorded"
real_size=$(stat -c %s "$work/real.wav")
[ $((real_size - size)) -lt 19200 ] && [ $((size - real_size)) -lt 19200 ] ||
    fail "the real-time recording has $real_size bytes, the --fast one $size"
# From the first sound on, the first sample byte that differs: none, or one past the opening
# music's 24 s. The silence before the first note is as long as the program took to get there
# in real time (longer on a loaded machine or under a sanitizer), so it is not compared.
first=$(python3 - "$work/fast.wav" "$work/real.wav" <<'PY'
import sys
def sound(path):
    data = open(path, 'rb').read()[44:]
    start = next((i for i in range(0, len(data) - 1, 2) if data[i] or data[i + 1]), len(data))
    return data[start:]
a, b = sound(sys.argv[1]), sound(sys.argv[2])
print(next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), ''))
PY
)
[ -z "$first" ] || [ "$first" -gt $((24 * 96000)) ] ||
    fail "from the first note on, the real-time recording differs from the --fast one at byte $first"
[ "$(head -c 4 "$work/fast.wav")" = RIFF ] || fail "not a WAV file"

# In real time the file keeps up with the game: a second of the title is there within a few
# (it used to wait for the next sound appended, 11 s on), its first note included.
mkfifo "$work/held" "$work/held2"
exec 5<>"$work/held" 7<>"$work/held2"
start=$(date +%s%N)
"$quobb" --plain --mute --wav "$work/growing.wav" <"$work/held" >/dev/null 2>"$work/growing.err" &
game=$!
took=""
for _ in $(seq 1 600); do
    size=$(stat -c %s "$work/growing.wav" 2>/dev/null || echo 0)
    if [ "$size" -ge $((44 + 96000)) ]; then took=$(( ($(date +%s%N) - start) / 1000000 )); break; fi
    sleep 0.02
done
kill -TERM "$game"
wait "$game"
exec 5>&-
[ -n "$took" ] || fail "real time: the file did not reach a second of sound in 12 s"
[ -n "$took" ] && [ "$took" -gt 5000 ] && fail "real time: a second of sound took $took ms to reach the file"
python3 - "$work/growing.wav" <<'PY' || fail "real time: the file cut short by SIGTERM is not what was heard"
import sys, wave, array
w = wave.open(sys.argv[1])
x = array.array('h', w.readframes(w.getnframes()))
sys.exit(0 if w.getnframes() >= 48000 and max(map(abs, x)) > 1000 else 1)
PY

# A FIFO whose reader stops reading holds the recording's thread, never the game, and the end
# waits for it a while only: SIGTERM ends the game in a few seconds with the notice.
mkfifo "$work/stalled.fifo"
(exec 6<"$work/stalled.fifo"; head -c 100 <&6 >/dev/null; exec sleep 600) &
stalled_reader=$!
"$quobb" --plain --mute --wav "$work/stalled.fifo" <"$work/held2" >/dev/null 2>"$work/stalled.err" &
game=$!
sleep 2  # the pipe's 64 KiB take under a second of sound
kill -TERM "$game"
start=$(date +%s%N)
for _ in $(seq 1 400); do kill -0 "$game" 2>/dev/null || break; sleep 0.025; done
took=$(( ($(date +%s%N) - start) / 1000000 ))
kill -0 "$game" 2>/dev/null && { fail "a stalled FIFO: the game did not end; killed"; kill -KILL "$game"; }
wait "$game"
status=$?
kill "$stalled_reader" 2>/dev/null
wait "$stalled_reader" 2>/dev/null
[ "$status" -eq 143 ] || fail "a stalled FIFO: exit status $status, want 143"
[ "$took" -lt 8000 ] || fail "a stalled FIFO: the end took $took ms"
[ "$(cat "$work/stalled.err")" = "quobb: --wav $work/stalled.fifo: the file's reader stopped reading; the recording is cut short" ] ||
    fail "a stalled FIFO: stderr: $(cat "$work/stalled.err")"

# Into a pipe: the header's sizes are the largest even ones, and a reader takes the stream
# to its end whatever they say.
mkfifo "$work/stream.fifo"
"$quobb" --plain --fast --wav "$work/stream.fifo" <"$work/keys" >/dev/null 2>"$work/stream.err" &
game=$!
if command -v sox >/dev/null; then
    read_frames=$(timeout 60 sox -t wav "$work/stream.fifo" -n stat 2>&1 | awk '/Samples read/ { print $3 }')
else
    read_frames=$(timeout 60 python3 -c 'import sys, wave; w = wave.open(sys.stdin.buffer); print(len(w.readframes(1 << 31)) // 2)' <"$work/stream.fifo")
fi
wait "$game" || fail "into a pipe: exit status $?: $(cat "$work/stream.err")"
[ "$read_frames" = $(( (size - 44) / 2 )) ] || [ "$read_frames" = $(( ($(stat -c %s "$work/fast.wav") - 44) / 2 )) ] ||
    fail "into a pipe: the reader took $read_frames frames, the file has $(( ($(stat -c %s "$work/fast.wav") - 44) / 2 ))"

# Standard output, in a window (SDL's dummy video driver: no display needed), read by Python's
# wave as it comes, in real time: two seconds of the title.
mkfifo "$work/stdout.fifo"
SDL_VIDEODRIVER=dummy "$quobb" --window --mute --wav - >"$work/stdout.fifo" 2>"$work/stdout.err" &
game=$!
timeout 60 python3 -c '
import sys, wave
w = wave.open(sys.stdin.buffer)
print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(), len(w.readframes(48000 * 2)) // 2)
' <"$work/stdout.fifo" >"$work/stdout.read" 2>&1
kill -TERM "$game"
wait "$game"
[ "$(cat "$work/stdout.read")" = "1 2 48000 2147483629 96000" ] ||
    fail "--wav - in a window: the reader saw $(cat "$work/stdout.read") $(cat "$work/stdout.err")"

# No window to be had with --wav -: said, and nothing of the game on standard output.
SDL_VIDEODRIVER=no_such_driver "$quobb" --window --fast --wav - </dev/null >"$work/nowindow.out" 2>"$work/nowindow.err"
status=$?
[ "$status" -eq 1 ] || fail "--wav - with no window: exit status $status, want 1"
[ "$(cat "$work/nowindow.err")" = "quobb: no window can be opened (no_such_driver not available); with --wav - the sound has standard output, so the game cannot be played here" ] ||
    fail "--wav - with no window: stderr: $(cat "$work/nowindow.err")"
[ -s "$work/nowindow.out" ] && fail "--wav - with no window: the game was played on standard output"

"$quobb" --plain --fast --wav "$work/no/such/dir.wav" </dev/null >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 1 ] || fail "unwritable file: exit status $status, want 1"
[ "$(cat "$work/err")" = "quobb: --wav $work/no/such/dir.wav: No such file or directory" ] ||
    fail "unwritable file: stderr: $(cat "$work/err")"
[ -s "$work/out" ] && fail "unwritable file: the game started"

[ "$failures" -eq 0 ] && echo "the recordings match"
exit "$failures"
