"""Random calls with random arguments over the module's whole API: Game, VectorGame and the
environment. Whatever is called, nothing crashes; every error is one of the module's or
Python's own for a wrong type; a refused call changes nothing; a game and its copies,
pickles and saved states go on alike. Bounded: a few hundred examples, each short."""

import copy
import pickle

import gymnasium
import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import quobb
import quobb.env

SETTINGS = settings(max_examples=150, deadline=None, suppress_health_check=[HealthCheck.too_slow])
EXPECTED = (quobb.BadInput, quobb.GameOver, TypeError, ValueError, IndexError, KeyError)

# Lines near the game's own, and anything at all.
known = st.sampled_from(quobb.candidate_actions() + quobb.walkthrough() + ["L", "LOOK", "", " N", "N "])
lines = st.one_of(known, st.text(max_size=40), st.text(alphabet=st.characters(min_codepoint=0xD800,
                                                                              max_codepoint=0xDFFF), max_size=3))
anything = st.one_of(st.none(), st.integers(), st.integers(-4, 4), st.floats(), st.builds(slice, st.integers(-4, 4) | st.none(), st.integers(-4, 4) | st.none(), st.integers(-3, 3).filter(bool) | st.none()), st.binary(max_size=40), lines,
                     st.lists(lines, max_size=3), st.tuples(st.booleans(), st.binary(max_size=40)),
                     st.dictionaries(st.text(max_size=5), st.integers(), max_size=2))


def call(fn, *args, **kwargs):
    """fn's result, or the expected error it raised; anything else fails the test."""
    try:
        return fn(*args, **kwargs)
    except EXPECTED as error:
        return error


game_calls = st.one_of(
    st.tuples(st.just("step"), st.one_of(lines, anything)),
    st.tuples(st.just("keys"), st.one_of(st.binary(max_size=30), anything)),
    st.tuples(st.just("reset"), st.one_of(st.booleans(), st.none())),
    st.tuples(st.just("reset_watching"), st.one_of(st.booleans(), st.none())),
    st.tuples(st.just("wait"), st.one_of(st.integers(0, 3000), st.integers(-2, 2), anything)),
    st.tuples(st.just("set_state"), anything),
    st.tuples(st.just("__setstate__"), anything),
    st.tuples(st.sampled_from(["get_state", "state_hash", "screen", "info", "copy", "pickle", "restore_saved",
                               "valid_actions", "facts"]), st.none()),
)


@SETTINGS
@given(st.lists(game_calls, max_size=25), st.booleans(), st.booleans())
def test_random_calls_on_a_game(calls, skip_title, until_prompt):
    game = quobb.Game(skip_title=skip_title, until_prompt=until_prompt)
    saved = game.get_state()
    for name, arg in calls:
        before = game.get_state()
        if name in ("step", "wait"):
            result = call(getattr(game, name), arg)
            if isinstance(result, tuple):
                obs, reward, terminated, truncated, info = result
                assert isinstance(obs, str) and isinstance(reward, int) and truncated is False
                assert terminated == info["done"] and 0 <= info["score"] <= info["max_score"]
                assert not (game.at_prompt and terminated)
            else:
                assert game.get_state() == before, f"a refused {name}({arg!r}) changed the game"
        elif name == "keys":
            call(game.keys, arg)
        elif name == "reset":
            call(game.reset, skip_title=arg)
        elif name == "reset_watching":
            call(game.reset, until_prompt=arg)
        elif name in ("set_state", "__setstate__"):
            if isinstance(call(getattr(game, name), arg), Exception):
                assert game.get_state() == before
        elif name == "pickle":
            twin = pickle.loads(pickle.dumps(game, protocol=len(calls) % (pickle.HIGHEST_PROTOCOL + 1)))
            assert twin.get_state() == game.get_state() and twin.until_prompt == game.until_prompt
        elif name == "copy":
            twin = copy.deepcopy(game)
            assert twin.state_hash() == game.state_hash()
        elif name == "restore_saved":
            game.set_state(saved)
        elif name == "facts":
            # What an agent may read beside the game moves nothing, and agrees with itself.
            mask, valid = list(game.action_mask()), game.valid_actions()
            assert [a for a, on in zip(quobb.candidate_actions(), mask) if on] == valid
            assert len(game.compact_observation()) == quobb.COMPACT_OBSERVATION_SIZE
            assert len(game.privileged_facts()["objects"]) == 11
            assert game.get_state() == before, "reading the facts changed the game"
        else:
            getattr(game, name)()
    info = game.info()
    assert set(info) == {"score", "max_score", "moves", "room", "inventory", "items_here", "progress", "done", "won",
                         "exit_status"}


@SETTINGS
@given(st.integers(1, 6), st.one_of(st.none(), st.integers(1, 4)), st.one_of(st.none(), st.integers(1, 8)),
       st.lists(st.one_of(st.lists(lines, min_size=0, max_size=7), anything), max_size=12))
def test_random_batches_on_a_vector_game(count, threads, cap, batches):
    games = quobb.VectorGame(count, threads=threads, max_episode_steps=cap)
    # The same games in Gymnasium's vector form: the same results, as arrays.
    in_arrays = quobb.VectorGame(count, threads=threads, max_episode_steps=cap)
    twins = [quobb.Game(skip_title=True) for _ in range(count)]
    pending_reset = [False] * count
    for batch in batches:
        before = games.state_hashes()
        result = call(games.step, batch)
        arrays = call(in_arrays.step_arrays, batch)
        if isinstance(result, Exception):
            assert type(arrays) is type(result) and str(arrays) == str(result)
            assert games.state_hashes() == in_arrays.state_hashes() == before, "a refused batch moved a game"
            continue
        obs, rewards, terminated, truncated, infos = result
        assert arrays[0] == tuple(obs)
        assert [a.tolist() for a in arrays[1:4]] == [[float(r) for r in rewards], terminated, truncated]
        assert [{key: arrays[4][key][i] for key in infos[i]} for i in range(count)] == infos.tolist()
        assert all(arrays[4]["_" + key].all() for key in infos[0])
        # Each game is a Game stepped alone, reset the step after it ended or was capped.
        for i, line in enumerate(batch):
            if pending_reset[i]:
                expected_obs, expected_info = twins[i].reset()
                expected = (expected_obs, 0, False, expected_info)
            else:
                o, r, t, _, inf = twins[i].step(line)
                expected = (o, r, t, inf)
            assert (obs[i], rewards[i], terminated[i], infos[i]) == expected
            capped = cap is not None and not terminated[i] and infos[i]["moves"] >= cap
            assert truncated[i] == capped
            pending_reset[i] = terminated[i] or truncated[i]
        assert infos.tolist() == list(infos) == [infos[i] for i in range(-len(infos), 0)]
        masks, valid = games.action_masks().tolist(), games.valid_actions()
        observations = games.compact_observations().tolist()
        for i, twin in enumerate(twins):
            if not pending_reset[i]:
                assert (masks[i], valid[i]) == (list(twin.action_mask()), twin.valid_actions())
                assert observations[i] == list(twin.compact_observation())


@SETTINGS
@given(st.lists(st.one_of(lines, st.just("RESET")), max_size=30), st.integers(1, 40))
def test_random_actions_on_the_environment(actions, cap):
    env = gymnasium.make("quobb/Quobb-v0", max_episode_steps=cap, render_mode="ansi")
    env.reset(seed=cap)
    ended = False
    for action in actions:
        if action == "RESET" or ended:
            env.reset()
            ended = False
            continue
        result = call(env.step, action)
        if isinstance(result, Exception):
            continue
        obs, reward, terminated, truncated, info = result
        assert env.observation_space.contains(obs)
        assert len(env.render().split("\n")) == 25
        ended = terminated or truncated
    env.close()


def some_infos():
    games = quobb.VectorGame(2)
    games.step(["N", "TAKE GLASS"])
    return games.step(["S", "N"])[4]


@pytest.mark.parametrize("make", [lambda: quobb.Game(), lambda: quobb.VectorGame(2), some_infos],
                         ids=["Game", "VectorGame", "Infos"])
@SETTINGS
@given(name=st.sampled_from(["step", "wait", "reset", "keys", "set_state", "state_hashes", "valid_actions", "info",
                             "action_mask", "action_masks", "compact_observation", "compact_observations",
                             "privileged_facts", "step_arrays", "reset_arrays",
                             "__setstate__", "__reduce__", "copy", "__deepcopy__", "__getitem__", "column",
                             "tolist", "__eq__", "__len__", "__iter__"]),
       args=st.lists(anything, max_size=3))
def test_any_method_with_any_arguments_raises_cleanly_or_works(make, name, args):
    target = make()
    method = getattr(target, name, None)
    if method is not None:
        call(method, *args)
