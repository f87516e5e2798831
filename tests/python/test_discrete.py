"""The environment for standard learners (quobb/QuobbDiscrete-v0), the progress reward, the
masks and compact observations of Game and VectorGame, the privileged world facts and the rules."""

import random

import gymnasium
import numpy as np
import pytest
from gymnasium.utils.env_checker import check_env

import quobb
from quobb import discrete

PROGRESS_NAMES = [name for name, _ in quobb.progress_steps()]


def random_valid_walk(seed, steps):
    """Lines drawn from valid_actions() on a game of their own, stopping before a death."""
    rng = random.Random(seed)
    game = quobb.Game(skip_title=True)
    game.reset()
    lines = []
    for _ in range(steps):
        choices = game.valid_actions()
        rng.shuffle(choices)
        for line in choices:
            trial = game.copy()
            if not trial.step(line)[2]:
                game.step(line)
                lines.append(line)
                break
        else:
            break
    return lines


@pytest.mark.parametrize("reward", ["score", "progress"])
def test_the_discrete_env_passes_gymnasiums_checker(reward):
    env = gymnasium.make("quobb/QuobbDiscrete-v0", reward=reward)
    check_env(env.unwrapped)
    assert env.action_space.n == len(quobb.candidate_actions())
    assert env.observation_space.shape == (quobb.COMPACT_OBSERVATION_SIZE,)


def test_the_discrete_env_passes_stable_baselines3s_checker():
    sb3_checker = pytest.importorskip("stable_baselines3.common.env_checker", reason="SB3 is not installed")
    sb3_checker.check_env(discrete.QuobbDiscreteEnv(reward="progress"), warn=True)


@pytest.mark.parametrize("reward, total", [("score", 100), ("progress", 100 + len(PROGRESS_NAMES))])
def test_the_walkthrough_earns_the_score_and_one_progress_reward_a_row(reward, total):
    for env in (gymnasium.make("quobb/QuobbDiscrete-v0", reward=reward),
                gymnasium.make("quobb/Quobb-v0", reward=reward)):
        env.reset(seed=0)
        earned = 0.0
        for line in quobb.walkthrough():
            action = quobb.candidate_actions().index(line) if env.spec.id.endswith("Discrete-v0") else line
            _, step_reward, terminated, _, info = env.step(action)
            earned += step_reward
        assert terminated and info["won"], env.spec.id
        assert earned == total, env.spec.id
        assert list(info["progress"]) == PROGRESS_NAMES, "every row holds at a win, in the table's order"


def test_progress_undone_is_taken_back():
    env = discrete.QuobbDiscreteEnv(reward="progress")
    env.reset()
    actions = quobb.candidate_actions()
    assert env.step(actions.index("TAKE SHUTTLE"))[1] == discrete.PROGRESS_REWARD
    assert env.step(actions.index("DROP SHUTTLE"))[1] == -discrete.PROGRESS_REWARD
    assert env.step(actions.index("TAKE SHUTTLE"))[1] == discrete.PROGRESS_REWARD


def test_a_bad_reward_or_action_is_refused():
    with pytest.raises(ValueError, match="reward is one of"):
        discrete.QuobbDiscreteEnv(reward="points")
    with pytest.raises(ValueError, match="reward is one of"):
        gymnasium.make("quobb/Quobb-v0", reward=None)
    env = discrete.QuobbDiscreteEnv()
    env.reset()
    for action in (-1, len(quobb.candidate_actions()), "N", 1.5):
        with pytest.raises(ValueError, match="an action is an index"):
            env.step(action)


@pytest.mark.parametrize("seed", [0, 1, 2])
def test_the_masks_are_the_valid_actions_and_the_observation_the_world(seed):
    env = discrete.QuobbDiscreteEnv()
    observation, info = env.reset()
    actions = quobb.candidate_actions()
    for line in [None] + random_valid_walk(seed, 60):
        if line is not None:
            observation, _, _, _, info = env.step(actions.index(line))
        mask = env.action_masks()
        assert mask.dtype == np.bool_ and mask.shape == (len(actions),)
        assert [a for a, valid in zip(actions, mask) if valid] == env.valid_actions()
        assert env.observation_space.contains(observation)
        carried = [name for name, bit in zip(ITEMS, observation[11:22]) if bit]
        here = [name for name, bit in zip(ITEMS, observation[22:33]) if bit]
        assert (tuple(carried), tuple(here)) == (info["inventory"], info["items_here"])
        assert observation[:11].sum() == 1
        assert observation[39] == info["score"] / 100


ITEMS = ["SEATBELT", "SWORD", "HOOK", "SHUTTLE", "GLASS", "AIRBAG", "TOWEL", "NUGGETS", "BAR OF GOLD", "PIPE",
         "DIAMOND"]


def test_the_batchs_masks_observations_and_valid_actions_are_each_games_own():
    walks = [random_valid_walk(seed, 40) for seed in range(6)] + [list(quobb.walkthrough())[:20]]
    length = max(map(len, walks))
    games = quobb.VectorGame(len(walks), threads=3)
    alone = [quobb.Game(skip_title=True) for _ in walks]
    games.reset()
    for game in alone:
        game.reset()
    for step in range(length + 1):
        masks = np.asarray(games.action_masks())
        observations = np.asarray(games.compact_observations())
        valid = games.valid_actions()
        assert masks.shape == (len(walks), len(quobb.candidate_actions()))
        for i, game in enumerate(alone):
            assert masks[i].tolist() == list(game.action_mask()), (i, step)
            assert observations[i].tolist() == list(game.compact_observation()), (i, step)
            assert valid[i] == game.valid_actions(), (i, step)
        if step == length:
            break
        lines = [walk[step] if step < len(walk) else "L" for walk in walks]
        games.step(lines)
        for game, line in zip(alone, lines):
            game.step(line)


@pytest.mark.parametrize("reward, total", [("score", 100), ("progress", 100 + len(PROGRESS_NAMES))])
def test_the_text_vector_env_earns_the_same_rewards(reward, total):
    envs = gymnasium.make_vec("quobb/Quobb-v0", num_envs=2, reward=reward)
    envs.reset(seed=0)
    earned = np.zeros(2)
    for line in quobb.walkthrough():
        _, rewards, terminated, _, infos = envs.step([line, line])
        earned += rewards
    assert terminated.all() and earned.tolist() == [total] * 2
    _, rewards, _, _, _ = envs.step(["N", "N"])
    assert rewards.tolist() == [0.0, 0.0], "the reset step earns nothing"


def test_the_discrete_vector_env_is_made_by_make_vec_and_wins():
    envs = gymnasium.make_vec("quobb/QuobbDiscrete-v0", num_envs=3, reward="progress")
    observations, infos = envs.reset(seed=0)
    assert observations.shape == (3, quobb.COMPACT_OBSERVATION_SIZE) and observations.dtype == np.float32
    actions = quobb.candidate_actions()
    earned = np.zeros(3)
    for line in quobb.walkthrough():
        masks = envs.action_masks()
        assert masks[:, actions.index(line)].all(), line
        observations, rewards, terminated, _, infos = envs.step(np.full(3, actions.index(line)))
        earned += rewards
    assert terminated.all() and infos["won"].all()
    assert earned.tolist() == [100.0 + len(PROGRESS_NAMES)] * 3
    assert envs.action_masks().all(), "a game awaiting its reset may take any action"
    observations, rewards, terminated, _, infos = envs.step(np.zeros(3, dtype=np.int64))
    assert rewards.tolist() == [0.0] * 3 and not terminated.any()
    assert (infos["moves"] == 0).all(), "reset on the step after the end"


def test_the_privileged_facts_are_the_houses_own():
    game = quobb.Game(skip_title=True)
    _, info = game.reset()
    facts = game.privileged_facts()
    assert facts["privileged"] is True
    rooms = {room["name"]: room for room in facts["rooms"]}
    assert len(rooms) == 11 and facts["room"] == info["room"]
    # Every exit upstairs, walked from a game standing in its room, leads where the facts say.
    start = game.get_state()
    paths = {info["room"]: []}
    frontier = [info["room"]]
    while frontier:
        room = frontier.pop()
        for direction, target in rooms[room]["exits"].items():
            if direction in rooms[room]["rides"]:
                continue
            game.set_state(start)
            for line in paths[room] + [direction]:
                _, _, _, _, moved = game.step(line)
            assert moved["room"] == target, (room, direction)
            if target not in paths:
                paths[target] = paths[room] + [direction]
                frontier.append(target)
        for direction in set("NSEWU") - set(rooms[room]["exits"]):
            game.set_state(start)
            for line in paths[room] + [direction]:
                _, _, _, _, stayed = game.step(line)
            assert stayed["room"] == room, (room, direction, "no exit")
    assert len(paths) == 9, "the nine rooms upstairs"
    assert rooms["THE TOP OF THE STAIRS"]["rides"] == {"D": "the ride down the stairs"}
    # The objects are where the info says, along the winning game.
    game.reset()
    for line in quobb.walkthrough()[:-1]:
        _, _, _, _, info = game.step(line)
        facts = game.privileged_facts()
        carried = tuple(o["name"] for o in facts["objects"] if o["location"] == "carried")
        here = tuple(o["name"] for o in facts["objects"] if o["location"] == info["room"])
        assert (carried, here) == (info["inventory"], info["items_here"]), line
    assert facts["flags"]["has_descended"] and not facts["flags"]["shuttle_gassed"]


def test_the_rules_and_the_progress_table_are_given():
    rules = quobb.how_to_play()
    assert rules.startswith("You are playing QUOBB VELDRAKE")
    for rule in ["Commands are upper case", "WIN at a score of 100", "progress"]:
        assert rule in rules
    assert PROGRESS_NAMES[0] == "shuttle_carried" and PROGRESS_NAMES[-1] == "deposited_diamond"
    assert all(description for _, description in quobb.progress_steps())
