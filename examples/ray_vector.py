"""quobb beyond one machine: Ray actors, each stepping a quobb.VectorGame of its own, all at
once, and the steps a second they make together.

Every game of every actor plays the walkthrough over and over (a game that ends is reset on
its next step, as VectorGame does). On one machine, with a local cluster of its own:

    python examples/ray_vector.py --actors 1 2 4

On a real cluster, with quobb installed (pip install .) on every node:

    ray start --head                                  # on the head node
    ray start --address=HEAD:6379                     # on each other node
    RAY_ADDRESS=HEAD:6379 python examples/ray_vector.py --actors 1 2 4 8

With RAY_ADDRESS set (or --address) the example joins that cluster; otherwise it starts a
local one of --num-cpus CPUs and shuts it down at the end. Each actor asks for one CPU and
steps its games on --threads threads.
"""

import argparse
import os
import sys
import time

import ray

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
        """Once the games have been stepped a little: their first steps allocate."""
        self.run(0.2)
        return True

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


def measure(actors, num_envs, threads, seconds):
    """Steps a second of `actors` actors stepping at once, and the games they won."""
    team = [Stepper.remote(num_envs, threads) for _ in range(actors)]
    try:
        # Started and warmed up before the clock: a worker process takes a while to come up.
        ray.get([a.ready.remote() for a in team])
        start = time.perf_counter()
        results = ray.get([a.run.remote(seconds) for a in team])
        wall = time.perf_counter() - start
    finally:
        for a in team:
            ray.kill(a)
    steps = sum(r[0] for r in results)
    return steps / wall, sum(r[2] for r in results)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--actors", type=int, nargs="+", default=[1, 2, 4], help="actor counts to measure, in turn")
    parser.add_argument("--num-envs", type=int, default=256, help="games in each actor's VectorGame")
    parser.add_argument("--threads", type=int, default=1, help="threads each VectorGame steps on")
    parser.add_argument("--seconds", type=float, default=3.0, help="how long each measurement steps")
    parser.add_argument("--address", default=os.environ.get("RAY_ADDRESS"),
                        help="a running cluster to join (default: RAY_ADDRESS; none: a local cluster)")
    parser.add_argument("--num-cpus", type=int, default=None,
                        help="CPUs of the local cluster (default: the machine's; not with --address)")
    args = parser.parse_args()

    if args.address:
        ray.init(address=args.address, log_to_driver=False)
    else:
        ray.init(num_cpus=args.num_cpus, include_dashboard=False, log_to_driver=False)
    try:
        cpus = int(ray.cluster_resources().get("CPU", 0))
        print(f"| actors | games each | steps/s (cluster of {cpus} CPUs) |")
        print("|-------:|-----------:|------------:|")
        for actors in args.actors:
            if actors > cpus:
                print(f"ray_vector: {actors} actors need {actors} CPUs; the cluster has {cpus}", file=sys.stderr)
                return 1
            rate, won = measure(actors, args.num_envs, args.threads, args.seconds)
            if won == 0:
                print(f"ray_vector: {actors} actors won no game", file=sys.stderr)
                return 1
            print(f"| {actors} | {args.num_envs} | {rate:,.0f} |", flush=True)
    finally:
        ray.shutdown()
    return 0


if __name__ == "__main__":
    sys.exit(main())
