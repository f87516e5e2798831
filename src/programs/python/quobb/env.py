"""The game as a Gymnasium environment: ``quobb/Quobb-v0``, one game (QuobbEnv) or many
stepped together in C++ (QuobbVectorEnv, what ``gymnasium.make_vec`` gives).

Observations and actions are text: an action is a command line as a player types it
("TAKE GLASS"), an observation the game's answer to it. The reward is the score's change
(``reward="progress"`` adds a little for each step of progress: quobb.rewards);
an episode terminates with a win or a death, and is truncated at ``max_episode_steps``
(1000 unless ``gymnasium.make(..., max_episode_steps=N)`` says otherwise). The game is
deterministic: ``reset(seed=...)`` seeds the spaces' sampling only.
"""

import ctypes
import multiprocessing
import string

import gymnasium
from gymnasium import spaces
from gymnasium.vector import AutoresetMode, VectorEnv
from gymnasium.vector.utils import create_shared_memory, read_from_shared_memory, write_to_shared_memory

from ._quobb import VectorGame, Game, status_fields
from .rewards import batch_rewards, checked, progress_counts, reward_of

ENV_ID = "quobb/Quobb-v0"
# The info dict's keys, in its order: the module's status table.
INFO_KEYS = tuple(name for name, _, _ in status_fields())
DEFAULT_MAX_EPISODE_STEPS = 1000

# What the game's commands are made of: upper-case words and the blank between them. A step
# takes any printable ASCII, but only these can make a command the game knows.
ACTION_CHARSET = string.ascii_uppercase + " "
# The line editor keeps a line's first 255 keys.
ACTION_MAX_LENGTH = 255
# An answer is printable ASCII in lines; the longest (a reset through the title) is well
# under this.
OBSERVATION_CHARSET = "".join(chr(c) for c in range(32, 127)) + "\n"
OBSERVATION_MAX_LENGTH = 1 << 16


class AnswerText(spaces.Text):
    """The observation space: Text, whose answers Gymnasium's AsyncVectorEnv carries whole in
    its shared memory (its default), as it does arrays.

    Gymnasium's own shared memory for Text reads the buffer once, into a tuple of str, which
    the steps after never change (every observation a row of blanks), and spends 4 bytes a
    character in Python loops. Here each game has its answer's length and its bytes, and what
    the parent reads is a view that every deep copy (what AsyncVectorEnv hands out, unless
    made with copy=False) reads afresh.
    """


class SharedAnswers:
    """The answers in AsyncVectorEnv's shared memory, read when asked for: the live view that
    ``copy=False`` hands out (as Gymnasium's arrays are, it changes with every step); a copy is a
    tuple of str."""

    def __init__(self, lengths, data, width):
        self._lengths, self._data, self._width = lengths, data, width

    def __len__(self):
        return len(self._lengths)

    def __getitem__(self, index):
        if isinstance(index, slice):
            return tuple(self)[index]
        length = self._lengths[index]  # raises IndexError past the end
        if index < 0:
            index += len(self._lengths)
        start = ctypes.addressof(self._data) + index * self._width
        return ctypes.string_at(start, length).decode("ascii")

    def __iter__(self):
        return (self[i] for i in range(len(self)))

    def __eq__(self, other):
        return tuple(self) == (tuple(other) if isinstance(other, SharedAnswers) else other)

    def __repr__(self):
        return f"SharedAnswers({tuple(self)!r})"

    def __copy__(self):
        return tuple(self)

    def __deepcopy__(self, memo):
        return tuple(self)


@create_shared_memory.register(AnswerText)
def _create_answers(space, n=1, ctx=multiprocessing):
    # No locks: the workers write while the parent waits on their pipes.
    return ctx.Array(ctypes.c_int64, n, lock=False), ctx.Array(ctypes.c_ubyte, n * space.max_length, lock=False)


@read_from_shared_memory.register(AnswerText)
def _read_answers(space, shared_memory, n=1):
    lengths, data = shared_memory
    return SharedAnswers(lengths, data, space.max_length)


@write_to_shared_memory.register(AnswerText)
def _write_answers(space, index, value, shared_memory):
    lengths, data = shared_memory
    raw = value.encode("ascii")
    if len(raw) > space.max_length:
        raise ValueError(f"an answer of {len(raw)} characters is longer than the observation space's {space.max_length}")
    ctypes.memmove(ctypes.addressof(data) + index * space.max_length, raw, len(raw))
    lengths[index] = len(raw)


def action_space():
    return spaces.Text(max_length=ACTION_MAX_LENGTH, min_length=0, charset=ACTION_CHARSET)


def observation_space():
    return AnswerText(max_length=OBSERVATION_MAX_LENGTH, min_length=0, charset=OBSERVATION_CHARSET)


def _skip_title(options, default):
    if options is None:
        return default
    if not isinstance(options, dict):
        raise TypeError(f"reset options are a dict, not {type(options).__name__}")
    unknown = set(options) - {"skip_title"}
    if unknown:
        raise ValueError(f"reset takes only the option skip_title, not {sorted(unknown)}")
    skip = options.get("skip_title", default)
    if not isinstance(skip, bool):
        raise TypeError(f"skip_title is a bool, not {type(skip).__name__}")
    return skip


class QuobbEnv(gymnasium.Env):
    """One game. ``render_mode="ansi"`` makes render() return the screen's 25 rows."""

    metadata = {"render_modes": ["ansi"], "render_fps": 1}

    def __init__(self, render_mode=None, skip_title=True, reward="score"):
        if render_mode is not None and render_mode not in self.metadata["render_modes"]:
            raise ValueError(f"render_mode is None or 'ansi', not {render_mode!r}")
        self.render_mode = render_mode
        self.reward = checked(reward)
        self._progress = ()
        self.skip_title = bool(skip_title)
        self.observation_space = observation_space()
        self.action_space = action_space()
        self.game = Game(skip_title=self.skip_title)

    def reset(self, *, seed=None, options=None):
        super().reset(seed=seed)
        if seed is not None:
            self.action_space.seed(seed)
        observation, info = self.game.reset(skip_title=_skip_title(options, self.skip_title))
        self._progress = info["progress"]
        return observation, info

    def step(self, action):
        observation, score_change, terminated, truncated, info = self.game.step(action)
        reward = reward_of(self.reward, score_change, self._progress, info["progress"])
        self._progress = info["progress"]
        return observation, reward, terminated, truncated, info

    def render(self):
        if self.render_mode == "ansi":
            return "\n".join(self.game.screen())
        return None

    def valid_actions(self):
        return self.game.valid_actions()

    def candidate_actions(self):
        return self.game.candidate_actions()


class QuobbVectorEnv(VectorEnv):
    """Many games stepped together over a pool of C++ threads (quobb.VectorGame).

    Autoreset is Gymnasium's next-step mode (AutoresetMode.NEXT_STEP): a game that terminated
    or was truncated on one step is reset on its next, whose action is ignored, and that step
    returns the new game's first observation with reward 0, terminated and truncated False.
    Observations are a tuple of str, rewards a float array, infos a dict of arrays as
    Gymnasium's vector environments give them (``infos["score"]``, with ``infos["_score"]``
    the mask of games that have the key: all of them, always).
    """

    metadata = {"render_modes": [], "autoreset_mode": AutoresetMode.NEXT_STEP}

    def __init__(self, num_envs=1, render_mode=None, skip_title=True, threads=None,
                 max_episode_steps=DEFAULT_MAX_EPISODE_STEPS, reward="score"):
        if render_mode is not None:
            raise ValueError(f"QuobbVectorEnv renders nothing: render_mode is None, not {render_mode!r}")
        self.render_mode = None
        self.reward = checked(reward)
        self.games = VectorGame(num_envs, skip_title=skip_title, threads=threads,
                                max_episode_steps=max_episode_steps)
        self.num_envs = num_envs
        self.single_observation_space = observation_space()
        self.single_action_space = action_space()
        self.observation_space = spaces.Tuple([self.single_observation_space] * num_envs)
        self.action_space = spaces.Tuple([self.single_action_space] * num_envs)

    def reset(self, *, seed=None, options=None):
        super().reset(seed=seed)
        if options is not None:
            raise ValueError("QuobbVectorEnv.reset takes no options: make it with skip_title=...")
        observations, infos = self.games.reset_arrays()
        if self.reward == "progress":
            self._progress = progress_counts(infos["progress"])
        return observations, infos

    def step(self, actions):
        # The arrays and the infos' arrays are made in C++, as the games' results land.
        if not isinstance(actions, (list, tuple)):
            actions = list(actions)
        observations, rewards, terminated, truncated, infos = self.games.step_arrays(actions)
        if self.reward == "progress":
            rewards, self._progress = batch_rewards(self.reward, rewards, infos["progress"], infos["moves"],
                                                    self._progress)
        return observations, rewards, terminated, truncated, infos

    def render(self):
        return None


def register_envs():
    """Registers quobb/Quobb-v0 with Gymnasium (done on import; again is harmless)."""
    if ENV_ID in gymnasium.registry:
        return
    gymnasium.register(
        id=ENV_ID,
        entry_point="quobb.env:QuobbEnv",
        vector_entry_point="quobb.env:QuobbVectorEnv",
        max_episode_steps=DEFAULT_MAX_EPISODE_STEPS,
    )


register_envs()
