"""VectorGame: many games stepped together, each exactly as a Game would play it; bad input
refused before any game moves; the next-step autoreset."""

import collections.abc
import os
import pickle
import threading

import pytest

import quobb
from conftest import golden_lines

WINNING = golden_lines("winning_game")
CRASH = golden_lines("seatbelt_worn_crashes")


def single(lines):
    """What one Game answers to each line, as (observation, reward, terminated, info)."""
    game = quobb.Game(skip_title=True)
    out = []
    for line in lines:
        obs, reward, terminated, _, info = game.step(line)
        out.append((obs, reward, terminated, info))
    return out


@pytest.mark.parametrize("threads", [1, 2, 3, None])
def test_each_game_answers_as_a_lone_game_would(threads):
    scripts = [WINNING, CRASH, ["N", "XYZZY", "TAKE GLASS", "S", "INV"] * 6, ["L"] * len(WINNING)]
    length = min(len(s) for s in scripts)
    games = quobb.VectorGame(len(scripts) * 3, threads=threads)
    scripts = scripts * 3
    games.reset()
    expected = [single(s[:length]) for s in scripts]
    for t in range(length):
        obs, rewards, terminated, truncated, infos = games.step([s[t] for s in scripts])
        for i in range(len(scripts)):
            assert (obs[i], rewards[i], terminated[i], infos[i]) == expected[i][t], (i, t)
            assert truncated[i] is False


def test_reset_gives_every_first_room():
    games = quobb.VectorGame(5)
    obs, infos = games.reset()
    first_obs, first_info = quobb.Game(skip_title=True).reset()
    assert obs == [first_obs] * 5 and infos == [first_info] * 5
    assert (len(games), games.num_envs, games.skip_title, games.max_episode_steps) == (5, 5, True, None)
    assert 1 <= games.threads <= 5


def test_the_title_is_shown_when_asked():
    obs, _ = quobb.VectorGame(2, skip_title=False).reset()
    assert all("BY WIMB STROLK" in o for o in obs)


def test_a_finished_game_is_reset_on_its_next_step_and_its_line_is_not_typed():
    games = quobb.VectorGame(2, threads=2)
    for line in WINNING[:-1]:
        games.step([line, "L"])
    obs, rewards, terminated, _, infos = games.step(["WIN", "L"])
    assert (terminated, infos[0]["won"], infos[0]["done"]) == ([True, False], True, True)
    # The step after the end: the finished game starts again, the line "TAKE GLASS" unused.
    first_obs, first_info = quobb.Game(skip_title=True).reset()
    obs, rewards, terminated, truncated, infos = games.step(["TAKE GLASS", "L"])
    assert (obs[0], rewards[0], terminated[0], truncated[0], infos[0]) == (first_obs, 0, False, False, first_info)
    assert infos[1]["moves"] == len(WINNING) + 1
    assert games.step(["TAKE GLASS", "L"])[0][0] == "TAKEN.\n"


def test_the_step_cap_truncates_and_the_next_step_resets():
    games = quobb.VectorGame(1, max_episode_steps=3)
    results = [games.step(["N"]) for _ in range(4)]
    assert [r[3][0] for r in results] == [False, False, True, False]
    assert [r[2][0] for r in results] == [False] * 4
    assert results[3][4][0]["moves"] == 0


def test_a_game_that_ends_on_the_capped_step_is_terminated_not_truncated():
    games = quobb.VectorGame(1, max_episode_steps=len(WINNING))
    for line in WINNING:
        _, _, terminated, truncated, _ = games.step([line])
    assert (terminated, truncated) == ([True], [False])


BAD_BATCHES = [
    (["N"], quobb.BadInput),                       # too few
    (["N", "N", "N", "N"], quobb.BadInput),        # too many
    ([], quobb.BadInput),
    (["N", "TAKE\0GLASS", "N"], quobb.BadInput),
    (["N", "N", "\ud800"], quobb.BadInput),
    (["N", "x" * 5000, "N"], quobb.BadInput),
    (["N", 5, "N"], TypeError),
    (["N", None, "N"], TypeError),
    (["N", b"N", "N"], TypeError),
    ("NNN", TypeError),                            # a str is not a list of lines
    (None, TypeError),
    ({"N": 1}, TypeError),
]


@pytest.mark.parametrize("lines,error", BAD_BATCHES, ids=[repr(c[0])[:30] for c in BAD_BATCHES])
def test_a_bad_batch_raises_and_no_game_moves(lines, error):
    games = quobb.VectorGame(3, threads=2)
    games.step(["TAKE GLASS", "N", "E"])
    before = games.state_hashes()
    with pytest.raises(error):
        games.step(lines)
    assert games.state_hashes() == before
    _, _, _, _, infos = games.step(["INV", "INV", "INV"])
    assert [info["moves"] for info in infos] == [2, 2, 2]


def test_tuples_of_lines_are_taken_too():
    assert quobb.VectorGame(2).step(("N", "TAKE GLASS"))[0][1] == "TAKEN.\n"


BAD_MAKES = [
    ((0,), {}), ((-1,), {}), ((1 << 21,), {}), ((2,), {"threads": 0}), ((2,), {"threads": -3}),
    ((2,), {"max_episode_steps": 0}), ((2,), {"max_episode_steps": -1}), (("2",), {}), ((2.5,), {}),
    ((2,), {"skip_title": "yes"}), ((2,), {"threads": 1 << 40}),
]


@pytest.mark.parametrize("args,kwargs", BAD_MAKES, ids=[repr(c) for c in BAD_MAKES])
def test_bad_settings_raise(args, kwargs):
    with pytest.raises((quobb.BadInput, TypeError)):
        quobb.VectorGame(*args, **kwargs)


def test_a_vector_game_refuses_pickling():
    with pytest.raises(TypeError, match="cannot be pickled"):
        pickle.dumps(quobb.VectorGame(1))


def test_a_vector_game_shared_by_threads_is_refused_not_raced():
    games = quobb.VectorGame(64, threads=2)
    refused, errors = [], []

    def stepping():
        for _ in range(300):
            try:
                games.step(["N"] * 64)
            except RuntimeError as e:
                refused.append(str(e))
            except Exception as e:  # anything else is a fault
                errors.append(e)

    threads = [threading.Thread(target=stepping) for _ in range(3)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=60)
    assert not errors
    assert all("in use by another thread" in r for r in refused), refused[:3]
    assert len(games.step(["INV"] * 64)[0]) == 64


def threads_of_this_process():
    return len(os.listdir("/proc/self/task"))


@pytest.mark.skipif(not os.path.isdir("/proc/self/task"), reason="counts threads in /proc")
def test_many_vector_games_live_and_die_without_leaking_threads():
    before = threads_of_this_process()
    for _ in range(50):
        games = quobb.VectorGame(8, threads=4)
        assert threads_of_this_process() == before + 4
        games.step(["N"] * 8)
        del games
    assert threads_of_this_process() == before


class TestInfos:
    """A step's infos: a sequence of the dicts a Game would give, each made when first read."""

    def step_three(self):
        games = quobb.VectorGame(3)
        return games, games.step(["TAKE GLASS", "N", "XYZZY"])[4]

    def test_infos_are_a_sequence_of_the_dicts_a_game_gives(self):
        _, infos = self.step_three()
        expected = [single([line])[0][3] for line in ["TAKE GLASS", "N", "XYZZY"]]
        assert isinstance(infos, collections.abc.Sequence)
        assert len(infos) == 3 and infos == expected and list(infos) == expected and infos.tolist() == expected
        assert infos[-1] == expected[2] and infos[1:] == expected[1:]
        with pytest.raises(IndexError):
            infos[3]
        with pytest.raises(IndexError):
            infos[-4]

    @pytest.mark.parametrize("key", ["score", "max_score", "moves", "room", "inventory", "items_here", "progress", "done",
                                     "won", "exit_status"])
    def test_a_column_is_each_dicts_value(self, key):
        _, infos = self.step_three()
        fresh = infos.column(key)
        assert fresh == [info[key] for info in infos]

    def test_a_dict_read_is_kept_with_what_the_reader_put_in_it(self):
        _, infos = self.step_three()
        infos[0]["note"] = "mine"
        infos[1]["moves"] = -1
        assert infos[0]["note"] == "mine" and infos.column("moves") == [1, -1, 1]

    def test_the_next_step_leaves_the_last_steps_infos_alone(self):
        games, infos = self.step_three()
        games.step(["DROP GLASS", "S", "N"])
        assert infos.column("inventory") == [("GLASS",), (), ()]

    @pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
    def test_infos_pickle_as_the_list_they_stand_for(self, protocol):
        _, infos = self.step_three()
        assert pickle.loads(pickle.dumps(infos, protocol=protocol)) == infos.tolist()

    def test_an_unknown_column_raises_key_error(self):
        _, infos = self.step_three()
        with pytest.raises(KeyError):
            infos.column("exits")
