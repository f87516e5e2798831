"""QUOBB VELDRAKE, stepped one command at a time (Game) or many games at once (VectorGame)."""

from typing import Any, Iterator, Optional, Sequence, overload

# A numpy array (the package needs numpy only for the calls that make them).
Array = Any

__version__: str
#: The score at which WIN wins.
MAX_SCORE: int
#: How many numbers compact_observation() gives: 11 rooms, 11 items carried, 11 items here,
#: 6 preparations and the score over 100.
COMPACT_OBSERVATION_SIZE: int

# The info dict every call returns, made from the session's own result: one key for each row of
# status_fields(), in its order (the MCP server's status has the same fields).
Info = dict[str, Any]

class BadInput(ValueError):
    """A line, a state or an argument the game cannot take; nothing was changed."""

class GameOver(RuntimeError):
    """A step or a wait after the end of the game: reset it to play again."""

def walkthrough() -> list[str]:
    """The command lines that win the game from its first prompt, title shown or not."""

def how_to_play() -> str:
    """The rules an agent is told before it plays: the same text as the MCP server's prompt
    how_to_play."""

def status_fields() -> list[tuple[str, type, str]]:
    """The fields of every info dict, (name, type, description) in their order: the same table as the MCP
    server's status."""

def progress_steps() -> list[tuple[str, str]]:
    """The game's progress table, (name, description) in its order: what info['progress'] names."""

def candidate_actions() -> list[str]:
    """Every command line valid_actions() tries: directions, INV, each item verb with each item,
    the set phrases, WIN."""

class Game:
    """One game in virtual time; games are independent of one another.

    Picklable (every protocol) and copyable; one thread at a time may use a game (another is
    refused with RuntimeError)."""

    def __init__(self, *, skip_title: bool = True, until_prompt: bool = True) -> None:
        """skip_title=False plays the title first (skipped by default, as everywhere a program
        plays: VectorGame, the Gymnasium environments, the MCP server). until_prompt=False: no
        call plays on by itself; time goes on only by wait(), for a program that watches the
        title, an answer, the ride or the victory as they play."""
    @property
    def skip_title(self) -> bool: ...
    @property
    def until_prompt(self) -> bool: ...
    @property
    def at_prompt(self) -> bool:
        """Whether the game waits for a line with all it was given played (False once ended)."""
    def reset(self, *, skip_title: Optional[bool] = None, until_prompt: Optional[bool] = None) -> tuple[str, Info]:
        """A new game, up to its first prompt unless until_prompt is False: (observation, info).
        None keeps the last choice."""
    def step(self, command: str) -> tuple[str, int, bool, bool, Info]:
        """Types a command line: (observation, reward, terminated, truncated, info); reward is the
        score's change, truncated always False. Printable ASCII only, at most 4096 characters:
        anything else raises BadInput (TypeError for a non-str); after the end, GameOver.

        A line typed while the game still plays (until_prompt=False, before at_prompt) is typed
        ahead: the game first plays on to its prompt, and the observation holds what it wrote on
        the way, then the answer. If the game ends on the way, the line is not typed and the
        result says terminated. With until_prompt=False the step returns once the line is read:
        the rest of a long answer comes with the next waits."""
    def wait(self, ms: int) -> tuple[str, int, bool, bool, Info]:
        """Lets ms milliseconds of virtual time pass (an int, 0 to 86400000), playing whatever
        falls due: (observation, reward, terminated, truncated, info) as step gives them, the
        observation being the lines written meanwhile. At a prompt only the sound plays on. A
        negative or longer ms raises BadInput, a non-int TypeError; after the end, GameOver."""
    def keys(self, keys: bytes) -> tuple[str, Info]:
        """Raw key bytes, as a terminal would send them: (observation, info)."""
    def valid_actions(self) -> list[str]:
        """The command lines that change the world here, each tried on a copy."""
    def candidate_actions(self) -> list[str]:
        """Every command line valid_actions() tries (the same for every game)."""
    def action_mask(self) -> memoryview:
        """valid_actions() as one bool for each of candidate_actions(), in its order: a read-only
        memoryview (numpy.asarray takes it as a bool array)."""
    def compact_observation(self) -> memoryview:
        """The world as COMPACT_OBSERVATION_SIZE float32 numbers, a read-only memoryview: the
        room, the items carried, the items here, the preparations and the score over 100 (see
        docs/python.md)."""
    def privileged_facts(self) -> dict[str, Any]:
        """Privileged facts, which a player is never shown: every room with its exits, every
        object and where it is now, the game's flags. For agents that are allowed to know the map
        (as Jericho's world objects)."""
    def get_state(self) -> bytes:
        """The whole game and its screen as bytes (picklable)."""
    def set_state(self, state: bytes) -> None:
        """Goes back to a state from get_state(); a damaged one raises BadInput and changes nothing."""
    def state_hash(self) -> int:
        """A hash of the world alone, not of the screen or the move count."""
    def copy(self) -> "Game":
        """An independent game in the same state."""
    def __copy__(self) -> "Game": ...
    def __deepcopy__(self, memo: Any) -> "Game": ...
    def screen(self) -> list[str]:
        """The 25 rows of the screen, trailing blanks trimmed."""
    def info(self) -> Info:
        """Where the game stands, without a move."""
    def __reduce__(self) -> tuple[Any, ...]: ...
    def __getstate__(self) -> tuple[bool, bytes, bool]:
        """(skip_title, state, until_prompt)."""
    def __setstate__(self, state: tuple[bool, bytes, bool] | tuple[bool, bytes]) -> None:
        """Restores a pickled game in place; anything else raises TypeError or BadInput and
        changes nothing."""

class Infos(Sequence[Info]):
    """A step's info dicts, one for each game: a sequence (len, indexing, iteration, == with a
    list) whose dicts are made when first read, then kept; a program that reads none pays
    for none."""

    def __len__(self) -> int: ...
    @overload
    def __getitem__(self, index: int) -> Info: ...
    @overload
    def __getitem__(self, index: slice) -> list[Info]: ...
    def __iter__(self) -> Iterator[Info]: ...
    def tolist(self) -> list[Info]:
        """Every info dict, in a list."""
    def column(self, key: str) -> list[Any]:
        """One key's value for every game, in a list (KeyError for a key the infos do not have)."""

class VectorGame:
    """Many games stepped at once over a pool of threads, the interpreter lock let go.

    A game that ended (or reached max_episode_steps) on one step is reset on its next: that
    step's line is not typed, and its result is the new game's first answer, with reward 0 and
    terminated and truncated False (Gymnasium's next-step autoreset)."""

    def __init__(self, num_envs: int, *, skip_title: bool = True, threads: Optional[int] = None,
                 max_episode_steps: Optional[int] = None) -> None:
        """num_envs games (1 to 2**20); threads None for one per core (at most one per game);
        max_episode_steps None for no cap. A bad value raises BadInput."""
    @property
    def num_envs(self) -> int: ...
    @property
    def threads(self) -> int: ...
    @property
    def skip_title(self) -> bool: ...
    @property
    def max_episode_steps(self) -> Optional[int]: ...
    def __len__(self) -> int: ...
    def reset(self) -> tuple[list[str], Infos]:
        """Every game anew: (observations, infos), a list and an Infos of num_envs each."""
    def step(self, commands: Sequence[str]) -> tuple[list[str], list[int], list[bool], list[bool], Infos]:
        """One command line for each game (a list or tuple): (observations, rewards, terminated,
        truncated, infos), lists of num_envs each and an Infos. A wrong count or a bad line
        raises BadInput (TypeError for a non-str) before any game moves."""
    def reset_arrays(self) -> tuple[tuple[str, ...], dict[str, Array]]:
        """reset in Gymnasium's vector form, what QuobbVectorEnv returns: (observations, infos), a
        tuple of str and a dict of numpy arrays, each key's values (int64, bool, or the info's str
        and tuples as objects) and beside it "_" + key, the mask of the games that have it (all).
        Needs numpy."""
    def step_arrays(self, commands: Sequence[str]) -> tuple[tuple[str, ...], Array, Array, Array, dict[str, Array]]:
        """step in Gymnasium's vector form: (observations, rewards, terminated, truncated, infos),
        a tuple of str, numpy arrays of float64, bool and bool, and the infos as reset_arrays
        gives them. Needs numpy."""
    def state_hashes(self) -> list[int]:
        """Each game's state_hash(), in order."""

    def action_masks(self) -> memoryview:
        """Each game's action_mask(), made on the batch's threads: a read-only memoryview of
        num_envs rows of len(candidate_actions()) bools (none set for a game awaiting its reset)."""
    def compact_observations(self) -> memoryview:
        """Each game's compact_observation(), made on the batch's threads: a read-only memoryview of
        num_envs rows of COMPACT_OBSERVATION_SIZE float32 numbers."""
    def valid_actions(self) -> list[list[str]]:
        """Each game's valid_actions(), made on the batch's threads: a list of lists of str."""