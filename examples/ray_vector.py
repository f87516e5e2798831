"""quobb beyond one machine: Ray actors, each stepping a quobb.VectorGame of its own, all at
once, and the steps a second they make together.

Every game of every actor plays the walkthrough over and over (a game that ends is reset on
its next step, as VectorGame does). On one machine, with a local cluster of its own:

    python examples/ray_vector.py --actors 1 2 4

On a cluster (docs/agents.md): Ray on every node, and quobb either installed on every node
too, or sent with the job by --ship-package (the package this script imports, through Ray's
runtime_env; the nodes must then run the same Python version on the same platform):

    ray start --head --port=6379                      # on the head node
    ray start --address=HEAD:6379                     # on each other node
    RAY_ADDRESS=HEAD:6379 python examples/ray_vector.py --ship-package --hosts 1 2 3

With RAY_ADDRESS set (or --address) the example joins that cluster; otherwise it starts a
local one of --num-cpus CPUs and shuts it down at the end. Each actor asks for one CPU and
steps its games on --threads threads. --actors N... lets Ray place N actors where it likes;
--hosts N... pins --actors-per-host actors on each of N nodes (the driver's first), and then
says where each ran and where it imported quobb from.
"""

import argparse
import os
import sys
import time

import ray
from ray.util.scheduling_strategies import NodeAffinitySchedulingStrategy

import quobb


@ray.remote(num_cpus=1)
class Stepper:
    """num_envs games in one VectorGame, each playing the walkthrough over and over."""

    def __init__(self, num_envs, threads):
        self.games = quobb.VectorGame(num_envs, skip_title=True, threads=threads)
        self.lines = list(quobb.walkthrough())
        self.games.reset()
        # Each game's next line; -1: the game ended, and its next step resets it instead.
        self.at = [0] * num_envs

    def ready(self):
        """Once the games have been stepped a little (their first steps allocate): where the
        actor runs, its node's IP address and the folder it imported quobb from."""
        self.run(0.2)
        return ray.util.get_node_ip_address(), os.path.dirname(os.path.abspath(quobb.__file__))

    def run(self, seconds):
        """Steps for about `seconds`, and on until a game has ended; returns (steps taken,
        seconds taken, games won).

        A process starved of CPU may not get through the walkthrough in `seconds`; a game
        that ends (won or not) is what tells whether the walkthrough still wins, and one
        ends within a walkthrough's steps.
        """
        steps = won = ended = 0
        start = time.perf_counter()
        while True:
            if max(self.at) >= len(self.lines):
                raise RuntimeError("a game went on past the walkthrough's last line")
            commands = [self.lines[max(at, 0)] for at in self.at]
            _, _, terminated, truncated, infos = self.games.step(commands)
            for k, (over, cut) in enumerate(zip(terminated, truncated)):
                if over or cut:
                    ended += 1
                    won += bool(infos[k]["won"])
                    self.at[k] = -1
                else:
                    self.at[k] += 1
            steps += len(commands)
            elapsed = time.perf_counter() - start
            if elapsed >= seconds and ended:
                return steps, elapsed, won


def measure(actors, num_envs, threads, seconds, nodes=None):
    """Steps a second of `actors` actors stepping at once, the games they won, and where each
    ran (ready()'s answer); with `nodes`, actor i runs on nodes[i] (a node's ID), and nowhere
    else."""
    def place(i):
        if nodes is None:
            return Stepper.remote(num_envs, threads)
        return Stepper.options(scheduling_strategy=NodeAffinitySchedulingStrategy(nodes[i], soft=False)).remote(
            num_envs, threads)
    team = [place(i) for i in range(actors)]
    try:
        # Started and warmed up before the clock: a worker process takes a while to come up.
        places = ray.get([a.ready.remote() for a in team])
        start = time.perf_counter()
        results = ray.get([a.run.remote(seconds) for a in team])
        wall = time.perf_counter() - start
    finally:
        for a in team:
            ray.kill(a)
    steps = sum(r[0] for r in results)
    return steps / wall, sum(r[2] for r in results), places


def cluster_nodes():
    """The live nodes that have a CPU, as (ID, IP address): the driver's first, then by address."""
    here = ray.get_runtime_context().get_node_id()
    nodes = [(n["NodeID"], n["NodeManagerAddress"]) for n in ray.nodes()
             if n["Alive"] and n["Resources"].get("CPU", 0) >= 1]
    return sorted(nodes, key=lambda node: (node[0] != here, tuple(int(p) for p in node[1].split(".") if p.isdigit())))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--actors", type=int, nargs="+", default=[1, 2, 4],
                        help="actor counts to measure, in turn, placed by Ray")
    parser.add_argument("--hosts", type=int, nargs="+", default=None,
                        help="node counts to measure, in turn, with --actors-per-host actors pinned on each node")
    parser.add_argument("--actors-per-host", type=int, default=1, help="actors on each node, with --hosts")
    parser.add_argument("--num-envs", type=int, default=256, help="games in each actor's VectorGame")
    parser.add_argument("--threads", type=int, default=1, help="threads each VectorGame steps on")
    parser.add_argument("--seconds", type=float, default=3.0, help="how long each measurement steps")
    parser.add_argument("--address", default=os.environ.get("RAY_ADDRESS"),
                        help="a running cluster to join (default: RAY_ADDRESS; none: a local cluster)")
    parser.add_argument("--num-cpus", type=int, default=None,
                        help="CPUs of the local cluster (default: the machine's; not with --address)")
    parser.add_argument("--ship-package", action="store_true",
                        help="send the quobb package imported here to every node with the job (Ray's runtime_env), "
                             "for nodes that do not have it installed")
    args = parser.parse_args()

    # The package's folder, zipped and sent through the cluster's store to each node that runs
    # an actor, and put first on that worker's path.
    runtime_env = {"py_modules": [quobb]} if args.ship_package else None
    if args.address:
        ray.init(address=args.address, log_to_driver=False, runtime_env=runtime_env)
    else:
        ray.init(num_cpus=args.num_cpus, include_dashboard=False, log_to_driver=False, runtime_env=runtime_env)
    try:
        cpus = int(ray.cluster_resources().get("CPU", 0))
        if args.hosts:
            return measure_hosts(args)
        print(f"| actors | games each | steps/s (cluster of {cpus} CPUs) |")
        print("|-------:|-----------:|------------:|")
        for actors in args.actors:
            if actors > cpus:
                print(f"ray_vector: {actors} actors need {actors} CPUs; the cluster has {cpus}", file=sys.stderr)
                return 1
            rate, won, _ = measure(actors, args.num_envs, args.threads, args.seconds)
            if won == 0:
                print(f"ray_vector: {actors} actors won no game", file=sys.stderr)
                return 1
            print(f"| {actors} | {args.num_envs} | {rate:,.0f} |", flush=True)
    finally:
        ray.shutdown()
    return 0


def measure_hosts(args):
    """--hosts: for each count, actors pinned on that many nodes; then where each actor ran."""
    # Nodes started a moment ago may still be joining.
    deadline = time.monotonic() + 60
    nodes = cluster_nodes()
    while len(nodes) < max(args.hosts) and time.monotonic() < deadline:
        time.sleep(0.5)
        nodes = cluster_nodes()
    if max(args.hosts) > len(nodes):
        print(f"ray_vector: {max(args.hosts)} hosts asked for; the cluster has {len(nodes)} nodes with a CPU",
              file=sys.stderr)
        return 1
    print(f"| hosts | actors | games each | steps/s (cluster of {len(nodes)} nodes) |")
    print("|------:|-------:|-----------:|------------:|")
    ran = {}
    for hosts in args.hosts:
        chosen = [node_id for node_id, _ in nodes[:hosts] for _ in range(args.actors_per_host)]
        rate, won, places = measure(len(chosen), args.num_envs, args.threads, args.seconds, chosen)
        if won == 0:
            print(f"ray_vector: the actors on {hosts} hosts won no game", file=sys.stderr)
            return 1
        print(f"| {hosts} | {len(chosen)} | {args.num_envs} | {rate:,.0f} |", flush=True)
        for ip, folder in places:
            ran.setdefault((ip, folder), 0)
            ran[(ip, folder)] += 1
    print()
    print("| host | actors | quobb imported from |")
    print("|------|-------:|---------------------|")
    for (ip, folder), count in sorted(ran.items()):
        print(f"| {ip} | {count} | {folder} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
