#!/usr/bin/env bash
# Ending signals while the game's output is blocked, as a table: {the title in a terminal
# held with Ctrl-S, plain text into a pipe nobody reads} x {TERM, HUP, QUIT, INT}. Each must
# end the game by that signal (status 128 + n), with the terminal's modes and screen given
# back.
# The time each took is printed; the game should end within 300 ms, and the wait for it is
# five seconds so that a busy machine never fails the test. The end is timed by the status
# file the game's wrapper writes as the game exits, never by looking for its pid: under a
# heavy fork load pids come round again fast enough to fool that.
# usage: blocked_output.sh path/to/quobb
set -uo pipefail

quobb=$(realpath "$1")
work=$(mktemp -d)
socket="quobb-blocked-$$"
failures=0
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
    tmux -L "$socket" kill-server 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
t() { tmux -L "$socket" "$@"; }
fail() { echo "FAIL [$row]: $*"; failures=$((failures + 1)); }
source "$(dirname "${BASH_SOURCE[0]}")/tmux_common.sh"
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# Sends signal $3 to process $1 and waits up to five seconds for its wrapper to write the
# status file $2; sets $took.
signal_and_time() {
    local pid=$1 status=$2 sig=$3 start
    start=$(now_ms)
    kill "-$sig" "$pid"
    while [ ! -e "$status" ] && [ $(($(now_ms) - start)) -lt 5000 ]; do sleep 0.002; done
    took=$(($(now_ms) - start))
    if [ ! -e "$status" ]; then
        fail "still running 5 s after SIG$sig (waiting in $(cat "/proc/$pid/wchan" 2>/dev/null))"
        kill -KILL "$pid" 2>/dev/null
        return 1
    fi
    echo "$row: ended in $took ms"
}

# Bytes waiting in the pipe $1 (a FIFO), read without taking them.
pipe_fill() {
    python3 -c 'import fcntl, os, struct, sys, termios
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NONBLOCK)
print(struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4))[0])' "$1" 2>/dev/null || echo 0
}

# The terminal rows' wrapper: a shell that outlives the game, records the terminal's modes
# before and after, the game's pid and its status.
cat >"$work/wrap.sh" <<'EOF'
dir=$1; shift
stty -g > "$dir/before"
trap '' HUP INT QUIT
( trap - HUP INT QUIT; echo "$BASHPID" > "$dir/pid"; exec "$@" )
echo "$?" > "$dir/status.tmp"; mv "$dir/status.tmp" "$dir/status"
stty -g > "$dir/after" 2>/dev/null
echo "EXIT=$(cat "$dir/status")"
# The pane kept up to be read, until the server's end hangs it up.
trap - HUP INT QUIT
exec sleep 600
EOF

# Keys for plain mode that never run out before the pipe is full.
yes LOOK | head -n 200000 >"$work/keys"

declare -A number=([TERM]=15 [HUP]=1 [QUIT]=3 [INT]=2)
keep_server

for sig in TERM HUP QUIT INT; do
    want=$((128 + number[$sig]))

    # --- the title in a terminal, its output held with Ctrl-S ---
    row="ctrl-s $sig"
    dir=$work/tty-$sig
    mkdir -p "$dir"
    new_game 80 25 "bash $work/wrap.sh $dir env -u COLORTERM $quobb --mute"
    for _ in $(seq 1 50); do [ -s "$dir/pid" ] && break; sleep 0.1; done
    pid=$(cat "$dir/pid" 2>/dev/null)
    for _ in $(seq 1 100); do t capture-pane -p -t game | grep -q '[A-Z]' && break; sleep 0.1; done
    t send-keys -t game C-s
    # The title goes on drawing into the held output until its writes block.
    sleep 1.5
    held=$(t capture-pane -p -t game)
    sleep 0.3
    [ "$held" = "$(t capture-pane -p -t game)" ] || fail "Ctrl-S did not hold the output"
    if [ -n "$pid" ] && signal_and_time "$pid" "$dir/status" "$sig"; then
        for _ in $(seq 1 50); do [ -s "$dir/after" ] && break; sleep 0.1; done
        status=$(cat "$dir/status" 2>/dev/null)
        [ "$status" = "$want" ] || fail "exit status '$status', want $want"
        cmp -s "$dir/before" "$dir/after" || fail "terminal modes changed: $(cat "$dir/before") -> $(cat "$dir/after")"
        flags=$(t display -p -t game '#{alternate_on}#{cursor_flag}')
        [ "$flags" = 01 ] || fail "terminal left in the game's screen (alternate, cursor: $flags)"
    fi

    # --- plain text into a pipe whose reader never reads ---
    row="stalled pipe $sig"
    dir=$work/pipe-$sig
    mkdir -p "$dir"
    fifo=$dir/out
    mkfifo "$fifo"
    sleep 600 <"$fifo" &
    pids+=($!)
    # The wrapper: the game's pid, then its status once it has ended.
    KEYS=$work/keys FIFO=$fifo ERR=$dir/err DIR=$dir bash -c '"$@" <"$KEYS" >"$FIFO" 2>"$ERR" & echo $! >"$DIR/pid"; wait $!; echo $? >"$DIR/status.tmp"; mv "$DIR/status.tmp" "$DIR/status"' \
        _ "$quobb" --plain --fast 2>/dev/null &
    pids+=($!)
    for _ in $(seq 1 50); do [ -s "$dir/pid" ] && break; sleep 0.1; done
    game=$(cat "$dir/pid" 2>/dev/null)
    pids+=("$game")
    # The game has filled the pipe (its last pages may be part full) and waits for its reader,
    # in a poll (not in a write).
    waiting=""
    for _ in $(seq 1 100); do
        waiting=$(cat "/proc/$game/wchan" 2>/dev/null)
        [ "$(pipe_fill "$fifo")" -ge 49152 ] && [[ "$waiting" == *poll* ]] && break
        sleep 0.05
    done
    [ "$(pipe_fill "$fifo")" -ge 49152 ] || fail "the game never filled the pipe"
    [[ "$waiting" == *poll* ]] || fail "the game waits for its reader in '$waiting', not in its loop's poll"
    if [ -n "$game" ] && signal_and_time "$game" "$dir/status" "$sig"; then
        status=$(cat "$dir/status")
        [ "$status" -eq "$want" ] || fail "exit status $status, want $want"
        [ -s "$dir/err" ] && fail "stderr: $(cat "$dir/err")"
    fi
done

[ "$failures" -eq 0 ] && echo "all blocked-output rows passed"
exit "$failures"
