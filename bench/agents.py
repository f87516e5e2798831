"""Baseline agents for quobb, and the table of how they fare: random lines from a fixed list
of verbs and nouns, random lines from valid_actions(), a best-first search that finds a win
from scratch, and the walkthrough. Every agent plays through the public Python API alone.

    python3 bench/agents.py              # the table (about a minute on one core)
    python3 bench/agents.py --quick      # the search must win within a bounded number of
                                         # expansions, and the others must run: for a test

Each random game i is seeded with SEED + i (SEED is 0 unless --seed says otherwise) and is
cut off after --steps command lines (default 400), counted as the game's steps; a game also
ends where the game does (a death, or a win). Steps/s counts the agent's own step() calls;
valid_actions() tries every candidate line on a copy of its own, which is not counted. A game's
progress is how many rows of the game's progress table (info["progress"]) held at some point of
it, even if a later line undid them: how far on the way to a win it came.
"""

import argparse
import heapq
import random
import sys
import time
import zlib

import quobb

DIRECTIONS = ["N", "S", "E", "W", "U", "D"]
# The nouns a player learns from the rooms' item lists ("THE SWORD IS HERE.").
NOUNS = ["SEATBELT", "SWORD", "HOOK", "SHUTTLE", "GLASS", "AIRBAG", "TOWEL", "NUGGETS",
         "BAR OF GOLD", "PIPE", "DIAMOND"]
VERBS = ["TAKE", "DROP", "EXAMINE", "WEAR", "REMOVE", "GAS", "DEPOSIT"]
# Every direction, the one-word commands, each verb with each noun and every "PUT x ON y":
# 196 lines, the win among what they can type.
WORD_LINES = (DIRECTIONS + ["L", "INV", "WIN"] + [f"{verb} {noun}" for verb in VERBS for noun in NOUNS]
              + [f"PUT {a} ON {b}" for a in NOUNS for b in NOUNS if a != b])


PROGRESS_ROWS = len(quobb.progress_steps())


class Reached:
    """The progress rows that have held at some point of one game."""

    def __init__(self, info):
        self.rows = set(info["progress"])

    def see(self, info):
        self.rows.update(info["progress"])


class Row:
    """One agent's games: their scores, progress and wins, the steps and the time they took."""

    def __init__(self, name):
        self.name = name
        self.scores = []
        self.progress = []
        self.wins = 0
        self.steps = 0
        self.seconds = 0.0

    def add(self, info, steps, reached):
        self.scores.append(info["score"])
        self.progress.append(len(reached.rows))
        self.wins += bool(info["won"])
        self.steps += steps

    def cells(self):
        games = len(self.scores)
        if games == 0:
            # An agent asked for no games has no figures.
            return [self.name, "0", "-", "-", "-", "-", "-", f"{self.seconds:.2f} s"]
        rate = f"{self.steps / self.seconds:,.0f}" if self.seconds > 0 else "-"
        return [self.name, f"{games:,}", f"{sum(self.scores) / games:g}", f"{max(self.scores):g}",
                f"{sum(self.progress) / games:.1f} / {max(self.progress)}", f"{100 * self.wins / games:g} %", rate,
                f"{self.seconds:.2f} s"]


HEADER = ["agent", "games", "mean score", "max score", f"progress (mean / max of {PROGRESS_ROWS})", "win rate",
          "steps/s", "wall time"]


def timed(row, play):
    start = time.perf_counter()
    play(row)
    row.seconds = time.perf_counter() - start
    return row


def random_agent(name, games, cap, seed, choose):
    """`games` games, each line picked by choose(rng, game) until the game ends or `cap` lines."""
    def play(row):
        game = quobb.Game(skip_title=True)
        for i in range(games):
            rng = random.Random(seed + i)
            _, info = game.reset()
            reached = Reached(info)
            steps = 0
            while steps < cap:
                _, _, terminated, _, info = game.step(choose(rng, game))
                reached.see(info)
                steps += 1
                if terminated:
                    break
            row.add(info, steps, reached)
    return timed(Row(name), play)


def random_words(games, cap, seed):
    return random_agent("random over a fixed verb-and-noun list", games, cap, seed,
                        lambda rng, game: rng.choice(WORD_LINES))


def random_valid(games, cap, seed):
    return random_agent("random over valid_actions()", games, cap, seed,
                        lambda rng, game: rng.choice(game.valid_actions()))


def by_score_then_items(info, depth):
    return (-info["score"], -len(info["inventory"]), depth)


def by_progress(info, depth):
    return (-len(info["progress"]), -info["score"], -len(info["inventory"]), depth)


def search_for_win(max_expansions=None, priority=by_score_then_items):
    """A best-first search over the game's states from its start, pruned to valid_actions().

    States are told apart by state_hash(), so each world is expanded once whatever way led
    to it; a death is not expanded. The search prefers the states with the higher score,
    then those with more items carried, then the shallower: an adventure pays for gathering
    things, and dropping them is rarely the way on, so the states with an item left behind
    wait until the ones with everything carried have been tried. Plain breadth-first
    drowns in those: eleven items, each carried or lying in any of eleven rooms.

    `priority` orders the frontier from a state's info and depth: by default the score, then
    the items carried, then the depth; by_progress puts the rows of info["progress"] first,
    the steps on the way to a win that the game itself checks.

    Returns (lines of a won game or None, expansions, steps)."""
    game = quobb.Game(skip_title=True)
    _, info = game.reset()
    seen = {game.state_hash()}
    # (priority, order found, packed state, lines so far). A saved state holds the screen
    # too; packed it is a few hundred bytes.
    frontier = [(priority(info, 0), 0, zlib.compress(game.get_state(), 1), ())]
    found = expansions = steps = 0
    while frontier and (max_expansions is None or expansions < max_expansions):
        _, _, packed, lines = heapq.heappop(frontier)
        here = zlib.decompress(packed)
        game.set_state(here)
        expansions += 1
        for line in game.valid_actions():
            game.set_state(here)
            _, _, terminated, _, info = game.step(line)
            steps += 1
            if info["won"]:
                return lines + (line,), expansions, steps
            if terminated:
                continue
            key = game.state_hash()
            if key in seen:
                continue
            seen.add(key)
            found += 1
            heapq.heappush(frontier, (priority(info, len(lines) + 1), found, zlib.compress(game.get_state(), 1),
                                      lines + (line,)))
    return None, expansions, steps


def search(max_expansions=None, priority=by_score_then_items, name="best-first search over state_hash()"):
    def play(row):
        lines, row.expansions, steps = search_for_win(max_expansions, priority)
        row.lines = lines
        # The line found, played again on a fresh game: its score is the row's.
        game = quobb.Game(skip_title=True)
        _, info = game.reset()
        reached = Reached(info)
        for line in lines or ():
            _, _, _, _, info = game.step(line)
            reached.see(info)
        row.add(info, steps + len(lines or ()), reached)
    return timed(Row(name), play)


def search_by_progress(max_expansions=None):
    return search(max_expansions, by_progress, "best-first search on info[\"progress\"]")


def walkthrough_lines():
    return list(quobb.walkthrough())


def walkthrough(games):
    def play(row):
        lines = walkthrough_lines()
        game = quobb.Game(skip_title=True)
        for _ in range(games):
            _, info = game.reset()
            reached = Reached(info)
            for line in lines:
                _, _, _, _, info = game.step(line)
                reached.see(info)
            row.add(info, len(lines), reached)
    return timed(Row("the walkthrough"), play)


def markdown(rows):
    table = [HEADER] + [row.cells() for row in rows]
    widths = [max(len(r[c]) for r in table) for c in range(len(HEADER))]
    def line(cells):
        return "| " + " | ".join(cell.ljust(w) if c == 0 else cell.rjust(w)
                                 for c, (cell, w) in enumerate(zip(cells, widths))) + " |"
    rule = "|" + "|".join("-" * (w + 1) + (":" if c else "-") for c, w in enumerate(widths)) + "|"
    return "\n".join([line(HEADER), rule] + [line(cells) for cells in table[1:]])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--quick", action="store_true",
                        help="a bounded search that must win, and a few games of each other agent")
    parser.add_argument("--seed", type=int, default=0, help="random game i is seeded with SEED + i")
    parser.add_argument("--steps", type=int, default=400, help="the step cap of a random game")
    parser.add_argument("--word-games", type=int, default=10_000)
    parser.add_argument("--valid-games", type=int, default=1_000)
    parser.add_argument("--walkthrough-games", type=int, default=1_000)
    args = parser.parse_args()

    if args.quick:
        # The search wins after about 12,000 expansions; twice that is its bound here.
        rows = [random_words(20, args.steps, args.seed), random_valid(5, args.steps, args.seed),
                search(max_expansions=25_000), search_by_progress(max_expansions=1_000), walkthrough(5)]
    else:
        rows = [random_words(args.word_games, args.steps, args.seed),
                random_valid(args.valid_games, args.steps, args.seed),
                search(), search_by_progress(), walkthrough(args.walkthrough_games)]
    print(markdown(rows))
    for found in rows[2:4]:
        print(f"\n{found.name}: {found.expansions:,} states expanded; "
              + (f"a win in {len(found.lines)} lines: {', '.join(found.lines)}" if found.lines else "no win"))
    if any(found.wins != 1 for found in rows[2:4]) or rows[4].wins != len(rows[4].scores):
        print("agents: the search or the walkthrough did not win", file=sys.stderr)
        return 1
    # A won game has been through every step of the progress table.
    if any(reached != PROGRESS_ROWS for row in rows[2:5] for reached in row.progress):
        print(f"agents: a won game reached fewer than {PROGRESS_ROWS} progress rows", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
