#!/usr/bin/env bash
# Ray across three hosts on this machine: three network namespaces on one bridge (itself in a
# namespace of its own, so that nothing of the test's network touches the machine's), a Ray
# head in the first and a worker node in each other, each with its own temporary folder. The
# quobb package reaches the nodes the way it would a real cluster's without it installed:
# examples/ray_vector.py --ship-package sends it with the job (Ray's runtime_env), and no
# Ray process is given a path to it. The example pins one actor on one host, then one on each
# of the three; the test checks that actors ran on all three addresses, each with quobb
# imported from the package its own node received, and that every process of the three
# nodes is gone once they are stopped. Exit status 77 (a skip) when not root, or when network
# namespaces or a bridge cannot be made here.
#
# usage: tests/ray/ray_hosts.sh PYTHON EXAMPLE
set -euo pipefail

# Every process in a namespace, by PID: the namespaces are the test's own, so these are its
# Ray processes and nothing else (`ray stop` would end every Ray process of the machine's,
# other tests' too). SIGTERM first, again to any process started since (a worker Ray was
# starting as its node stopped), then SIGKILL for what is left after 15 s, waited for until
# the kernel has taken it away.
namespace_pids() {
    local ns
    for ns in "$@"; do ip netns pids "$ns" 2>/dev/null || true; done
}
stop_namespaces() {
    local pids signal=TERM
    for i in $(seq 200); do
        mapfile -t pids < <(namespace_pids "$@")
        [ "${#pids[@]}" -gt 0 ] || return 0
        [ "$i" -le 150 ] || signal=KILL
        kill "-$signal" "${pids[@]}" 2>/dev/null || true
        sleep 0.1
    done
}
remove_all() {
    local tag=$1 scratch=$2 ns
    local names=("$tag-h1" "$tag-h2" "$tag-h3" "$tag-sw")
    stop_namespaces "${names[@]}"
    for ns in "${names[@]}"; do ip netns del "$ns" 2>/dev/null || true; done
    rm -rf "$scratch"
}

# The watchdog (started below, outside the test's process tree and its namespaces): once the
# test's process is gone, however it went (ctest's timeout kills it with SIGKILL, which no
# trap sees), it stops what is left and removes the namespaces and the folder.
if [ "${1-}" = --reap ]; then
    read -r tag scratch
    for _ in $(seq 900); do
        kill -0 "$2" 2>/dev/null || break
        sleep 1
    done
    remove_all "$tag" "$scratch"
    exit 0
fi

python=$1
example=$2
ray=$(dirname "$python")/ray
[ "$(id -u)" -eq 0 ] || { echo "ray_hosts: network namespaces need root: skipped"; exit 77; }
command -v ip >/dev/null || { echo "ray_hosts: no ip command (Debian's iproute2): skipped"; exit 77; }
[ -x "$ray" ] || { echo "ray_hosts: no $ray" >&2; exit 1; }

# Names unique to this run: two runs at once never share a namespace or a folder. Inside the
# namespaces the addresses and ports can be the same for every run.
tag=quobb-ray$$
switch=$tag-sw
hosts=("$tag-h1" "$tag-h2" "$tag-h3")
addresses=(10.77.0.1 10.77.0.2 10.77.0.3)
head=${addresses[0]}:6379
# Ray keeps its sockets under its temporary folders, whose paths must stay short.
scratch=$(mktemp -d /tmp/quobb-rayh.XXXXXX)
trap 'remove_all "$tag" "$scratch"' EXIT
(setsid bash "${BASH_SOURCE[0]}" --reap $$ <<<"$tag $scratch" >/dev/null 2>&1 &)

if ! ip netns add "$switch" 2>"$scratch/netns.err" ||
    ! ip -n "$switch" link add br0 type bridge 2>>"$scratch/netns.err"; then
    echo "ray_hosts: no network namespace or bridge can be made here: skipped"
    cat "$scratch/netns.err"
    exit 77
fi
ip -n "$switch" link set br0 up
for i in 0 1 2; do
    ns=${hosts[$i]}
    ip netns add "$ns"
    # Made in the namespaces themselves: no name or address of the machine's own is touched.
    ip link add eth0 netns "$ns" type veth peer name "port$i" netns "$switch"
    ip -n "$switch" link set "port$i" master br0 up
    ip -n "$ns" addr add "${addresses[$i]}/24" dev eth0
    ip -n "$ns" link set eth0 up
    ip -n "$ns" link set lo up
done

# The last lines of each node's logs: its daemons', the runtime environment agent's (which
# unpacks the package), the driver's, and every error output.
logs() {
    local file
    for file in "$scratch"/h[123]/session_[0-9]*/logs/{raylet.out,gcs_server.out,runtime_env_agent.log,dashboard_agent.log,python-core-driver-*.log,*.err}; do
        [ -s "$file" ] || continue
        echo "-- ${file#"$scratch"/} (its last lines):"
        tail -n 15 "$file"
    done
}
fail() {
    echo "ray_hosts: $*" >&2
    logs >&2
    exit 1
}
for signal in TERM INT HUP; do
    trap "echo 'ray_hosts: stopped by SIG$signal' >&2; logs >&2; exit 1" $signal
done

# A command in host i's namespace, as a process of a node there: never a cluster of the
# environment's (RAY_ADDRESS), no usage report, and no path to the package (PYTHONPATH).
on_host() {
    local i=$1
    shift
    ip netns exec "${hosts[$i]}" env -u RAY_ADDRESS -u PYTHONPATH RAY_USAGE_STATS_ENABLED=0 "$@"
}
# One CPU a node (an actor asks for one) and the smallest object store Ray takes.
node_options=(--num-cpus=1 --object-store-memory=80000000 --disable-usage-stats)
started=$(date +%s)
on_host 0 timeout -k 5 90 "$ray" start --head --node-ip-address="${addresses[0]}" --port=6379 \
    --include-dashboard=false --temp-dir="$scratch/h1" "${node_options[@]}" >"$scratch/start-h1.txt" 2>&1 ||
    fail "the head did not start:"$'\n'"$(cat "$scratch/start-h1.txt")"
for i in 1 2; do
    on_host "$i" timeout -k 5 90 "$ray" start --address="$head" --node-ip-address="${addresses[$i]}" \
        --temp-dir="$scratch/h$((i + 1))" "${node_options[@]}" >"$scratch/start-h$((i + 1)).txt" 2>&1 &
done
for i in 1 2; do
    wait -n || fail "a worker node did not start:"$'\n'"$(cat "$scratch"/start-h[23].txt)"
done
echo "-- three nodes started in $(($(date +%s) - started)) s"

# The driver runs on the head's host; it alone is given the package, which it sends on.
out=$scratch/out.txt
ip netns exec "${hosts[0]}" env -u RAY_ADDRESS RAY_USAGE_STATS_ENABLED=0 timeout -k 5 100 \
    "$python" "$example" --address "$head" --ship-package --hosts 1 3 --num-envs 64 --seconds 0.5 \
    >"$out" 2>&1 &
status=0
wait $! || status=$?
[ "$status" -eq 0 ] || fail "the example exited with $status:"$'\n'"$(cat "$out")"
grep -E '^\|' "$out"
for count in 1 3; do
    grep -qE "^\| $count \| $count \| 64 \| [0-9,]+ \|$" "$out" || fail "no steps/s for $count hosts:"$'\n'"$(cat "$out")"
done
for i in 0 1 2; do
    # The head's host ran an actor for each count, the others one each; each imported quobb
    # from below its own node's folder, where Ray unpacked what the driver sent.
    expected=$([ "$i" -eq 0 ] && echo 2 || echo 1)
    grep -qE "^\| ${addresses[$i]//./\\.} \| $expected \| $scratch/h$((i + 1))/session_[^ ]*/runtime_resources/[^ ]*/quobb \|$" "$out" ||
        fail "no actor on ${addresses[$i]} with the package its node received:"$'\n'"$(cat "$out")"
done

stop_namespaces "${hosts[@]}"
left=$(namespace_pids "${hosts[@]}")
[ -z "$left" ] || fail "processes of the nodes left after they were stopped: $(echo $left)"
echo "-- every process of the three nodes is gone"
