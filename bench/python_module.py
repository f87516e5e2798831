"""The Python module's speed and memory: steps a second on one core, a whole winning game,
the title watched in 50 ms frames, get/set state, VectorGame's steps a second on 1, 2 and 4 threads against one Game's,
the Gymnasium vector environment's against its VectorGame's (with Gymnasium installed), and the
peak memory over a million steps.

    PYTHONPATH=build/python python3 bench/python_module.py
"""

import os
import resource
import sys
import threading
import time

import quobb

HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "..", "tests", "golden", "winning_game.keys"), encoding="ascii") as f:
    WINNING = [line.rstrip("\n") for line in f]


def best_of(runs, fn):
    return min(fn() for _ in range(runs))


def steps_per_second(count=200_000):
    game = quobb.Game(skip_title=True)
    step = game.step
    start = time.perf_counter()
    for i in range(count):
        step("N" if i % 2 == 0 else "S")
    return count / (time.perf_counter() - start)


def winning_game_seconds(skip_title, count=2000):
    game = quobb.Game(skip_title=skip_title)
    start = time.perf_counter()
    for _ in range(count):
        game.reset()
        for line in WINNING:
            game.step(line)
    return (time.perf_counter() - start) / count


def title_watched_seconds(count=2000):
    """The title watched to its prompt in frames of 50 ms, the screen read at each: (seconds
    a title, frames a title)."""
    game = quobb.Game(skip_title=False, until_prompt=False)
    frames = 0
    start = time.perf_counter()
    for _ in range(count):
        game.reset()
        while not game.at_prompt:
            game.wait(50)
            game.screen()
            frames += 1
    return (time.perf_counter() - start) / count, frames // count


def state_seconds(count=100_000):
    game = quobb.Game(skip_title=True)
    game.step("TAKE GLASS")
    start = time.perf_counter()
    for _ in range(count):
        state = game.get_state()
    get = (time.perf_counter() - start) / count
    start = time.perf_counter()
    for _ in range(count):
        game.set_state(state)
    return get, (time.perf_counter() - start) / count


def threads_scaling(threads, count=200):
    def search():
        game = quobb.Game(skip_title=True)
        for _ in range(count):
            game.valid_actions()
    workers = [threading.Thread(target=search) for _ in range(threads)]
    start = time.perf_counter()
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    return threads * count / (time.perf_counter() - start)


def vector_steps_per_second(threads, games=256, count=400, read_infos=False):
    """Games stepped a second by one VectorGame, its lines made once (as an agent's policy
    would hand them over), walking between the first two rooms; with read_infos, every
    game's info dict is read at every step too."""
    vector = quobb.VectorGame(games, threads=threads)
    batches = [["N"] * games, ["S"] * games]
    step = vector.step
    start = time.perf_counter()
    for i in range(count):
        infos = step(batches[i % 2])[4]
        if read_infos:
            infos.tolist()
    return games * count / (time.perf_counter() - start)


def vector_env_against_vector_game(threads=4, games=256, count=400, runs=5):
    """Games stepped a second through gymnasium.make_vec's QuobbVectorEnv, its observations,
    arrays and infos (a dict of arrays) made at every step, and through a bare VectorGame,
    taken in turn (so that both see the same load): (env's, VectorGame's), each the best of
    `runs`."""
    import gymnasium
    envs = gymnasium.make_vec("quobb/Quobb-v0", num_envs=games, threads=threads)
    envs.reset()
    vector = quobb.VectorGame(games, threads=threads)
    batches = [["N"] * games, ["S"] * games]

    def rate(step):
        start = time.perf_counter()
        for i in range(count):
            step(batches[i % 2])
        return games * count / (time.perf_counter() - start)

    best_env = best_vector = 0.0
    for _ in range(runs):
        best_env = max(best_env, rate(envs.step))
        best_vector = max(best_vector, rate(vector.step))
    envs.close()
    return best_env, best_vector


def peak_kib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss


def memory_over_steps(count=1_000_000):
    game = quobb.Game(skip_title=True)
    for _ in range(10_000):
        game.step("N")
        game.step("S")
    before = peak_kib()
    for i in range(count // 2):
        game.step("N")
        game.step("S")
        if i % 1000 == 0:
            game.set_state(game.get_state())
    return before, peak_kib()


def main():
    cores = sorted(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else []
    if cores:
        os.sched_setaffinity(0, {cores[0]})
    print(f"steps a second (one core)          {best_of(3, steps_per_second):>12,.0f}")
    print(f"winning game, title skipped        {best_of(3, lambda: winning_game_seconds(True)) * 1e6:>12.1f} us")
    print(f"winning game, with the title       {best_of(3, lambda: winning_game_seconds(False, 200)) * 1e6:>12.1f} us")
    watched, frames = min(title_watched_seconds() for _ in range(3))
    print(f"the title watched, {frames} frames       {watched * 1e6:>12.1f} us")
    get, put = min(state_seconds() for _ in range(3))
    print(f"get_state                          {get * 1e6:>12.2f} us")
    print(f"set_state                          {put * 1e6:>12.2f} us")
    if cores:
        os.sched_setaffinity(0, set(cores))  # the threads get the machine's cores back
    single = best_of(3, steps_per_second)
    for threads in (1, 2, 4):
        vector = max(vector_steps_per_second(threads) for _ in range(3))
        read = max(vector_steps_per_second(threads, read_infos=True) for _ in range(3))
        print(f"VectorGame(256), {threads} threads         {vector:>12,.0f}  ({vector / single:.2f}x one Game's"
              f" {single:,.0f}; reading every info {read:,.0f}, {read / single:.2f}x)")
    one, four = threads_scaling(1), threads_scaling(4)
    print(f"valid_actions a second, 1 / 4 threads {one:>8,.0f} / {four:,.0f}")
    before, after = memory_over_steps()
    print(f"peak memory before / after 1 M steps {before:>8} / {after} KiB")
    # Last: Gymnasium and numpy, once imported, would count in the peak memory above.
    try:
        import gymnasium  # noqa: F401  (the environment is measured only where Gymnasium is)
    except ImportError:
        print("QuobbVectorEnv: Gymnasium is not installed")
    else:
        env, bare = vector_env_against_vector_game()
        print(f"QuobbVectorEnv(256), 4 threads     {env:>12,.0f}  (VectorGame's {bare:,.0f}: it takes"
              f" {bare / env:.2f}x as long)")
    sys.exit(0)


if __name__ == "__main__":
    main()
