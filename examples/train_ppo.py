"""A standard learner that wins: sb3-contrib's MaskablePPO on quobb/QuobbDiscrete-v0, with the
progress reward, until nine games in ten of the last hundred are won.

    python3 -m venv build/venv-train
    build/venv-train/bin/pip install '.[train]'          # quobb, Gymnasium, torch, sb3-contrib
    build/venv-train/bin/python examples/train_ppo.py --curve docs/train_ppo_curve.png

It reports the environment steps and the wall time to the first won game and to 90 % wins
(over the last --window games played in training, the policy sampling as it learns), then
how many of --eval-games the trained policy wins, sampling its actions and taking its most
likely one, and draws the curve of the win rate and the score against the steps into --curve (matplotlib,
if installed). Each game is cut off at --max-episode-steps lines.
"""

import argparse
import collections
import csv
import os
import platform
import sys
import time

import gymnasium
import numpy as np

import quobb  # noqa: F401  (registers the environments)


def parse():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--timesteps", type=int, default=1_000_000, help="the most environment steps to train for")
    parser.add_argument("--n-envs", type=int, default=8)
    parser.add_argument("--seed", type=int, default=0)
    parser.add_argument("--max-episode-steps", type=int, default=100)
    parser.add_argument("--window", type=int, default=100, help="games the win rate is taken over")
    parser.add_argument("--target", type=float, default=0.9, help="the win rate at which training stops")
    parser.add_argument("--threads", type=int, default=1, help="torch's threads")
    parser.add_argument("--reward", default="progress", choices=["progress", "score"],
                        help="the environment's reward: the progress reward, or the score alone")
    parser.add_argument("--eval-games", type=int, default=100,
                        help="games the trained policy then plays, its most likely action each line")
    parser.add_argument("--curve", help="a PNG of the learning curve")
    parser.add_argument("--log", help="a CSV of every game played: steps, seconds, score, won")
    return parser.parse_args()


def main():
    args = parse()
    import torch
    from sb3_contrib import MaskablePPO
    from stable_baselines3.common.callbacks import BaseCallback
    from stable_baselines3.common.env_util import make_vec_env

    torch.set_num_threads(args.threads)
    env = make_vec_env(
        lambda: gymnasium.make("quobb/QuobbDiscrete-v0", reward=args.reward,
                               max_episode_steps=args.max_episode_steps),
        n_envs=args.n_envs, seed=args.seed)

    class Watch(BaseCallback):
        """Every game's end: its score and whether it was won; stops at the target rate."""

        def __init__(self):
            super().__init__()
            self.start = time.perf_counter()
            self.games = []  # (steps, seconds, score, won)
            self.recent = collections.deque(maxlen=args.window)
            self.first_win = None
            self.reached = None

        def _on_step(self):
            for done, info in zip(self.locals["dones"], self.locals["infos"]):
                if not done:
                    continue
                seconds = time.perf_counter() - self.start
                won = bool(info["won"])
                self.games.append((self.num_timesteps, seconds, info["score"], won))
                self.recent.append(won)
                if won and self.first_win is None:
                    self.first_win = (self.num_timesteps, seconds, len(self.games))
                    print(f"first win: game {len(self.games)}, {self.num_timesteps:,} steps, {seconds:.1f} s",
                          flush=True)
                if len(self.recent) == args.window and sum(self.recent) >= args.target * args.window:
                    self.reached = (self.num_timesteps, seconds, len(self.games))
                    print(f"{args.target:.0%} of the last {args.window} games won: game {len(self.games)}, "
                          f"{self.num_timesteps:,} steps, {seconds:.1f} s", flush=True)
                    return False
            if self.num_timesteps % 20_000 < args.n_envs:
                rate = sum(self.recent) / max(1, len(self.recent))
                print(f"{self.num_timesteps:>9,} steps {time.perf_counter() - self.start:7.1f} s  "
                      f"games {len(self.games):>6,}  recent win rate {rate:.2f}", flush=True)
            return True

    watch = Watch()
    model = MaskablePPO("MlpPolicy", env, seed=args.seed, n_steps=256, batch_size=256, n_epochs=4,
                        learning_rate=3e-4, gamma=0.99, ent_coef=0.01, verbose=0)
    model.learn(total_timesteps=args.timesteps, callback=watch)
    elapsed = time.perf_counter() - watch.start

    print(f"\nmachine: {cpu_name()}, {os.cpu_count()} cores, torch "
          f"{torch.__version__} on {args.threads} thread(s), {args.n_envs} envs")
    print(f"trained {watch.num_timesteps:,} steps in {elapsed:.1f} s, {len(watch.games):,} games")
    for name, mark in (("first win", watch.first_win), (f"{args.target:.0%} wins", watch.reached)):
        print(f"{name}: " + (f"{mark[0]:,} steps, {mark[1]:.1f} s, game {mark[2]:,}" if mark else "not reached"))

    if args.eval_games:
        for deterministic, how in ((False, "sampling its actions"), (True, "its most likely action each line")):
            won, steps = evaluate(model, args, deterministic)
            print(f"the trained policy, {how}: {won} of {args.eval_games} games won, "
                  f"{steps / args.eval_games:.1f} lines a game")
    if args.log:
        with open(args.log, "w", newline="") as out:
            writer = csv.writer(out)
            writer.writerow(["steps", "seconds", "score", "won"])
            writer.writerows(watch.games)
    if args.curve and watch.games:
        draw(watch.games, args, watch.first_win, watch.reached)
    return 0 if watch.reached else 1


def evaluate(model, args, deterministic):
    """The trained policy's games, each line a valid action it samples, or its most likely one
    (the game is deterministic, so those games are all one): (games won, lines)."""
    env = gymnasium.make("quobb/QuobbDiscrete-v0", max_episode_steps=args.max_episode_steps)
    won = steps = 0
    for game in range(args.eval_games):
        observation, _ = env.reset(seed=args.seed + game)
        while True:
            action, _ = model.predict(observation, deterministic=deterministic,
                                      action_masks=env.unwrapped.action_masks())
            observation, _, terminated, truncated, info = env.step(int(action))
            steps += 1
            if terminated or truncated:
                won += bool(info["won"])
                break
    return won, steps


def cpu_name():
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or platform.machine()


def draw(games, args, first_win, reached):
    try:
        import matplotlib
    except ImportError:
        print("no matplotlib: no curve drawn", file=sys.stderr)
        return
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    steps = np.array([g[0] for g in games])
    won = np.array([g[3] for g in games], dtype=float)
    score = np.array([g[2] for g in games], dtype=float)
    def last(values):
        sums = np.concatenate([[0.0], np.cumsum(values)])
        ends = np.arange(1, len(values) + 1)
        starts = np.maximum(0, ends - args.window)
        return (sums[ends] - sums[starts]) / (ends - starts)

    rate, mean_score = last(won), last(score)
    fig, left = plt.subplots(figsize=(8, 4.5), dpi=100)
    left.plot(steps, rate * 100, color="tab:blue", label=f"games won, last {args.window} (%)")
    left.plot(steps, mean_score, color="tab:orange", label=f"mean score, last {args.window}")
    for mark, label in ((first_win, "first win"), (reached, f"{args.target:.0%} won")):
        if mark:
            left.axvline(mark[0], color="grey", linestyle=":")
            left.annotate(f"{label}\n{mark[0]:,} steps, {mark[1]:.0f} s", (mark[0], 50), fontsize=8,
                          xytext=(-4, 0), textcoords="offset points", ha="right")
    left.set_xlabel("environment steps")
    left.set_ylim(0, 105)
    left.set_title(f"MaskablePPO on quobb/QuobbDiscrete-v0, {args.reward} reward")
    left.legend(loc="upper left")
    fig.tight_layout()
    fig.savefig(args.curve)
    print(f"curve: {args.curve}")


if __name__ == "__main__":
    sys.exit(main())
