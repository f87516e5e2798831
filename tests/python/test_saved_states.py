"""Saved states are untrusted input: real states damaged (bits flipped, bytes set, numbers
written over fields, cut short, two spliced), with the checksum made to match, through every
way in (set_state, a pickle's __setstate__). Each is refused with BadInput, leaving the game as
it was, or it is a state the game can be in: every later call works, and the state written
after each reads back as itself. Bounded: a few hundred examples."""

import pickle

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import quobb

SETTINGS = settings(max_examples=300, deadline=None, suppress_health_check=[HealthCheck.too_slow])
MASK = (1 << 64) - 1
K1, K2 = 0x9E3779B97F4A7C15, 0x100000001B3


def _mix(h, word):
    h ^= (word * K1) & MASK
    h ^= h >> 29
    return (h * K2) & MASK


def resealed(state):
    """The state with its last eight bytes made the checksum of the rest, as the game writes it."""
    body = state[:-8]
    lanes = [K1, K2, K1 ^ K2, len(body)]
    at = 0
    while at + 32 <= len(body):
        for lane in range(4):
            lanes[lane] = _mix(lanes[lane], int.from_bytes(body[at + 8 * lane:at + 8 * lane + 8], "little"))
        at += 32
    h = lanes[0] ^ ((lanes[1] << 1) & MASK) ^ ((lanes[2] << 2) & MASK) ^ ((lanes[3] << 3) & MASK)
    for byte in body[at:]:
        h = _mix(h, byte)
    return body + _mix(h, sum(lanes) & MASK).to_bytes(8, "little")


def _real_states():
    states = []
    game = quobb.Game(until_prompt=False)
    for line in quobb.walkthrough():
        while not game.at_prompt and not game.info()["done"]:
            states.append(game.get_state())
            game.wait(700)
        states.append(game.get_state())
        game.step(line)
    while not game.info()["done"]:
        states.append(game.get_state())
        game.wait(700)
    states.append(game.get_state())
    typing = quobb.Game(until_prompt=False)
    typing.keys(b"TAKE GLASS\rN\r")
    states.append(typing.get_state())
    return states


STATES = _real_states()
EDGES = [0, 1, 0x7F, 0x80, 0xFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, (1 << 63) - 1, 1 << 63, MASK]

place = st.integers(12, 20_000)  # past the magic and the version; wrapped to the state's length
harm = st.one_of(
    st.tuples(st.just("flip"), place, st.integers(0, 7)),
    st.tuples(st.just("set"), place, st.integers(0, 255)),
    st.tuples(st.just("number"), place, st.sampled_from(EDGES), st.sampled_from([4, 8])),
    st.tuples(st.just("cut"), place),
    st.tuples(st.just("splice"), place, st.integers(0, len(STATES) - 1), place),
)


def damaged(state, harms):
    data = bytearray(state)
    for kind, at, *rest in harms:
        if len(data) <= 12:
            break
        at = 12 + at % (len(data) - 12)
        if kind == "flip":
            data[at] ^= 1 << rest[0]
        elif kind == "set":
            data[at] = rest[0]
        elif kind == "number":
            value, width = rest
            data[at:at + width] = (value & ((1 << (8 * width)) - 1)).to_bytes(width, "little")[:len(data) - at]
        elif kind == "cut":
            del data[at:]
        else:
            other = STATES[rest[0]]
            data[at:] = other[12 + rest[1] % (len(other) - 12):]
    return resealed(bytes(data))


def plays_on(state):
    """A state accepted is one the game can be in: check it through every later call."""
    for until_prompt in (True, False):
        game = quobb.Game(skip_title=True, until_prompt=until_prompt)
        game.set_state(state)
        assert game.get_state() == state
        for call in (lambda: game.step("TAKE GLASS"), lambda: game.wait(700), lambda: game.keys(b"N\rL\x7fLOOK\r"),
                     lambda: game.step("S"), lambda: game.wait(60_000), lambda: game.keys(b"\x04")):
            try:
                call()
            except quobb.GameOver:
                pass
            rows = game.screen()
            assert len(rows) == 25 and all(ch.isascii() and ch.isprintable() for row in rows for ch in row)
            info = game.info()
            assert 0 <= info["score"] <= quobb.MAX_SCORE and info["moves"] >= 0 and 0 <= info["exit_status"] <= 255
            written = game.get_state()
            twin = quobb.Game(skip_title=True)
            twin.set_state(written)
            assert twin.get_state() == written
            assert pickle.loads(pickle.dumps(game)).get_state() == written


def test_resealing_a_real_state_changes_nothing():
    assert all(resealed(state) == state for state in STATES)


@SETTINGS
@given(st.integers(0, len(STATES) - 1), st.lists(harm, min_size=1, max_size=3), st.booleans())
def test_a_damaged_state_is_refused_or_is_a_state_the_game_can_be_in(source, harms, by_pickle):
    bad = damaged(STATES[source], harms)
    game = quobb.Game(skip_title=True)
    game.step("TAKE GLASS")
    before = game.get_state()
    try:
        if by_pickle:
            game.__setstate__((True, bad, True))
        else:
            game.set_state(bad)
    except quobb.BadInput:
        assert game.get_state() == before
        return
    plays_on(bad)


@pytest.mark.parametrize("index", range(0, len(STATES), 7))
def test_every_real_state_plays_on(index):
    plays_on(STATES[index])
