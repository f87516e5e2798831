#!/usr/bin/env bash
# Every figure quobb tracks, measured in one run and printed as one Markdown table, each with
# its ratio to a floor measured in the same run on the same machine: throughputs and times in
# process against a fixed piece of standard-library work (floor_bench), whole runs of the
# program against /bin/true. The ratios travel between machines; the raw figures do not.
# usage: bench/run_all.sh [build-dir]        (builds the benchmarks first)
# Takes about two minutes: two real-time titles are played in tmux.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target quobb console_bench synth_bench soak quobb_programs_python mcp_bench floor_bench batch_bench >/dev/null
quobb=$(realpath "$build/quobb")
keys=$(realpath tests/golden/winning_game.keys)
work=$(mktemp -d)
socket="quobb-bench-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
rows=()
# row <figure> <value> [ratio to its floor]
row() { rows+=("| $1 | $2 | ${3:-} |"); }

# --- Google Benchmark figures ---
gbench() {  # gbench <binary> <filter> <counter>
    "$1" --benchmark_filter="$2" --benchmark_format=json 2>/dev/null |
        python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(b[sys.argv[1]])' "$3"
}
# The floor: the seconds one pass of floor_bench's work takes.
floor_s=$(gbench "$build/bench/floor_bench" floorWork real_time | python3 -c 'import sys; print(float(sys.stdin.read()) * 1e-9)')
# per_floor <items per second>: how many floors one item costs.
per_floor() { python3 -c 'import sys; print("%.2g floors each" % (1 / float(sys.argv[1].replace(",", "")) / float(sys.argv[2])))' "$1" "$floor_s"; }
# time_floor <nanoseconds>
time_floor() { python3 -c 'import sys; print(f"{float(sys.argv[1]) * 1e-9 / float(sys.argv[2]):.0f} floors")' "$1" "$floor_s"; }
row "floor: a fixed piece of string work (floor_bench)" "$(python3 -c "print(f'{$floor_s * 1e9:.0f} ns')")" "1 floor"
fmt() { python3 -c 'import sys; v=float(sys.argv[1]); print(f"{v/1e6:.2f} M/s" if v >= 1e6 else f"{v/1e3:.1f} k/s")' "$1"; }
rate_row() {  # rate_row <figure> <binary> <filter>
    local rate
    rate=$(gbench "$2" "$3" items_per_second)
    row "$1" "$(fmt "$rate")" "$(per_floor "$rate")"
}
time_row() {  # time_row <figure> <binary> <filter>
    local ns
    ns=$(gbench "$2" "$3" real_time)
    row "$1" "$(us "$ns")" "$(time_floor "$ns")"
}
us() { python3 -c 'import sys; print(f"{float(sys.argv[1]) / 1e3:.1f} us")' "$1"; }
rate_row "session: steps per second, the lines only (the room loop)" "$build/bench/console_bench" "roomLoopCommands/0"
rate_row "console lines per second" "$build/bench/console_bench" printLines
rate_row "synthesiser samples per second" "$build/bench/synth_bench" BM_OpeningMusic
title_cells=$(gbench "$build/bench/console_bench" titleCellChanges cells_changed | cut -d. -f1)
rate_row "session: steps per second, with the screen's rows" "$build/bench/console_bench" 'roomLoopCommands/1'
time_row "session: a whole winning game, title skipped" "$build/bench/console_bench" 'winningGame/0'
save_ns=$(gbench "$build/bench/console_bench" saveState real_time)
restore_ns=$(gbench "$build/bench/console_bench" restoreState real_time)
row "session: save a state / restore it" "$(us "$save_ns") / $(us "$restore_ns")" "$(time_floor "$save_ns") / $(time_floor "$restore_ns")"
rate_row "batch: games stepped per second, 4 threads, 1024 games" "$build/bench/batch_bench" 'batchSteps/4/1024'
# mcp_bench reports in microseconds.
mcp_ns=$(gbench "$build/bench/mcp_bench" mcpWinningGame real_time | python3 -c 'import sys; print(float(sys.stdin.read()) * 1e3)')
row "MCP server in process: the winning game (reset and 30 plays)" "$(us "$mcp_ns")" "$(time_floor "$mcp_ns")"
if [ -d "$build/python" ]; then
    # The test venv's Python, where there is one: it has Gymnasium, for the vector environment's row.
    bench_python=python3
    [ ! -x build/venv/bin/python ] || bench_python=build/venv/bin/python
    py=$(PYTHONPATH="$build/python" "$bench_python" bench/python_module.py)
    pyfig() { echo "$py" | sed -n "s|^$1 *||p"; }
    python_rate=$(pyfig 'steps a second (one core)')
    row "Python: steps per second on one core" "$python_rate" "$(per_floor "$(grep -oE '^[0-9,.]+' <<<"$python_rate")")"
    row "Python: a whole winning game, reset included (title skipped)" "$(pyfig 'winning game, title skipped')"
    row "Python: get_state / set_state" "$(pyfig get_state) / $(pyfig set_state)"
    row "Python: peak memory before / after a million steps" "$(pyfig 'peak memory before / after 1 M steps')"
    row "Python: VectorGame(256) steps per second, 4 threads" "$(pyfig 'VectorGame(256), 4 threads')"
    row "Python: QuobbVectorEnv(256) steps per second, 4 threads" "$(pyfig 'QuobbVectorEnv(256), 4 threads')"
fi
row "plain mode through pipes: commands per second" "$(bash bench/plain_pipe.sh "$quobb")"

# --- bytes to an 80x25 terminal, in a pseudo-terminal with --fast ---
pty_bytes=$(python3 bench/terminal_bytes.py "$quobb" "$keys")
figure() { echo "$pty_bytes" | awk -v k="$1" '$1 == k {print $2}'; }

# --- a million commands through the whole game: memory flat, no slowdown ---
soak=$("$build/bench/soak" || true)
row "soak: peak memory growth, 1000 to 1 000 000 commands" "$(echo "$soak" | sed -n 's/^peak memory growth .*: \(-\{0,1\}[0-9]*\) kB.*/\1 kB/p')"
row "soak: slowest stretch of 100 000 commands" "$(echo "$soak" | sed -n 's/^slowest stretch at \([0-9]*%\) of the fastest/\1 of the fastest/p')"

# --- start-up, against /bin/true in the same run (hyperfine: warm-up, then 200 runs each) ---
startup_ms() {  # startup_ms <shell command>
    hyperfine --warmup 20 --runs 200 --export-json "$work/startup.json" "$1" >/dev/null 2>&1
    python3 -c 'import json,sys; r=json.load(open(sys.argv[1]))["results"][0]; print("%.2f ms (median %.2f)" % (r["mean"] * 1e3, r["median"] * 1e3))' "$work/startup.json"
    python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' "$work/startup.json" >"$work/startup.mean"
}
true_ms=$(startup_ms "/bin/true < $keys")
true_mean=$(cat "$work/startup.mean")
row "start-up: /bin/true, input from the keys file" "$true_ms" "1 (the floor)"
against_true() { python3 -c 'import sys; print(f"{float(sys.argv[1]) / float(sys.argv[2]):.1f}x /bin/true")' "$(cat "$work/startup.mean")" "$true_mean"; }
version_ms=$(startup_ms "$quobb --version")
row "start-up: quobb --version" "$version_ms" "$(against_true)"
game_ms=$(startup_ms "$quobb --fast --plain < $keys")
row "whole winning game: --fast --plain" "$game_ms" "$(against_true)"

# --- real time in tmux: CPU over the title, then 10 s at the prompt ---
t() { tmux -L "$socket" "$@"; }
t -f /dev/null new-session -d -s keeper "sleep 3600"
cpu_ms() { awk -v hz="$(getconf CLK_TCK)" '{print int(($14 + $15) * 1000 / hz)}' "/proc/$1/stat"; }
wakeups() { awk '/^voluntary_ctxt_switches/ {v=$2} /^nonvoluntary_ctxt_switches/ {n=$2} END {print v + n}' /proc/"$1"/task/*/status; }
measure_real() {  # measure_real <label> <env> <args>
    local label=$1 env=$2 args=$3
    t kill-session -t game 2>/dev/null || true
    : >"$work/bytes"
    t new-session -d -s game -x 80 -y 25 "env $env $quobb $args; sleep 600"
    t pipe-pane -t game -o "cat >> $work/bytes"
    local pid=""
    for _ in $(seq 1 50); do
        pid=$(pgrep -n -x -f "$quobb${args:+ $args}" || true)
        [ -n "$pid" ] && break
        sleep 0.1
    done
    for _ in $(seq 1 600); do
        t capture-pane -p -t game | grep -q '^>' && break
        sleep 0.1
    done
    local title_cpu bytes at_prompt before_w after_w
    title_cpu=$(cpu_ms "$pid")
    bytes=$(stat -c %s "$work/bytes")
    # The title's music may sound on at the prompt; an idle device closes 2 s after it ends.
    if [ -f "$work/audio.raw" ]; then
        local size=-1
        while [ "$(stat -c %s "$work/audio.raw")" != "$size" ]; do
            size=$(stat -c %s "$work/audio.raw")
            sleep 1
        done
    fi
    sleep 3
    at_prompt=$(cpu_ms "$pid")
    before_w=$(wakeups "$pid")
    sleep 10
    after_w=$(wakeups "$pid")
    row "CPU over the real-time title ($label)" "$title_cpu ms"
    row "CPU at the prompt over 10 s, sound ended ($label)" "$(( $(cpu_ms "$pid") - at_prompt )) ms, $(( after_w - before_w )) wake-ups"
    row "peak RSS after the title ($label)" "$(awk '/VmHWM/ {print $2, $3}' "/proc/$pid/status")"
    if [ "$label" = "no device" ]; then
        row "bytes sent to the terminal for the title" "$bytes bytes for $title_cells cell changes"
        row "bytes sent to the terminal for the title (pty, --fast)" "$(figure title) bytes for $title_cells cell changes"
        row "bytes sent to the terminal for the winning game (pty, --fast)" \
            "$(figure game) bytes, $(awk -v g="$(figure game)" -v p="$(figure plain)" 'BEGIN {printf "%.1f", g / p}')x its $(figure plain) bytes of plain text"
    fi
    t kill-session -t game
}
measure_real "no device" "-u COLORTERM TERM=tmux-256color" "--mute"
measure_real "disk audio device" "-u COLORTERM TERM=tmux-256color SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/audio.raw" ""

echo "Measured $(date -u +%Y-%m-%d) on $(nproc) x $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo), $(uname -sr)"
echo
echo "| figure | value | against its floor |"
echo "|---|---|---|"
printf '%s\n' "${rows[@]}"
