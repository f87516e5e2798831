#!/usr/bin/env bash
# Exit statuses that tell the truth, as the man page lists them: a signal during a wait that
# never returns ends by that signal; a file named on the command line that cannot be opened
# is 1 whichever option names it, one that is not a sound recording is 2; output into a closed
# stdout is a failure (1, said on stderr), never a success.
# usage: statuses.sh path/to/quobb
set -uo pipefail

quobb=$(realpath "$1")
failures=0
workdir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$workdir"' EXIT
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# --- a --wav FIFO with no reader: the open waits; SIGTERM ends it by the signal ---
mkfifo "$workdir/fifo"
"$quobb" --plain --fast --wav "$workdir/fifo" </dev/null >/dev/null 2>"$workdir/fifo.err" &
pid=$!
# Waiting in the open: the signal watcher's thread is up (a TERM before it would end the
# program by the signal too, so this only makes the test look where it means to).
for _ in $(seq 1 100); do
    [ "$(ls "/proc/$pid/task" 2>/dev/null | wc -l)" -ge 2 ] && break
    sleep 0.05
done
kill -TERM "$pid"
wait "$pid"
status=$?
pid=
[ "$status" = 143 ] || fail "SIGTERM in the --wav FIFO's open should end with 143, got $status: $(cat "$workdir/fifo.err")"
grep -q "Interrupted system call" "$workdir/fifo.err" && fail "the signal is told as a failure: $(cat "$workdir/fifo.err")"

# --- a file that cannot be opened: 1 for every option, saying which file and why ---
missing=$workdir/no/such/dir/file
while IFS='|' read -r option says; do
    out=$("$quobb" --plain --fast "$option" "$missing" </dev/null 2>&1 >/dev/null)
    status=$?
    [ "$status" = 1 ] || fail "$option with a file that cannot be opened should end with 1, got $status"
    echo "$out" | grep -qF -- "$says" || fail "$option: the file and the reason are not said: $out"
done <<EOF
--record|cannot write $missing: No such file or directory
--wav|--wav $missing: No such file or directory
--replay|cannot read $missing: No such file or directory
--continue|cannot write $missing: No such file or directory
EOF

# --- a file that is not a recording, or contradicts the options: 2 ---
printf 'quobb-recording 2\noption skip-title\n0 ENTER\n' >"$workdir/titleless.rec"
"$quobb" --plain --fast --replay "$workdir/titleless.rec" </dev/null >"$workdir/out" 2>&1
[ $? = 0 ] || fail "a recording with its own options should replay without flags"
grep -q 'WELCOME' "$workdir/out" && fail "a recording made with --skip-title replays with the title"
out=$("$quobb" --plain --fast --caps --replay "$workdir/titleless.rec" </dev/null 2>&1)
status=$?
[ "$status" = 2 ] || fail "a flag against the recording should end with 2, got $status"
echo "$out" | grep -q "titleless.rec was played without --caps" || fail "not said: $out"
printf 'quobb-recording 2\n0 C\n' >"$workdir/bad.rec"
"$quobb" --plain --fast --replay "$workdir/bad.rec" </dev/null >/dev/null 2>&1
[ $? = 2 ] || fail "a damaged recording should end with 2"

# --- stdout closed: every mode that writes there fails with 1 and says so ---
for args in "--plain --fast --skip-title" "--mcp" "--version" "--help"; do
    # shellcheck disable=SC2086
    "$quobb" $args </dev/null >&- 2>"$workdir/closed.err"
    status=$?
    [ "$status" = 1 ] || fail "$args with stdout closed should end with 1, got $status"
    grep -q '^quobb: write error: Bad file descriptor$' "$workdir/closed.err" ||
        fail "$args with stdout closed: no message: $(cat "$workdir/closed.err")"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "statuses: all passed"
