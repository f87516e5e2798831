"""The Gymnasium environment as an agent's library finds it: registered by name, checked by
Gymnasium's own checker, truncated by its TimeLimit, vectorised by make_vec."""

import subprocess
import sys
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


# Each way a program may first import the package and Gymnasium, in a process of its own: the
# import hook that registers the environment runs inside Gymnasium's import, which quobb.env
# itself may be making.
@pytest.mark.parametrize("imports", [
    "import quobb.env",
    "from quobb.env import QuobbEnv",
    "from quobb import env",
    "import quobb",
    "import gymnasium; import quobb",
    "import gymnasium; import quobb.env",
    "import gymnasium.spaces; from quobb.env import QuobbVectorEnv",
    "import quobb.discrete",
    "from quobb.discrete import QuobbDiscreteEnv",
    "import gymnasium; import quobb.discrete",
])
def test_every_order_of_imports_registers_the_environment(imports):
    # Both environments, whichever module was imported first.
    program = (f"{imports}\nimport gymnasium\n"
               f"for env_id in ({ENV!r}, 'quobb/QuobbDiscrete-v0'):\n"
               f"    print(gymnasium.make(env_id).reset()[1]['room'])")
    done = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True, timeout=120)
    assert (done.returncode, done.stdout, done.stderr) == (0, "YOUR ROOM.\n" * 2, "")


def test_the_title_is_skipped_everywhere_unless_asked_for():
    # One default for every way a program plays; skip_title=False shows the title in each.
    makers = {
        "Game": lambda **kw: quobb.Game(**kw).reset()[0],
        "VectorGame": lambda **kw: quobb.VectorGame(1, **kw).reset()[0][0],
        "make": lambda **kw: gymnasium.make(ENV, **kw).reset()[0],
        "make_vec": lambda **kw: gymnasium.make_vec(ENV, num_envs=1, **kw).reset()[0][0],
    }
    first_room = quobb.Game(skip_title=True).reset()[0]
    assert {name: make() for name, make in makers.items()} == dict.fromkeys(makers, first_room)
    for name, make in makers.items():
        assert "BY WIMB STROLK" in make(skip_title=False), name


def test_valid_actions_are_reached_through_gymnasiums_wrappers():
    # gymnasium.make's own wrappers (TimeLimit, OrderEnforcing, PassiveEnvChecker) and one of
    # the program's own on top; then each game of the vector environments that wrap QuobbEnv.
    references = [quobb.Game(), quobb.Game()]
    for reference, line in zip(references, ["TAKE GLASS", "N"]):
        reference.step(line)
    expected, upstairs = (reference.valid_actions() for reference in references)
    env = gymnasium.wrappers.RecordEpisodeStatistics(gymnasium.make(ENV))
    env.reset()
    env.step("TAKE GLASS")
    assert env.get_wrapper_attr("valid_actions")() == expected
    assert env.get_wrapper_attr("candidate_actions")() == quobb.candidate_actions()
    for mode in ("sync", "async"):
        envs = gymnasium.make_vec(ENV, num_envs=2, vectorization_mode=mode)
        try:
            envs.reset()
            envs.step(["TAKE GLASS", "N"])
            assert list(envs.call("valid_actions")) == [expected, upstairs], mode
        finally:
            envs.close()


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

    def test_infos_are_arrays_of_every_info_key_game_by_game(self):
        # Games that part ways: each info array holds its own game's values, as one Game gives.
        scripts = [["TAKE GLASS", "N", "N"], ["N", "S", "TAKE SHUTTLE"], ["L", "TAKE GLASS", "DROP GLASS"]]
        envs = gymnasium.make_vec(ENV, num_envs=len(scripts))
        twins = [quobb.Game() for _ in scripts]
        results = [(envs.reset()[1], [twin.reset()[1] for twin in twins])]
        for lines in zip(*scripts):
            obs, rewards, terminated, truncated, infos = envs.step(lines)
            played = [twin.step(line) for twin, line in zip(twins, lines)]
            assert obs == tuple(p[0] for p in played)
            assert (rewards.dtype, terminated.dtype, truncated.dtype) == (np.float64, np.bool_, np.bool_)
            assert rewards.tolist() == [float(p[1]) for p in played]
            results.append((infos, [p[4] for p in played]))
        dtypes = {int: np.int64, bool: np.bool_, str: object, tuple: object}
        for infos, expected in results:
            assert set(infos) == {k for key in expected[0] for k in (key, "_" + key)}
            for key, value in expected[0].items():
                assert infos[key].shape == (len(scripts),) and infos[key].dtype == dtypes[type(value)], key
                assert infos[key].tolist() == [info[key] for info in expected], key
                assert infos["_" + key].dtype == np.bool_ and infos["_" + key].all(), key
        envs.close()

    # Gymnasium's AsyncVectorEnv carries observations in shared memory by default: the answers
    # come through it whole, step after step, as they do through pipes or in SyncVectorEnv.
    @pytest.mark.parametrize("vector_kwargs", [{}, {"shared_memory": False}, {"copy": False}],
                             ids=["shared memory", "pipes", "shared memory, no copy"])
    def test_async_vectors_see_every_answer(self, vector_kwargs):
        lines = [("TAKE GLASS", "N"), ("N", "L"), ("S", "TAKE SHUTTLE"), ("LOOK", "INV")]
        twins = [quobb.Game(), quobb.Game()]
        expected = [tuple(twin.reset()[0] for twin in twins)]
        expected += [tuple(twin.step(line)[0] for twin, line in zip(twins, pair)) for pair in lines]
        envs = gymnasium.make_vec(ENV, num_envs=2, vectorization_mode="async", vector_kwargs=vector_kwargs)
        try:
            seen = [tuple(envs.reset()[0])]
            for pair in lines:
                seen.append(tuple(envs.step(pair)[0]))
                assert envs.observation_space.contains(seen[-1])
            assert seen == expected
        finally:
            envs.close()

    def test_a_wrong_count_of_actions_raises(self):
        envs = gymnasium.make_vec(ENV, num_envs=2)
        envs.reset()
        with pytest.raises(quobb.BadInput):
            envs.step(["N"])
