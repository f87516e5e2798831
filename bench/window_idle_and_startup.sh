#!/usr/bin/env bash
# The window's costs under Xvfb: start-up to the first drawn frame of the game (the title's
# light blue border in the window), then at the first prompt over some seconds the CPU time,
# the wake-ups (context switches of all threads) and the peak resident memory.
# usage: bench/window_idle_and_startup.sh path/to/quobb path/to/x11_window_tool [seconds]
set -euo pipefail
quobb=$(realpath "$1")
tool=$(realpath "$2")
seconds=${3:-10}
workdir=$(mktemp -d)
pid= xvfb_pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; [ -n "$xvfb_pid" ] && kill $xvfb_pid 2>/dev/null; rm -rf "$workdir"' EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$workdir/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 1 100); do [ -s "$workdir/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -1 "$workdir/display") SDL_AUDIODRIVER=dummy

start=$(date +%s%N)
"$quobb" --window --mute </dev/null >/dev/null 2>&1 &
pid=$!
# The title's first screen has the light blue border: the first frame the game drew.
drawn=$("$tool" wait-colour 2 2 5555FF 5000)
echo "start-up to the first drawn frame: $(( (drawn - start) / 1000000 )) ms"

win=$("$tool" find)
for _ in $(seq 1 400); do
    "$tool" text "$win" | grep -q '^>$' && break
    sleep 0.1
done
sleep 1
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
switches() { cat /proc/"$pid"/task/*/status | awk '/ctxt_switches/ {n += $2} END {print n}'; }
t0=$(ticks) s0=$(switches)
sleep "$seconds"
t1=$(ticks) s1=$(switches)
hz=$(getconf CLK_TCK)
cpu_ms=$(( (t1 - t0) * 1000 / hz ))
echo "cpu at the prompt: $cpu_ms ms in ${seconds} s ($(awk -v c="$cpu_ms" -v s="$seconds" 'BEGIN {printf "%.2f", c / (s * 10)}') % of a core)"
echo "wake-ups at the prompt: $(( (s1 - s0) / seconds )) a second (all $(ls /proc/$pid/task | wc -l) threads)"
echo "peak resident memory: $(awk '/VmHWM/ {print $2, $3}' "/proc/$pid/status")"
