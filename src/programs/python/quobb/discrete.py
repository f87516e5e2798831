"""The game for standard learners: ``quobb/QuobbDiscrete-v0``, one game (QuobbDiscreteEnv) or
many stepped together in C++ (QuobbDiscreteVectorEnv, what ``gymnasium.make_vec`` gives).

An action is a number, the index of a line in ``quobb.candidate_actions()``; ``action_masks()``
says which of them change the world here (``Game.valid_actions()``), as sb3-contrib's
MaskablePPO asks. An observation is the world in ``quobb.COMPACT_OBSERVATION_SIZE`` numbers
from 0 to 1 (``Game.compact_observation()``): the room, the items carried, the items lying
here, the six preparations and the score over 100. A masked-out action is still typed: it
changes nothing and costs a move.

The reward is the game's own score change by default; ``reward="progress"`` adds
``PROGRESS_REWARD`` for each row of the game's progress table that comes to hold, and takes
it back for each that stops holding (quobb.rewards).
"""

import gymnasium
import numpy as np
from gymnasium import spaces
from gymnasium.vector import AutoresetMode, VectorEnv

from ._quobb import COMPACT_OBSERVATION_SIZE, Game, VectorGame, candidate_actions
from .rewards import PROGRESS_REWARD, batch_rewards, checked, progress_counts, reward_of

ENV_ID = "quobb/QuobbDiscrete-v0"
DEFAULT_MAX_EPISODE_STEPS = 200

ACTIONS = tuple(candidate_actions())


def observation_space():
    return spaces.Box(low=0.0, high=1.0, shape=(COMPACT_OBSERVATION_SIZE,), dtype=np.float32)


class QuobbDiscreteEnv(gymnasium.Env):
    """One game, its actions numbered. ``render_mode="ansi"`` makes render() return the screen."""

    metadata = {"render_modes": ["ansi"], "render_fps": 1}

    def __init__(self, render_mode=None, reward="score"):
        if render_mode is not None and render_mode not in self.metadata["render_modes"]:
            raise ValueError(f"render_mode is None or 'ansi', not {render_mode!r}")
        self.render_mode = render_mode
        self.reward = checked(reward)
        self.actions = ACTIONS
        self.action_space = spaces.Discrete(len(ACTIONS))
        self.observation_space = observation_space()
        self.game = Game(skip_title=True)
        self._progress = ()

    def _observation(self):
        return np.array(self.game.compact_observation(), dtype=np.float32)

    def reset(self, *, seed=None, options=None):
        super().reset(seed=seed)
        if options:
            raise ValueError(f"QuobbDiscreteEnv.reset takes no options, not {sorted(options)}")
        _, info = self.game.reset()
        self._progress = info["progress"]
        return self._observation(), info

    def step(self, action):
        if not self.action_space.contains(action):
            raise ValueError(f"an action is an index from 0 to {len(ACTIONS) - 1}, not {action!r}")
        _, score_change, terminated, truncated, info = self.game.step(ACTIONS[int(action)])
        reward = reward_of(self.reward, score_change, self._progress, info["progress"])
        self._progress = info["progress"]
        return self._observation(), reward, terminated, truncated, info

    def action_masks(self):
        """One bool for each action, true where it changes the world: MaskablePPO's mask."""
        return np.array(self.game.action_mask(), dtype=np.bool_)

    def valid_actions(self):
        return self.game.valid_actions()

    def render(self):
        if self.render_mode == "ansi":
            return "\n".join(self.game.screen())
        return None


class QuobbDiscreteVectorEnv(VectorEnv):
    """Many games over a pool of C++ threads (quobb.VectorGame): observations and masks of the
    whole batch are made on those threads, with the interpreter lock let go.

    Autoreset is Gymnasium's next-step mode, as for quobb/Quobb-v0. A game that has ended and
    waits for that reset has every action allowed in ``action_masks()`` (its action is not typed).
    """

    metadata = {"render_modes": [], "autoreset_mode": AutoresetMode.NEXT_STEP}

    def __init__(self, num_envs=1, render_mode=None, reward="score", threads=None,
                 max_episode_steps=DEFAULT_MAX_EPISODE_STEPS):
        if render_mode is not None:
            raise ValueError(f"QuobbDiscreteVectorEnv renders nothing: render_mode is None, not {render_mode!r}")
        self.render_mode = None
        self.reward = checked(reward)
        self.games = VectorGame(num_envs, skip_title=True, threads=threads, max_episode_steps=max_episode_steps)
        self.num_envs = num_envs
        self.actions = ACTIONS
        self.single_observation_space = observation_space()
        self.single_action_space = spaces.Discrete(len(ACTIONS))
        self.observation_space = gymnasium.vector.utils.batch_space(self.single_observation_space, num_envs)
        self.action_space = spaces.MultiDiscrete(np.full(num_envs, len(ACTIONS)))
        self._progress = np.zeros(num_envs, dtype=np.int64)

    def _observations(self):
        return np.array(self.games.compact_observations(), dtype=np.float32)

    def reset(self, *, seed=None, options=None):
        super().reset(seed=seed)
        if options is not None:
            raise ValueError("QuobbDiscreteVectorEnv.reset takes no options")
        _, infos = self.games.reset()
        self._progress = progress_counts(infos.column("progress"))
        return self._observations(), self._infos(infos)

    def step(self, actions):
        actions = np.asarray(actions)
        if actions.shape != (self.num_envs,):
            raise ValueError(f"step takes {self.num_envs} actions, not an array of shape {actions.shape}")
        if actions.min() < 0 or actions.max() >= len(ACTIONS):
            raise ValueError(f"an action is an index from 0 to {len(ACTIONS) - 1}")
        _, score_changes, terminated, truncated, infos = self.games.step([ACTIONS[a] for a in actions.tolist()])
        rewards, self._progress = batch_rewards(self.reward, score_changes, infos.column("progress"),
                                                infos.column("moves"), self._progress)
        return (self._observations(), rewards, np.asarray(terminated, dtype=np.bool_),
                np.asarray(truncated, dtype=np.bool_), self._infos(infos))

    def action_masks(self):
        """num_envs rows of one bool for each action, made on the batch's threads."""
        masks = np.array(self.games.action_masks(), dtype=np.bool_)
        masks[~masks.any(axis=1)] = True
        return masks

    def valid_actions(self):
        return self.games.valid_actions()

    def render(self):
        return None

    def _infos(self, infos):
        merged = {}
        mask = np.ones(self.num_envs, dtype=np.bool_)
        for key in ("score", "moves", "done", "won"):
            merged[key] = np.asarray(infos.column(key))
            merged["_" + key] = mask
        progress = np.empty(self.num_envs, dtype=object)
        for i, rows in enumerate(infos.column("progress")):
            progress[i] = rows
        merged["progress"] = progress
        merged["_progress"] = mask
        return merged


def register_envs():
    """Registers quobb/QuobbDiscrete-v0 with Gymnasium (again is harmless)."""
    if ENV_ID in gymnasium.registry:
        return
    gymnasium.register(
        id=ENV_ID,
        entry_point="quobb.discrete:QuobbDiscreteEnv",
        vector_entry_point="quobb.discrete:QuobbDiscreteVectorEnv",
        max_episode_steps=DEFAULT_MAX_EPISODE_STEPS,
    )


register_envs()
