"""A game watched as it plays: the title, the ride and the victory seen frame by frame with
wait() and screen(), in a game made with until_prompt=False; saved states taken mid-show; and
what wait refuses."""

import copy
import pickle

import pytest

import quobb
from conftest import golden_lines

WINNING = golden_lines("winning_game")
WELCOME = "WELCOME TO..."
TITLE = "QUOBB VELDRAKE"
# A bound on the frames any show takes: the title lasts about 22 seconds.
MAX_FRAMES = 10_000


def letters_at(screen, row, first, count):
    """The letters in every other column of one row, as the title sets them, blanks as ' '."""
    line = screen[row].ljust(first + 2 * count)
    return "".join(line[first + 2 * i] for i in range(count)).rstrip()


def watch(game, ms):
    """Waits in frames of ms until the game wants a line or has ended: (observations, screens)."""
    observations, screens = [], []
    for _ in range(MAX_FRAMES):
        if game.at_prompt or game.info()["done"]:
            return observations, screens
        obs, reward, terminated, truncated, info = game.wait(ms)
        assert truncated is False and terminated == info["done"]
        observations.append(obs)
        screens.append(game.screen())
    pytest.fail(f"the game did not reach a prompt in {MAX_FRAMES} frames of {ms} ms")


def test_the_title_watched_frame_by_frame_shows_its_letters_in_order_and_ends_as_reset_does():
    game = quobb.Game(skip_title=False)
    first, info = game.reset(until_prompt=False)
    assert not game.at_prompt and not info["done"]
    observations, screens = watch(game, 50)
    # The welcome runs down a diagonal, one letter a quarter of a second, until the screen is
    # cleared; then the title's letters fall into row 13 (through those columns), left to
    # right. Every frame shows a beginning of each, and each grows letter by letter.
    welcome = ["".join(letters_at(s, 4 + i, 26 + 2 * i, 1).ljust(1) for i in range(13)).rstrip() for s in screens]
    cleared = len(welcome) - welcome[::-1].index(WELCOME)
    title = [letters_at(s, 12, 26, 14) for s in screens[cleared:]]
    for seen, text in ((welcome[:cleared], WELCOME), (title, TITLE)):
        shown = [part for part in seen if part]
        assert all(text.startswith(part) for part in shown), shown
        lengths = [len(part) for part in shown]
        assert lengths == sorted(lengths) and lengths[-1] == len(text), lengths
        assert len(set(lengths)) > 3, "the letters come one after another, not all at once"

    played = quobb.Game(skip_title=False)
    whole, played_info = played.reset()
    assert game.screen() == played.screen()
    assert first + "".join(observations) == whole, "the lines written while watched are the same, none lost"
    assert game.info() == played_info and game.at_prompt and played.at_prompt
    assert game.step("N") == played.step("N")


def test_the_winning_game_watched_frame_by_frame_ends_as_the_one_played_to_each_prompt():
    watched = quobb.Game(skip_title=True, until_prompt=False)
    played = quobb.Game(skip_title=True)
    assert (watched.until_prompt, played.until_prompt) == (False, True)
    text = [watched.reset()[0], played.reset()[0]]
    score = [0, 0]
    for line in WINNING:
        frames, _ = watch(watched, 250)
        text[0] += "".join(frames)
        assert watched.screen() == played.screen(), line
        for i, result in enumerate((watched.step(line), played.step(line))):
            text[i] += result[0]
            score[i] += result[1]
    frames, _ = watch(watched, 250)
    text[0] += "".join(frames)
    assert text[0] == text[1] and score == [quobb.MAX_SCORE] * 2
    assert watched.info() == played.info() and watched.info()["won"]
    assert watched.screen() == played.screen()
    with pytest.raises(quobb.GameOver):
        watched.wait(0)
    with pytest.raises(quobb.GameOver):
        played.wait(1000)


def test_a_line_typed_while_the_title_plays_is_read_at_the_prompt():
    typed_ahead = quobb.Game(skip_title=False)
    first, _ = typed_ahead.reset(until_prompt=False)
    obs, _, _, _, _ = typed_ahead.wait(500)
    answer, reward, terminated, truncated, info = typed_ahead.step("N")
    played = quobb.Game(skip_title=False)
    whole, _ = played.reset()
    expected = played.step("N")
    assert first + obs + answer == whole + expected[0]
    assert (reward, terminated, truncated, info) == expected[1:]
    # The answer may still be playing: what is left comes with the next wait.
    watch(typed_ahead, 100)
    assert typed_ahead.screen() == played.screen()


def twins(game):
    yield "set_state", lambda: (lambda twin: (twin.set_state(game.get_state()), twin)[1])(
        quobb.Game(skip_title=True, until_prompt=False))
    yield "copy", game.copy
    yield "deepcopy", lambda: copy.deepcopy(game)
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        yield f"pickle {protocol}", lambda protocol=protocol: pickle.loads(pickle.dumps(game, protocol=protocol))


@pytest.mark.parametrize("moment_ms", [1, 3000, 9800, 15_000])
def test_a_state_saved_mid_title_goes_on_identically(moment_ms):
    game = quobb.Game(skip_title=False, until_prompt=False)
    game.wait(moment_ms)
    assert not game.at_prompt
    made = [(name, make()) for name, make in twins(game)]
    go_on = lambda g: [g.wait(137) for _ in range(200)] + [g.screen(), g.step("N"), g.get_state()]
    expected = go_on(game)
    assert game.at_prompt
    for name, twin in made:
        assert twin.until_prompt is False, name
        assert go_on(twin) == expected, name


def test_a_pickle_brings_its_own_until_prompt_and_reads_the_older_pair():
    watched = quobb.Game(skip_title=False, until_prompt=False)
    watched.wait(2000)
    state = watched.get_state()
    target = quobb.Game(skip_title=True)
    target.__setstate__(pickle.loads(pickle.dumps(watched)).__getstate__())
    assert (target.until_prompt, target.skip_title, target.at_prompt) == (False, False, False)
    target.__setstate__((True, state))
    assert (target.until_prompt, target.skip_title) == (True, True)
    # Restored mid-title into a game that plays to prompts: its next line first plays on.
    assert target.step("N")[0].endswith(quobb.Game().step("N")[0])


@pytest.mark.parametrize("ms, error", [
    (-1, quobb.BadInput), (-2**80, quobb.BadInput), (86_400_001, quobb.BadInput), (2**80, quobb.BadInput),
    (1.5, TypeError), (100.0, TypeError), ("100", TypeError), (None, TypeError), (True, TypeError),
    (b"1", TypeError), ([1], TypeError),
])
def test_bad_waits_raise_and_change_nothing(ms, error):
    game = quobb.Game(skip_title=False, until_prompt=False)
    game.wait(700)
    before = game.get_state()
    with pytest.raises(error):
        game.wait(ms)
    assert game.get_state() == before


class Milliseconds:
    def __index__(self):
        return 40


def test_wait_takes_any_int_like_and_a_whole_day():
    game = quobb.Game(skip_title=False, until_prompt=False)
    assert game.wait(Milliseconds())[0] == quobb.Game(skip_title=False, until_prompt=False).wait(40)[0]
    game.wait(86_400_000)
    assert game.at_prompt
    assert game.wait(0)[0] == "" and game.at_prompt


@pytest.mark.parametrize("make", [lambda: quobb.Game(until_prompt="no"), lambda: quobb.Game().reset(until_prompt="no"),
                                  lambda: quobb.Game().__setstate__((True, b"", "no"))],
                         ids=["Game", "reset", "__setstate__"])
def test_a_bad_until_prompt_raises_type_error(make):
    with pytest.raises(TypeError):
        make()
