#!/usr/bin/env bash
# Starts the game in tmux, waits at the first prompt, and reports the CPU time it spends
# waiting there (it should be none: no polling) and the peak resident memory of the process.
# usage: bench/idle_and_memory.sh path/to/quobb [seconds]
set -euo pipefail
quobb=$(realpath "$1")
seconds=${2:-5}
socket="quobb-bench-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null' EXIT

tmux -L "$socket" -f /dev/null new-session -d -s idle -x 80 -y 25 "exec $quobb --fast"
for _ in $(seq 1 100); do
    tmux -L "$socket" capture-pane -p -t idle | grep -q '^>' && break
    sleep 0.1
done
pid=$(tmux -L "$socket" display -p -t idle '#{pane_pid}')
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(ticks)
sleep "$seconds"
after=$(ticks)
hz=$(getconf CLK_TCK)
echo "cpu while waiting at the prompt: $(( (after - before) * 1000 / hz )) ms in ${seconds} s"
echo "peak resident memory: $(awk '/VmHWM/ {print $2, $3}' "/proc/$pid/status")"
