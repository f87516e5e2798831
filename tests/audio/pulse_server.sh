#!/usr/bin/env bash
# The real binary on a real sound server that speaks the pulse protocol, as a desktop's does:
# PulseAudio itself, or PipeWire's pulse server (pipewire, wireplumber and pipewire-pulse on a
# D-Bus session bus of the test's own). Into a null sink: its monitor,
# recorded with parec, must hold the title's first notes whole, in pitch and in time, against
# the game's own --fast recording of them. The server then stops answering for 1.5 s (stopped
# with SIGSTOP, as a busy machine might hold it) and is later killed and started again: each
# time the sound comes back in step with the game (nothing that fell due meanwhile is played
# late), and the game ends with no notice of lost sound.
# The server is this test's own: its own runtime folder and socket in a temporary folder,
# started as whoever runs the test (root in CI: PulseAudio only warns), stopped by its PID.
# usage: pulse_server.sh path/to/quobb path/to/monitor_tones.py [pulseaudio|pipewire]
set -uo pipefail

quobb=$(realpath "$1")
monitor=$(realpath "$2")
kind=${3:-pulseaudio}
case "$kind" in
    pulseaudio) tools="pulseaudio parec pactl python3" ;;
    pipewire) tools="pipewire wireplumber pipewire-pulse dbus-daemon parec pactl python3" ;;
    *) echo "usage: pulse_server.sh quobb monitor_tones.py [pulseaudio|pipewire]" >&2; exit 2 ;;
esac
for tool in $tools; do
    command -v "$tool" >/dev/null || { echo "SKIP: no $tool (scripts/setup installs it)"; exit 77; }
done
work=$(mktemp -d)
pids=()
daemon=""   # the process that a pause stops: the server, or PipeWire's graph
pulse=""    # the process that a restart kills: the pulse protocol's server
helpers=()  # PipeWire's bus and session manager
cleanup() {
    for p in "${pids[@]}" $pulse $daemon "${helpers[@]}"; do kill -CONT "$p" 2>/dev/null; kill "$p" 2>/dev/null; done
    for p in "${pids[@]}" $pulse $daemon "${helpers[@]}"; do wait "$p" 2>/dev/null; done
    [ -n "${KEEP_WORK:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
now_ns() { date +%s%N; }

# Everything PulseAudio and its clients look for lies in the work folder; no client starts a
# server of its own.
export HOME=$work/home XDG_RUNTIME_DIR=$work/run PULSE_RUNTIME_PATH=$work/run/pulse
export PULSE_SERVER=unix:$work/run/pulse/native PULSE_CLIENTCONFIG=$work/client.conf
mkdir -p "$HOME" "$PULSE_RUNTIME_PATH"
chmod 700 "$XDG_RUNTIME_DIR" "$PULSE_RUNTIME_PATH"
echo "autospawn = no" >"$PULSE_CLIENTCONFIG"

# Starts the server and waits until it answers. PulseAudio: -n, none of the system's
# modules, only a null sink at the game's own rate and the socket. PipeWire: the graph, its
# session manager and its pulse server on a bus of their own (started once), then the same
# null sink through the pulse server.
start_server() {
    if [ "$kind" = pulseaudio ]; then
        pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
            --log-target=file:"$work/pulse-$1.log" \
            --load="module-null-sink sink_name=quobb rate=48000 channels=1 format=s16le" \
            --load="module-native-protocol-unix auth-anonymous=1 socket=$work/run/pulse/native" &
        daemon=$!
        pulse=$daemon
    else
        if [ -z "$daemon" ]; then
            dbus-daemon --session --nofork --address="unix:path=$work/run/bus" >"$work/dbus.log" 2>&1 &
            helpers+=($!)
            export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/run/bus
            for _ in $(seq 1 100); do [ -S "$work/run/bus" ] && break; sleep 0.05; done
            pipewire >"$work/pipewire.log" 2>&1 &
            daemon=$!
            for _ in $(seq 1 100); do [ -S "$work/run/pipewire-0" ] && break; sleep 0.05; done
            wireplumber >"$work/wireplumber.log" 2>&1 &
            helpers+=($!)
        fi
        pipewire-pulse >"$work/pulse-$1.log" 2>&1 &
        pulse=$!
    fi
    for _ in $(seq 1 200); do
        if pactl info >/dev/null 2>&1; then
            [ "$kind" = pulseaudio ] && return 0
            # PipeWire's pulse server holds the null sink as one of its modules: loaded anew
            # each time it starts.
            pactl load-module module-null-sink sink_name=quobb rate=48000 channels=1 format=s16le >/dev/null &&
                pactl set-default-sink quobb && return 0
        fi
        kill -0 "$pulse" 2>/dev/null || break
        sleep 0.05
    done
    fail "the $kind server did not start: $(tail -3 "$work/pulse-$1.log")"
    return 1
}

# Records the sink's monitor into $work/rec-N.* until the server goes away; waits until the
# recording stream is connected.
start_recording() {
    parec -d quobb.monitor --format=s16le --rate=48000 --channels=1 --raw --latency-msec=10 |
        python3 "$monitor" record "$work/rec-$1" &
    pids+=($!)
    for _ in $(seq 1 200); do
        [ -n "$(pactl list short source-outputs 2>/dev/null)" ] && return 0
        sleep 0.05
    done
    fail "parec did not connect"
    return 1
}

# Waits (at most `limit` seconds) for a file to appear.
await_file() {
    for _ in $(seq 1 $(($2 * 20))); do [ -e "$1" ] && return 0; sleep 0.05; done
    return 1
}

# The reference: the same title, recorded by the game itself in virtual time.
"$quobb" --plain --fast --wav "$work/ref.wav" </dev/null >/dev/null 2>"$work/ref.err" ||
    fail "the --fast reference: $(cat "$work/ref.err")"

start_server 1 || exit 1
start_recording 1 || exit 1
mkfifo "$work/keys"
exec 4<>"$work/keys"
SDL_AUDIODRIVER=pulseaudio "$quobb" --plain <"$work/keys" >"$work/out" 2>"$work/err" &
game=$!
pids+=("$game")
await_file "$work/rec-1.sounding" 20 || fail "nothing heard on the monitor: $(cat "$work/err")"

# A server that stops answering for longer than a device is ever given up on.
sleep 1.5
stopped=$(now_ns)
kill -STOP "$daemon"
sleep 1.5
kill -CONT "$daemon"
resumed=$(now_ns)
sleep 2.5

# A server that goes away and comes back.
kill -TERM "$pulse"
wait "$pulse" 2>/dev/null
sleep 0.5
restarting=$(now_ns)
start_server 2 || exit 1
start_recording 2 || exit 1
# A fresh server's null sink may take two seconds to ask for its first samples.
sleep 4

kill -0 "$game" 2>/dev/null || fail "the game ended by itself: $(cat "$work/err")"
kill -TERM "$game"
wait "$game"
status=$?
[ "$status" -eq 143 ] || fail "exit status $status, want 143"
[ -s "$work/err" ] && fail "stderr: $(cat "$work/err")"
for p in $pulse $daemon "${helpers[@]}"; do kill -TERM "$p" 2>/dev/null; done
for p in $pulse $daemon "${helpers[@]}" "${pids[@]}"; do wait "$p" 2>/dev/null; done
pulse=""
daemon=""
helpers=()
pids=()

python3 "$monitor" compare "$work/ref.wav" "$stopped:$((resumed + 1000000000)),$restarting:$((restarting + 500000000))" "$work/rec-1" "$work/rec-2" ||
    fail "the monitor did not hear what the game played"

[ "$failures" -eq 0 ] && echo "the $kind server's monitor heard the game in step through a pause and a restart"
exit "$failures"
