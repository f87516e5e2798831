"""One Game from outside, as a bot author uses it: whole games, the facts it is told, bad
input, saved states and pickles, threads and processes."""

import copy
import multiprocessing
import pickle
import threading

import pytest

import quobb
from conftest import golden_lines

WINNING = golden_lines("winning_game")
DEATHS = [
    "seatbelt_worn_crashes",
    "ride_without_gas_ends_on_top_step",
    "ride_without_milk_is_stabbed",
    "ride_without_sword_lands_and_is_stabbed",
    "ride_without_hook_pipe_touches_gas",
    "ride_without_airbag_bashes_into_wall",
]
INFO_KEYS = ["score", "max_score", "moves", "room", "inventory", "items_here", "progress", "done", "won",
             "exit_status"]
# Every row of the game's progress table, in its order: all of them hold at a win.
ALL_PROGRESS = ("shuttle_carried", "glass_carried", "milk_on_stairs", "sword_carried", "hook_carried", "sword_on_shuttle",
                "shuttle_gassed", "airbag_carried", "ride_survived", "deposited_bar_of_gold", "deposited_nuggets",
                "deposited_pipe", "deposited_diamond")



def play(lines, skip_title=True):
    game = quobb.Game(skip_title=skip_title)
    total = 0
    for line in lines:
        _, reward, terminated, truncated, info = game.step(line)
        total += reward
        assert not truncated
        if terminated:
            break
    return total, terminated, info


def play_winning(_=None):
    return play(WINNING)


class TestWholeGames:
    @pytest.mark.parametrize("skip_title", [True, False], ids=["title skipped", "title shown"])
    def test_the_walkthrough_scores_one_hundred_and_wins(self, skip_title):
        total, terminated, info = play(quobb.walkthrough(), skip_title)
        assert (total, terminated) == (100, True)
        assert info == {"score": 100, "max_score": 100, "moves": len(quobb.walkthrough()), "room": "DEPOSIT ROOM",
                        "inventory": ("HOOK", "SHUTTLE", "AIRBAG"), "items_here": (), "progress": ALL_PROGRESS,
                        "done": True, "won": True, "exit_status": 0}

    def test_the_walkthrough_is_the_golden_winning_game(self):
        assert quobb.walkthrough() == WINNING
        assert quobb.MAX_SCORE == 100

    @pytest.mark.parametrize("name", DEATHS)
    def test_a_death_ends_the_game_without_a_win_and_with_status_zero(self, name):
        _, terminated, info = play(golden_lines(name))
        assert terminated
        assert (info["done"], info["won"], info["exit_status"]) == (True, False, 0)

    def test_a_step_after_the_end_raises_game_over_and_a_reset_plays_again(self, game):
        for line in golden_lines("seatbelt_worn_crashes"):
            game.step(line)
        with pytest.raises(quobb.GameOver):
            game.step("N")
        assert issubclass(quobb.GameOver, RuntimeError)
        game.reset()
        assert game.step("TAKE GLASS")[0] == "TAKEN.\n"

    def test_reset_observes_the_first_room_and_what_lies_there(self, game):
        obs, info = game.reset()
        assert "YOUR ROOM." in obs
        assert list(info) == INFO_KEYS
        assert info == {"score": 0, "max_score": 100, "moves": 0, "room": "YOUR ROOM.", "inventory": (),
                        "items_here": ("SHUTTLE", "GLASS"), "progress": (), "done": False, "won": False,
                        "exit_status": 0}
        assert len(game.screen()) == 25

    def test_the_room_is_named_as_the_game_names_it_and_items_move_with_takes(self, game):
        game.step("TAKE GLASS")
        _, _, _, _, info = game.step("N")
        assert (info["room"], info["inventory"], info["items_here"]) == ("THE TOP OF THE STAIRS", ("GLASS",), ())

    def test_the_title_is_skipped_unless_asked_for(self):
        made, asked = quobb.Game(), quobb.Game(skip_title=False)
        assert (made.skip_title, asked.skip_title) == (True, False)
        assert "BY WIMB STROLK" not in made.reset()[0]
        assert "BY WIMB STROLK" in asked.reset()[0]
        assert "BY WIMB STROLK" in made.reset(skip_title=False)[0] and not made.skip_title

    def test_candidate_actions_hold_every_valid_action_and_the_walkthrough(self, game):
        candidates = game.candidate_actions()
        assert candidates == quobb.candidate_actions()
        assert set(game.valid_actions()) <= set(candidates)
        assert set(quobb.walkthrough()) <= set(candidates)
        assert len(set(candidates)) == len(candidates)


class TestStatusFields:
    """Every info, however it is made, is the status table's (quobb.status_fields(), the MCP
    server's status too): its keys in its order, each value of its field's type."""

    def check(self, info):
        fields = quobb.status_fields()
        assert list(info) == [name for name, _, _ in fields]
        for name, kind, _ in fields:
            assert type(info[name]) is kind, name
            if kind is tuple:
                assert all(isinstance(item, str) for item in info[name]), name

    def test_the_table_names_its_fields_once_with_a_type_and_a_description(self):
        fields = quobb.status_fields()
        assert [name for name, _, _ in fields] == INFO_KEYS
        assert {kind for _, kind, _ in fields} == {int, bool, str, tuple}
        assert all(description for _, _, description in fields)

    def test_a_games_infos_are_the_tables(self):
        game = quobb.Game()
        self.check(game.reset()[1])
        for line in WINNING:
            self.check(game.step(line)[-1])
        self.check(game.info())
        self.check(game.keys(b"")[1])

    def test_a_vector_games_infos_columns_and_arrays_are_the_tables(self):
        pytest.importorskip("numpy")
        games = quobb.VectorGame(2)
        _, infos = games.reset()
        for info in infos:
            self.check(info)
        fields = quobb.status_fields()
        for name, _, _ in fields:
            assert infos.column(name) == [info[name] for info in infos]
        _, arrays = games.reset_arrays()
        assert list(arrays)[::2] == [name for name, _, _ in fields]
        assert list(arrays)[1::2] == ["_" + name for name, _, _ in fields]
        *_, arrays = games.step_arrays(["TAKE GLASS", "N"])
        for i, line in enumerate(["TAKE GLASS", "N"]):
            lone = quobb.Game()
            info = lone.step(line)[-1]
            assert [arrays[name][i] for name, _, _ in fields] == list(info.values()), line

    def test_the_environments_info_keys_are_the_tables(self):
        env = pytest.importorskip("quobb.env")
        assert env.INFO_KEYS == tuple(INFO_KEYS)


class TestBadInput:
    LINES = [
        (5, TypeError), (None, TypeError), (b"N", TypeError), (["N"], TypeError),
        ("TAKE\0GLASS", quobb.BadInput), ("N\nS", quobb.BadInput), ("x" * (1 << 20), quobb.BadInput),
        ("TAKE GL\u00c4SS", quobb.BadInput), ("\U0001F600", quobb.BadInput),
        ("\ud800", quobb.BadInput), ("N\udfff", quobb.BadInput), ("\x7f", quobb.BadInput),
    ]

    @pytest.mark.parametrize("line,error", LINES, ids=[repr(c[0])[:24] for c in LINES])
    def test_a_bad_line_raises_and_leaves_the_game_as_it_was(self, game, line, error):
        game.step("TAKE GLASS")
        before = game.get_state()
        with pytest.raises(error):
            game.step(line)
        assert game.get_state() == before
        assert game.step("INV")[0] == "YOU ARE CARRYING:\nTHE GLASS.\n"

    def test_bad_input_is_a_value_error(self):
        assert issubclass(quobb.BadInput, ValueError)

    STATES = [(b"", quobb.BadInput), (b"garbage", quobb.BadInput), ("text", TypeError), (None, TypeError)]

    @pytest.mark.parametrize("state,error", STATES, ids=[repr(c[0])[:24] for c in STATES])
    def test_a_bad_state_raises_and_leaves_the_game_as_it_was(self, game, state, error):
        game.step("TAKE SHUTTLE")
        with pytest.raises(error):
            game.set_state(state)
        assert game.info()["inventory"] == ("SHUTTLE",)

    def test_a_cut_or_damaged_state_raises(self, game):
        good = quobb.Game(skip_title=True).get_state()
        damaged = bytearray(good)
        damaged[len(good) // 2] ^= 1
        game.step("TAKE SHUTTLE")
        for state in (good[:-1], bytes(damaged)):
            with pytest.raises(quobb.BadInput):
                game.set_state(state)
        assert game.info()["inventory"] == ("SHUTTLE",)


class TestNeverMade:
    """Objects made by __new__ alone were never constructed: every call raises, none crashes."""

    CALLS = [
        ("step", ("N",)), ("reset", ()), ("keys", (b"N\n",)), ("valid_actions", ()), ("candidate_actions", ()),
        ("get_state", ()), ("set_state", (b"",)), ("state_hash", ()), ("copy", ()), ("screen", ()), ("info", ()),
        ("__getstate__", ()), ("__setstate__", ((True, b""),)), ("__reduce__", ()), ("__copy__", ()),
    ]

    @pytest.mark.parametrize("name,args", CALLS, ids=[c[0] for c in CALLS])
    def test_a_game_never_made_raises(self, name, args):
        ghost = quobb.Game.__new__(quobb.Game)
        with pytest.raises(TypeError, match="never made"):
            getattr(ghost, name)(*args)

    def test_a_game_never_made_does_not_pickle(self):
        with pytest.raises(TypeError):
            pickle.dumps(quobb.Game.__new__(quobb.Game))

    @pytest.mark.parametrize("name,args", [("step", (["N"],)), ("reset", ()), ("state_hashes", ()), ("__len__", ())])
    def test_a_vector_game_never_made_raises(self, name, args):
        ghost = quobb.VectorGame.__new__(quobb.VectorGame)
        with pytest.raises(TypeError, match="never made"):
            getattr(ghost, name)(*args)

    def test_a_method_called_on_another_type_raises(self):
        with pytest.raises(TypeError):
            quobb.Game.step(quobb.VectorGame(1), "N")


class TestStates:
    def test_a_state_goes_back_exactly(self, game):
        game.step("TAKE GLASS")
        saved = game.get_state()
        screen = game.screen()
        game.step("N")
        game.set_state(saved)
        assert game.screen() == screen
        assert game.step("N")[0] == "THE TOP OF THE STAIRS\n"

    @pytest.mark.parametrize("protocol", range(pickle.HIGHEST_PROTOCOL + 1))
    def test_every_pickle_protocol_gives_the_same_game(self, protocol):
        game = quobb.Game(skip_title=True)
        game.step("TAKE GLASS")
        twin = pickle.loads(pickle.dumps(game, protocol=protocol))
        assert type(twin) is quobb.Game
        assert (twin.get_state(), twin.skip_title, twin.info()) == (game.get_state(), True, game.info())

    def test_a_finished_game_pickles_finished(self):
        game = quobb.Game(skip_title=True)
        for line in WINNING:
            game.step(line)
        twin = pickle.loads(pickle.dumps(game))
        assert twin.info()["won"]
        with pytest.raises(quobb.GameOver):
            twin.step("N")

    def test_copies_and_pickles_are_independent_games(self, game):
        game.step("TAKE GLASS")
        for twin in (game.copy(), copy.copy(game), copy.deepcopy(game), pickle.loads(pickle.dumps(game))):
            twin.step("DROP GLASS")
            assert twin.info()["inventory"] == ()
            assert game.info()["inventory"] == ("GLASS",)

    def test_setstate_on_a_live_game_restores_it(self, game):
        saved = quobb.Game(skip_title=False)
        saved.step("TAKE SHUTTLE")
        game.__setstate__(saved.__getstate__())
        assert (game.info()["inventory"], game.skip_title) == (("SHUTTLE",), False)

    JUNK = [b"junk", None, (), (True,), (True, b"junk"), ("yes", b""), (True, "text"), (True, b"", 3), [True, b""]]

    @pytest.mark.parametrize("junk", JUNK, ids=[repr(j)[:24] for j in JUNK])
    def test_setstate_with_junk_raises_and_changes_nothing(self, game, junk):
        game.step("TAKE GLASS")
        before = game.get_state()
        with pytest.raises((TypeError, quobb.BadInput)):
            game.__setstate__(junk)
        assert (game.get_state(), game.skip_title) == (before, True)

    def test_valid_actions_change_the_world_and_leave_it_alone(self, game):
        assert game.valid_actions() == ["N", "TAKE SHUTTLE", "TAKE GLASS"]
        hash_before = game.state_hash()
        game.step("LOOK")
        assert game.state_hash() == hash_before
        game.step("TAKE GLASS")
        assert game.state_hash() != hash_before


class TestConcurrency:
    def test_threads_each_play_their_own_game(self):
        results = []

        def worker():
            for _ in range(50):
                results.append(play_winning()[0])

        threads = [threading.Thread(target=worker) for _ in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=60)
        assert results == [100] * 200

    def test_one_game_shared_by_two_threads_is_refused_not_raced(self, game):
        refused = []

        def searching():
            for _ in range(200):
                try:
                    game.valid_actions()
                except RuntimeError as e:
                    refused.append(str(e))

        def stepping():
            for i in range(2000):
                try:
                    game.step("TAKE GLASS" if i % 2 == 0 else "DROP GLASS")
                except RuntimeError as e:
                    refused.append(str(e))

        threads = [threading.Thread(target=searching), threading.Thread(target=stepping)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(timeout=60)
        assert all("in use by another thread" in r for r in refused), refused[:3]
        # Whatever was refused, the game is whole and goes on.
        assert game.step("INV")[0] in ("YOU ARE CARRYING:\n", "YOU ARE CARRYING:\nTHE GLASS.\n")

    def test_processes_each_play_their_own_game(self):
        with multiprocessing.get_context("spawn").Pool(2) as pool:
            results = pool.map(play_winning, range(4), chunksize=1)
        assert [r[0] for r in results] == [100] * 4
