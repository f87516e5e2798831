"""The environments' rewards: ``"score"``, the game's own score change (the default, so that
results compare), and ``"progress"``, which adds ``PROGRESS_REWARD`` for each row of the game's
progress table (``quobb.progress_steps()``, ``info["progress"]``) that comes to hold on a
step and takes it back for each that stops holding (a hook put down again): the change of a
potential, so going back and forth earns nothing, and a win earns 100 + 13.

Needs numpy only for a batch's rewards, and Gymnasium not at all: both environments read it.
"""

# A row of progress, in the score's points: small beside the smallest deposit (10).
PROGRESS_REWARD = 1.0
REWARDS = ("score", "progress")


def checked(reward):
    """`reward` if it names a reward, else ValueError."""
    if reward not in REWARDS:
        raise ValueError(f"reward is one of {REWARDS}, not {reward!r}")
    return reward


def reward_of(kind, score_change, progress_before, progress_after):
    """One step's reward of `kind` from its score change and the progress tuples before and after."""
    if kind == "progress":
        return float(score_change) + PROGRESS_REWARD * (len(progress_after) - len(progress_before))
    return float(score_change)


def progress_counts(progress):
    """How many progress rows hold in each game, from a batch's column of progress tuples."""
    import numpy as np

    return np.fromiter(map(len, progress), dtype=np.int64, count=len(progress))


def batch_rewards(kind, score_changes, progress, moves, counts_before):
    """A batch step's rewards of `kind` (float64) and its progress counts, from the step's score
    changes and its columns of progress tuples and moves. A game reset on this step (moves 0)
    starts from its own first progress, with no reward for it."""
    import numpy as np

    rewards = np.asarray(score_changes, dtype=np.float64)
    counts = progress_counts(progress)
    if kind == "progress":
        restarted = np.asarray(moves) == 0
        rewards = rewards + PROGRESS_REWARD * np.where(restarted, 0, counts - counts_before)
    return rewards, counts
