"""The Gymnasium environment as an agent's library finds it: registered by name, checked by
Gymnasium's own checker, truncated by its TimeLimit, vectorised by make_vec."""

import warnings

import gymnasium
import numpy as np
import pytest
from gymnasium.utils.env_checker import check_env
from gymnasium.vector import AutoresetMode

import quobb
import quobb.env

ENV = "quobb/Quobb-v0"


def test_the_environment_is_registered_by_importing_the_package():
    spec = gymnasium.spec(ENV)
    assert (spec.entry_point, spec.vector_entry_point) == ("quobb.env:QuobbEnv", "quobb.env:QuobbVectorEnv")
    assert spec.max_episode_steps == quobb.env.DEFAULT_MAX_EPISODE_STEPS


def test_gymnasiums_checker_passes():
    env = gymnasium.make(ENV, render_mode="ansi")
    check_env(env.unwrapped, skip_render_check=False)


@pytest.mark.parametrize("skip_title", [True, False])
def test_the_walkthrough_wins_through_make(skip_title):
    env = gymnasium.make(ENV, skip_title=skip_title)
    obs, info = env.reset(seed=7)
    assert env.observation_space.contains(obs)
    total = 0.0
    for line in quobb.walkthrough():
        assert env.action_space.contains(line)
        obs, reward, terminated, truncated, info = env.step(line)
        assert env.observation_space.contains(obs)
        total += reward
    assert (total, terminated, truncated, info["won"], info["score"]) == (100.0, True, False, True, 100)


def test_reset_options_choose_the_title_and_bad_ones_raise():
    env = gymnasium.make(ENV)
    assert "BY WIMB STROLK" in env.reset(options={"skip_title": False})[0]
    assert "BY WIMB STROLK" not in env.reset(options={"skip_title": True})[0]
    assert "BY WIMB STROLK" not in env.reset()[0]
    for options, error in [({"skip_title": 1}, TypeError), ({"speed": 2}, ValueError), ("fast", TypeError)]:
        with pytest.raises(error):
            env.reset(options=options)


def test_max_episode_steps_truncates():
    env = gymnasium.make(ENV, max_episode_steps=3)
    env.reset()
    flags = [env.step("N")[2:4] for _ in range(3)]
    assert flags == [(False, False), (False, False), (False, True)]


def test_render_ansi_gives_the_25_rows():
    env = gymnasium.make(ENV, render_mode="ansi")
    env.reset()
    env.step("TAKE GLASS")
    rows = env.render().split("\n")
    assert len(rows) == 25
    assert "TAKEN." in rows
    plain = gymnasium.make(ENV)
    plain.reset()
    assert plain.render() is None
    with pytest.raises(ValueError), warnings.catch_warnings():
        warnings.simplefilter("ignore")  # Gymnasium's own warning of the same mode
        gymnasium.make(ENV, render_mode="human")


def test_a_bad_action_raises_bad_input():
    env = gymnasium.make(ENV)
    env.reset()
    with pytest.raises(quobb.BadInput):
        env.step("N\n")


def test_spaces_are_text_over_what_the_game_takes():
    env = gymnasium.make(ENV)
    assert isinstance(env.action_space, gymnasium.spaces.Text)
    assert isinstance(env.observation_space, gymnasium.spaces.Text)
    assert all(env.action_space.contains(line) for line in quobb.candidate_actions())
    env.action_space.seed(1)
    env.reset()
    for _ in range(50):
        env.step(env.action_space.sample())


class TestVector:
    def test_make_vec_gives_the_batched_environment(self):
        envs = gymnasium.make_vec(ENV, num_envs=4)
        assert isinstance(envs.unwrapped, quobb.env.QuobbVectorEnv)
        assert envs.metadata["autoreset_mode"] == AutoresetMode.NEXT_STEP
        obs, infos = envs.reset(seed=3)
        assert len(obs) == 4 and envs.observation_space.contains(obs)
        assert list(infos["room"]) == ["YOUR ROOM."] * 4 and infos["_room"].all()
        envs.close()

    def test_the_walkthrough_wins_in_every_game_and_the_next_step_resets(self):
        envs = gymnasium.make_vec(ENV, num_envs=3)
        envs.reset()
        total = np.zeros(3)
        for line in quobb.walkthrough():
            obs, rewards, terminated, truncated, infos = envs.step([line] * 3)
            total += rewards
        assert total.tolist() == [100.0] * 3 and terminated.all() and not truncated.any()
        assert infos["won"].all() and list(infos["exit_status"]) == [0, 0, 0]
        obs, rewards, terminated, truncated, infos = envs.step(["TAKE GLASS"] * 3)
        assert rewards.tolist() == [0.0] * 3 and not terminated.any() and not truncated.any()
        assert list(infos["moves"]) == [0, 0, 0] and infos["items_here"][0] == ("SHUTTLE", "GLASS")

    def test_make_vec_truncates_at_its_step_cap(self):
        envs = gymnasium.make_vec(ENV, num_envs=2, max_episode_steps=2)
        envs.reset()
        assert [envs.step(["N", "L"])[3].tolist() for _ in range(3)] == [[False, False], [True, True], [False, False]]

    def test_a_wrong_count_of_actions_raises(self):
        envs = gymnasium.make_vec(ENV, num_envs=2)
        envs.reset()
        with pytest.raises(quobb.BadInput):
            envs.step(["N"])
