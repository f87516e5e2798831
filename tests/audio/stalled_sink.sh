#!/usr/bin/env bash
# The real binary against audio sinks that misbehave, through SDL's disk driver writing into
# a FIFO: a reader that stops reading, and no reader at all. The game must go on in silence
# with its one-line notice, and an ending signal must end it within 300 ms whatever the
# audio thread is doing. Also: the plain-text notice reaches stderr while sound is on, a
# device that takes no sample says so, and the program's own errors reach stderr while a
# device's open never returns.
# The sections (all when none is named): stalled-TERM stalled-INT stalled-HUP unread notices
# terminal-ctrl-c dumb-terminal.
# usage: stalled_sink.sh path/to/quobb path/to/tests/golden [section...]
set -uo pipefail

quobb=$(realpath "$1")
golden=$(realpath "$2")
shift 2
only=" $* "
wanted() { [ "$only" = "  " ] || [[ "$only" == *" $1 "* ]]; }
workdir=$(mktemp -d)
socket="quobb-sink-$$"
failures=0
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    tmux -L "$socket" kill-server 2>/dev/null
    rm -rf "$workdir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Holds the FIFO open for reading, takes `bytes` from it, then reads no more until killed.
stalling_reader() {  # stalling_reader <fifo> <bytes>
    exec 3<"$1"
    head -c "$2" <&3 >/dev/null
    exec sleep 600
}

# The game's stdin: a FIFO this script holds open for writing, so it never ends.
mkfifo "$workdir/keys"
exec 4<>"$workdir/keys"

# --- a reader that stops reading: each ending signal ends the game at once ---
for case in TERM:143 INT:130 HUP:129; do
    sig=${case%%:*}
    want=${case##*:}
    wanted "stalled-$sig" || continue
    fifo=$workdir/stall-$sig.fifo
    mkfifo "$fifo"
    stalling_reader "$fifo" 40000 &
    reader=$!
    pids+=("$reader")
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$fifo "$quobb" --plain <"$workdir/keys" >"$workdir/out" 2>"$workdir/err" &
    game=$!
    pids+=("$game")
    # The FIFO's buffer (64 KiB, under a second of sound) fills, then the device is given up on.
    sleep 4
    if ! kill -0 "$game" 2>/dev/null; then
        fail "$sig: the game ended by itself"
        continue
    fi
    start=$(now_ms)
    kill -"$sig" "$game"
    while kill -0 "$game" 2>/dev/null && [ $(( $(now_ms) - start )) -lt 5000 ]; do sleep 0.01; done
    took=$(( $(now_ms) - start ))
    if kill -0 "$game" 2>/dev/null; then
        fail "$sig: the game did not end; killed"
        kill -KILL "$game"
    fi
    wait "$game"
    status=$?
    [ "$took" -le 300 ] || fail "$sig: the game took $took ms to end"
    [ "$status" -eq "$want" ] || fail "$sig: exit status $status, want $want"
    grep -qx 'quobb: no sound: the audio device stopped taking sound' "$workdir/err" ||
        fail "$sig: no notice of the stalled device: $(cat "$workdir/err")"
    [ "$(grep -c . "$workdir/err")" -eq 1 ] || fail "$sig: more than the one line on stderr: $(cat "$workdir/err")"
    kill "$reader" 2>/dev/null
    wait "$reader" 2>/dev/null
done

# --- no reader at all: the device never opens; the game plays on and ends by itself ---
if wanted unread; then
    fifo=$workdir/unread.fifo
    mkfifo "$fifo"
    start=$(now_ms)
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$fifo timeout 120 "$quobb" --plain \
        <"$golden/winning_game.keys" >"$workdir/out" 2>"$workdir/err"
    status=$?
    took=$(( $(now_ms) - start ))
    [ "$status" -eq 0 ] || fail "unread FIFO: exit status $status after $took ms"
    grep -q 'CONQUERED' "$workdir/out" || fail "unread FIFO: the game did not reach its end"
    grep -qx 'quobb: no sound: the audio device did not open' "$workdir/err" ||
        fail "unread FIFO: no notice: $(cat "$workdir/err")"
    # The FIFO is read once, so that SDL's thread, caught in its open, is let go.
    timeout 1 cat "$fifo" >/dev/null 2>&1
fi

t() { tmux -L "$socket" "$@"; }
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/tmux_common.sh"

# --- notices that must never be lost, as a table ---
if wanted notices; then
    # A device whose every write fails (/dev/full) takes no sample of the music that its first
    # buffers hold: the game goes on in silence and says so once.
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/full "$quobb" --plain <"$workdir/keys" >"$workdir/out" 2>"$workdir/err" &
    game=$!
    pids+=("$game")
    sleep 2
    kill -TERM "$game"
    wait "$game"
    status=$?
    [ "$status" -eq 143 ] || fail "/dev/full device: exit status $status, want 143"
    [ "$(cat "$workdir/err")" = 'quobb: no sound: the audio device stopped' ] ||
        fail "/dev/full device: want the one notice, got: $(cat "$workdir/err")"
    # A device whose open never returns holds fd 2 pointed away from stderr for its drivers'
    # chatter: the program's own messages reach the real stderr all the same.
    fifo=$workdir/unread-again.fifo
    mkfifo "$fifo"
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$fifo timeout 120 "$quobb" --plain \
        <"$golden/winning_game.keys" >/dev/full 2>"$workdir/err"
    status=$?
    [ "$status" -eq 1 ] || fail "output to /dev/full: exit status $status, want 1"
    grep -qx 'quobb: write error: No space left on device' "$workdir/err" ||
        fail "output to /dev/full: the write error is lost: $(cat "$workdir/err")"
    grep -qx 'quobb: no sound: the audio device did not open' "$workdir/err" ||
        fail "output to /dev/full: no notice of the device: $(cat "$workdir/err")"
    timeout 1 cat "$fifo" >/dev/null 2>&1
fi

# --- in the terminal, Ctrl-C with a stalled sink restores the terminal at once ---
# (The shell outlives the Ctrl-C that ends the game by SIGINT, to say how the game ended.)
if wanted terminal-ctrl-c; then
    fifo=$workdir/tmux.fifo
    mkfifo "$fifo"
    stalling_reader "$fifo" 40000 &
    reader=$!
    pids+=("$reader")
    keep_server
    new_game 80 25 \
        "trap '' INT; (trap - INT; SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$fifo exec $quobb); echo EXIT=\$?; stty -a | tr ' ' '\n' | grep -E '^-?(echo|icanon)$' | tr '\n' ' '; echo; sleep 600"
    sleep 3
    start=$(now_ms)
    t send-keys -t game C-c
    ended=""
    while [ $(( $(now_ms) - start )) -lt 3000 ]; do
        ended=$(t capture-pane -p -t game | grep -E '^EXIT=')
        [ -n "$ended" ] && break
        sleep 0.01
    done
    took=$(( $(now_ms) - start ))
    [ "$ended" = "EXIT=130" ] || fail "tmux: want EXIT=130, got '$ended'"
    [ "$took" -le 300 ] || fail "tmux: Ctrl-C took $took ms"
    for _ in $(seq 1 100); do t capture-pane -p -t game | grep -q 'icanon' && break; sleep 0.02; done
    modes=$(t capture-pane -p -t game | grep -E 'icanon')
    { echo "$modes" | grep -qE '(^| )icanon( |$)' && echo "$modes" | grep -qE '(^| )echo( |$)'; } || fail "tmux: the terminal's modes were not restored: $(t capture-pane -p -t game | tail -3)"
    kill "$reader" 2>/dev/null
fi

# --- a terminal that cannot show the game: the plain-text notice is not swallowed by sound ---
if wanted dumb-terminal; then
    keep_server
    new_game 80 25 "TERM=dumb $quobb 2>$workdir/dumb.err; sleep 600"
    for _ in $(seq 1 100); do grep -q . "$workdir/dumb.err" 2>/dev/null && break; sleep 0.1; done
    t send-keys -t game C-c
    grep -qx 'quobb: this terminal cannot show the game; playing in plain text' "$workdir/dumb.err" ||
        fail "TERM=dumb: the notice is missing: $(cat "$workdir/dumb.err")"
fi

[ "$failures" -eq 0 ] && echo "all sink cases passed"
exit "$failures"
