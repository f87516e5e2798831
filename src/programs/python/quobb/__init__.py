"""QUOBB VELDRAKE, a text adventure, for programs: one game at a time (Game) or many at once
(VectorGame), and Gymnasium environments: ``quobb/Quobb-v0`` (text), in ``quobb.env``, and
``quobb/QuobbDiscrete-v0`` (numbered actions with masks, numeric observations), in
``quobb.discrete``.

The package needs nothing beyond itself; ``pip install quobb[gym]`` brings Gymnasium. Once
Gymnasium is imported (before or after this package), ``gymnasium.make("quobb/Quobb-v0")``
and ``gymnasium.make_vec("quobb/Quobb-v0", num_envs=N)`` work.
"""

import collections.abc
import functools
import importlib.abc
import importlib.machinery
import importlib.util
import sys

from ._quobb import (
    COMPACT_OBSERVATION_SIZE,
    MAX_SCORE,
    BadInput,
    Game,
    GameOver,
    Infos,
    VectorGame,
    __version__,
    candidate_actions,
    how_to_play,
    progress_steps,
    status_fields,
    walkthrough,
)

__all__ = [
    "COMPACT_OBSERVATION_SIZE",
    "MAX_SCORE",
    "BadInput",
    "Game",
    "GameOver",
    "Infos",
    "VectorGame",
    "__version__",
    "candidate_actions",
    "how_to_play",
    "progress_steps",
    "status_fields",
    "walkthrough",
]


def _setstate(self, state):
    self._set_pickled(state)


# The docstring without pybind11's signature line, which names _set_pickled.
_setstate.__doc__ = Game._set_pickled.__doc__.split("\n\n", 1)[-1].rstrip("\n")
Game.__setstate__ = _setstate

def _made_once(cls, probe):
    """pybind11 lets a second __init__ on a made object pass without a word, and the object
    stays as it was: here it raises instead. `probe` is a property that raises TypeError for
    an object never made."""
    make = cls.__init__

    @functools.wraps(make)
    def __init__(self, *args, **kwargs):
        try:
            probe.fget(self)
        except TypeError:
            return make(self, *args, **kwargs)
        raise TypeError(f"this quobb.{cls.__name__} is made already: __init__ runs once (make a new one, or reset it)")

    cls.__init__ = __init__


_made_once(Game, Game.skip_title)
_made_once(VectorGame, VectorGame.num_envs)

# Named where a user finds them: pickles then say quobb.Game, and survive a change of layout.
for _public in (Game, VectorGame, Infos, BadInput, GameOver):
    _public.__module__ = __name__
collections.abc.Sequence.register(Infos)


def _register_with_gymnasium():
    # A module of ours being imported, whose own `import gymnasium` came here, registers its
    # environment itself, on its last line; the other is imported here.
    for name in ("env", "discrete"):
        module = sys.modules.get(f"{__name__}.{name}")
        if module is None or hasattr(module, "register_envs"):
            importlib.import_module(f"{__name__}.{name}").register_envs()


class _AfterGymnasium(importlib.abc.MetaPathFinder):
    """Registers the environments as soon as Gymnasium is imported, without importing it first:
    Gymnasium 1.x reads no plug-in entry points, and importing it costs a sixth of a second."""

    def find_spec(self, name, path=None, target=None):
        if name != "gymnasium":
            return None
        sys.meta_path.remove(self)
        spec = importlib.machinery.PathFinder.find_spec(name, path)
        if spec is None or spec.loader is None:
            return spec
        run = spec.loader.exec_module

        def exec_module(module):
            run(module)
            _register_with_gymnasium()

        spec.loader.exec_module = exec_module
        return spec


if "gymnasium" in sys.modules:
    _register_with_gymnasium()
elif importlib.util.find_spec("gymnasium") is not None:
    sys.meta_path.insert(0, _AfterGymnasium())
