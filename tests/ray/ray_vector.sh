#!/usr/bin/env bash
# Runs examples/ray_vector.py on a local Ray cluster of two CPUs, with one and two actors
# each stepping a VectorGame, and checks that it reports steps a second for both and leaves
# no process of its cluster behind.
#
# usage: tests/ray/ray_vector.sh PYTHON EXAMPLE
set -euo pipefail

python=$1
example=$2
# Ray keeps its sockets under its temporary folder, whose paths must stay short; every
# process of this cluster names the folder, on its command line or in its environment.
scratch=$(mktemp -d /tmp/quobb-ray.XXXXXX)
fail() { echo "ray_vector: $*" >&2; exit 1; }

# The processes of this test's cluster, by the folder they name.
cluster_pids() {
    local pid
    for pid in /proc/[0-9]*; do
        cat "$pid/cmdline" "$pid/environ" 2>/dev/null | tr '\0' '\n' | grep -qF "$scratch" && echo "${pid#/proc/}"
    done
    return 0
}
cleanup() {
    local pids
    pids=$(cluster_pids)
    [ -z "$pids" ] || kill -9 $pids 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

status=0
# Never a cluster of the environment's (RAY_ADDRESS), and no usage report sent out.
out=$(env -u RAY_ADDRESS RAY_TMPDIR="$scratch" RAY_USAGE_STATS_ENABLED=0 timeout 150 \
      "$python" "$example" --actors 1 2 --num-cpus 2 --num-envs 32 --seconds 0.5 2>&1) || status=$?
[ "$status" -eq 0 ] || fail "the example exited with $status:"$'\n'"$out"
for actors in 1 2; do
    grep -qE "^\| $actors \| 32 \| [0-9,]+ \|$" <<<"$out" || fail "no steps/s for $actors actors:"$'\n'"$out"
done
grep -E '^\|' <<<"$out"

# ray.shutdown() ends the cluster's processes; they may take a moment to go.
for _ in $(seq 100); do
    [ -n "$(cluster_pids)" ] || { echo "-- the cluster is gone"; exit 0; }
    sleep 0.1
done
fail "processes of the cluster are left after shutdown:"$'\n'"$(for p in $(cluster_pids); do tr '\0' ' ' 2>/dev/null <"/proc/$p/cmdline"; echo; done)"
