#!/usr/bin/env bash
# What an idle game costs once its sound has ended, with a real audio device open: starts
# the game in tmux with SDL's disk driver, waits at the first prompt (the title's music and
# tones are over by then, and the device has had time to close), then counts over a while
# the CPU time of the whole process, the wake-ups of all its threads (voluntary context
# switches of the threads alive at both ends), and how much the disk driver's file grows.
# usage: bench/audio_idle.sh path/to/quobb [seconds]
set -euo pipefail
quobb=$(realpath "$1")
seconds=${2:-20}
socket="quobb-audio-idle-$$"
raw=$(mktemp)
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -f "$raw"' EXIT

tmux -L "$socket" -f /dev/null new-session -d -s idle -x 80 -y 25 \
    "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$raw exec $quobb"
for _ in $(seq 1 600); do
    tmux -L "$socket" capture-pane -p -t idle | grep -q '^>' && break
    sleep 0.1
done
# Until the sound has ended and the device has had its 2 s of silence (a device kept open
# goes on writing silence: then at most 10 s).
last=-1
for _ in $(seq 1 20); do
    size=$(stat -c %s "$raw")
    [ "$size" = "$last" ] && break
    last=$size
    sleep 0.5
done
sleep 1
pid=$(tmux -L "$socket" display -p -t idle '#{pane_pid}')
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
wakeups() { cat /proc/"$pid"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ {n += $2} END {print n}'; }
t0=$(ticks); w0=$(wakeups); s0=$(stat -c %s "$raw")
sleep "$seconds"
t1=$(ticks); w1=$(wakeups); s1=$(stat -c %s "$raw")
hz=$(getconf CLK_TCK)
echo "at the prompt for ${seconds} s with a device: cpu $(( (t1 - t0) * 1000 / hz )) ms," \
     "wake-ups $(( w1 - w0 )), sound written $(( s1 - s0 )) bytes," \
     "threads $(ls /proc/"$pid"/task | wc -l)"
