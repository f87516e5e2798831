#!/usr/bin/env bash
# Runs examples/ray_vector.py on a local Ray cluster of two CPUs, with one and two actors
# each stepping a VectorGame, and checks that it reports steps a second for both and leaves
# no process of its cluster behind. On a failure it prints the tails of Ray's logs.
#
# usage: tests/ray/ray_vector.sh PYTHON EXAMPLE
set -euo pipefail

# The processes of a cluster, by the temporary folder they name: every process of it names
# the folder, on its command line or in its environment (RAY_TMPDIR).
cluster_pids() {
    local found
    # The folder comes on grep's input: on its command line grep would find itself.
    found=$(grep -alsF -f - /proc/[0-9]*/cmdline /proc/[0-9]*/environ <<<"$1") || true
    [ -z "$found" ] || sed 's|^/proc/\([0-9]*\)/.*|\1|' <<<"$found" | sort -u
}
reap() {
    local pids
    pids=$(cluster_pids "$1")
    [ -z "$pids" ] || kill -9 $pids 2>/dev/null || true
    rm -rf "$1"
}

# The watchdog (started below, outside the test's process tree): once the test's process is
# gone, however it went (ctest's timeout kills it and its children with SIGKILL, which no
# trap sees), it ends what is left of the cluster and removes its folder. It reads the
# folder from its input, so that it is no process of the cluster itself.
if [ "${1-}" = --reap ]; then
    read -r folder
    for _ in $(seq 900); do
        kill -0 "$2" 2>/dev/null || break
        sleep 1
    done
    reap "$folder"
    exit 0
fi

python=$1
example=$2
# Ray keeps its sockets under its temporary folder, whose paths must stay short.
scratch=$(mktemp -d /tmp/quobb-ray.XXXXXX)
trap 'reap "$scratch"' EXIT
(setsid bash "${BASH_SOURCE[0]}" --reap $$ <<<"$scratch" >/dev/null 2>&1 &)

# The last lines of the cluster's logs: its daemons', its driver's, and every error output.
logs() {
    local file
    for file in "$scratch"/ray/session_[0-9]*/logs/{raylet.out,gcs_server.out,python-core-driver-*.log,*.err}; do
        [ -s "$file" ] || continue
        echo "-- ${file#"$scratch"/ray/} (its last lines):"
        tail -n 15 "$file"
    done
}
fail() {
    echo "ray_vector: $*" >&2
    logs >&2
    exit 1
}
for signal in TERM INT HUP; do
    trap "echo 'ray_vector: stopped by SIG$signal' >&2; logs >&2; exit 1" $signal
done

# Never a cluster of the environment's (RAY_ADDRESS), and no usage report sent out. The
# example runs in the background so that a signal to this script is taken at once; its
# bound leaves this script the time to report before ctest's TIMEOUT.
out=$scratch/out.txt
env -u RAY_ADDRESS RAY_TMPDIR="$scratch" RAY_USAGE_STATS_ENABLED=0 timeout -k 5 120 \
    "$python" "$example" --actors 1 2 --num-cpus 2 --num-envs 32 --seconds 0.5 >"$out" 2>&1 &
status=0
wait $! || status=$?
[ "$status" -eq 0 ] || fail "the example exited with $status:"$'\n'"$(cat "$out")"
for actors in 1 2; do
    grep -qE "^\| $actors \| 32 \| [0-9,]+ \|$" "$out" || fail "no steps/s for $actors actors:"$'\n'"$(cat "$out")"
done
grep -E '^\|' "$out"

# ray.shutdown() ends the cluster's processes; they may take a while to go on a busy machine.
for _ in $(seq 300); do
    [ -n "$(cluster_pids "$scratch")" ] || { echo "-- the cluster is gone"; exit 0; }
    sleep 0.1
done
fail "processes of the cluster are left after shutdown:"$'\n'"$(for p in $(cluster_pids "$scratch"); do tr '\0' ' ' 2>/dev/null <"/proc/$p/cmdline"; echo; done)"
