"""What a sound server's monitor heard, against the game's own recording of the same sound.

  monitor_tones.py record OUT       reads raw s16le mono 48 kHz from stdin (parec) into OUT.raw,
                                    noting in OUT.times when each piece arrived (ns of the
                                    realtime clock) and creating OUT.sounding at the first sound
  monitor_tones.py compare REF.wav SKIP REC...
                                    REC are recordings made one after another (the server
                                    restarted between them); SKIP is a comma-separated list of
                                    FROM:TO realtime ns: what arrived then is not compared (a
                                    server that paused delivers what it owes its monitor in a
                                    burst as it goes on, or came back), and each stretch between
                                    them must hold enough to compare. Every 50 ms heard where the reference
                                    holds one pitch must have that pitch at the same time of the
                                    game, counted from the first note: in pitch and in time, so
                                    neither late nor lost (a few silent ones, dropouts of a busy
                                    machine, aside). Prints a summary; exits 1 on a fault.
"""

import array
import os
import sys
import time
import wave

RATE = 48000
WINDOW = RATE // 20  # 50 ms
SOUNDING = 1000  # a sample this loud is sound (the game's peak is some 8000)


def record(out):
    samples = open(out + ".raw", "wb")
    times = open(out + ".times", "w")
    total = 0
    heard = False
    stdin = sys.stdin.buffer
    while True:
        piece = stdin.read1(65536)
        if not piece:
            break
        now = time.time_ns()
        samples.write(piece)
        samples.flush()
        total += len(piece)
        times.write(f"{total // 2} {now}\n")
        times.flush()
        if not heard:
            a = array.array("h", piece[: len(piece) // 2 * 2])
            if any(abs(x) >= SOUNDING for x in a):
                heard = True
                open(out + ".sounding", "w").close()


def load(out):
    data = open(out + ".raw", "rb").read()
    x = array.array("h", data[: len(data) // 2 * 2])
    marks = [tuple(map(int, line.split())) for line in open(out + ".times")]
    return x, marks


def arrival(marks, i):
    """Realtime ns at which the piece holding sample i reached the monitor's reader."""
    return next((at for end, at in marks if end > i), None)


def wall(marks, i):
    """Realtime ns at which sample i was heard: its piece's arrival, less what came after it."""
    for end, at in marks:
        if end > i:
            return at - (end - i) * 1_000_000_000 // RATE
    return None


def pitch(x, i, n=WINDOW):
    """Fundamental in Hz of x[i, i + n) from its upward zero crossings; 0 for silence."""
    if i < 0 or i + n > len(x):
        return None
    if max(abs(v) for v in x[i:i + n]) < SOUNDING:
        return 0.0
    first = last = None
    count = 0
    for k in range(i + 1, i + n):
        a, b = x[k - 1], x[k]
        if a < 0 <= b:
            t = k - 1 + a / (a - b)
            first = t if first is None else first
            last = t
            count += 1
    return 0.0 if count < 2 else (count - 1) * RATE / (last - first)


def onsets(x, after_sound_only=False):
    """Where a note begins after at least 60 ms of silence (from the start too, unless
    after_sound_only: the first sound a recording hears may begin in the middle of a note)."""
    found = []
    quiet = RATE if not after_sound_only else 0
    for i, v in enumerate(x):
        if abs(v) < SOUNDING:
            quiet += 1
            continue
        if quiet >= RATE * 60 // 1000:
            found.append(i)
        quiet = 0
    return found


def compare(ref_path, skip, recordings):
    with wave.open(ref_path) as w:
        ref = array.array("h", w.readframes(w.getnframes()))
    recs = [load(r) for r in recordings]
    ref_onsets = onsets(ref)
    heard = onsets(recs[0][0], after_sound_only=True)
    if not ref_onsets or not heard:
        print("no note begins in the reference or in the first recording")
        return 1
    skips = [tuple(int(t) for t in s.split(":")) for s in skip.split(",") if s]
    margin = RATE * 80 // 1000  # the reference must hold its pitch this long either side
    ref_on = ref_onsets[0]

    def wanted(at, origin):
        """The reference's pitch at the game's time of wall time `at`; None near an edge or in silence."""
        r = ref_on + (at - origin) * RATE // 1_000_000_000
        want = [pitch(ref, r + d) for d in (-margin, 0, margin)]
        if None in want or want[0] == 0 or max(want) - min(want) > 0.01 * want[1]:
            return None
        return want[1]

    def agreement(origin):
        """How many of the first recording's windows before any disturbance have the pitch the
        game played at their time, were the game's time to begin at `origin`."""
        x, marks = recs[0]
        agreed = 0
        for i in range(0, len(x) - WINDOW, WINDOW):
            at = wall(marks, i)
            if at is None or any(arrival(marks, i) > a for a, _ in skips):
                continue
            want = wanted(at, origin)
            got = pitch(x, i)
            if want and got and abs(got / want - 1) <= 0.03:
                agreed += 1
        return agreed

    # The game's time is where the first notes the first recording hears begin. A dropout on a
    # loaded machine can cut a note in two, and a note's first milliseconds can read an octave
    # off (the title's notes are octaves apart): each of the first onsets heard is tried against
    # each of the game's notes of its pitch or an octave either side, and the one that puts
    # most of what was heard before the first disturbance in step is taken. Only that stretch
    # chooses it, so a game late after a disturbance still shows below.
    candidates = set()
    for first in heard[:6]:
        hz = pitch(recs[0][0], first + WINDOW // 4)
        if not hz:
            continue
        for r in ref_onsets:
            want = pitch(ref, r + WINDOW // 4)
            if want and any(abs(want / (hz * k) - 1) < 0.02 for k in (0.5, 1, 2)):
                candidates.add(wall(recs[0][1], first) - (r - ref_on) * 1_000_000_000 // RATE)
    if not candidates:
        print("none of the first notes heard is one of the game's")
        return 1
    origin = max(sorted(candidates), key=agreement)
    faults = []
    # Windows compared before the first disturbance, between it and the next, and so on.
    compared = [0] * (len(skips) + 1)
    silent = [0] * (len(skips) + 1)
    wrong = [0] * (len(skips) + 1)
    for n, (x, marks) in enumerate(recs):
        for i in range(0, len(x) - WINDOW, WINDOW):
            at = wall(marks, i)
            came = arrival(marks, i)
            if at is None or any(a <= came <= b for a, b in skips):
                continue
            r = ref_on + (at - origin) * RATE // 1_000_000_000
            want = [pitch(ref, r + d) for d in (-margin, 0, margin)]
            if None in want or want[0] == 0 or max(want) - min(want) > 0.01 * want[1]:
                continue  # near an edge, or silence in the reference
            got = pitch(x, i)
            era = sum(came > b for a, b in skips)
            compared[era] += 1
            if got == 0:
                # A dropout (a busy machine starved the server or the game a moment) is not a
                # note played late or lost for good, as long as there are few.
                silent[era] += 1
            elif abs(got / want[1] - 1) > 0.03:
                wrong[era] += 1
                faults.append(f"recording {n + 1} at {(at - origin) / 1e9:.2f} s of the game: "
                              f"heard {got:.1f} Hz, the game played {want[1]:.1f} Hz")
    print(f"50 ms windows compared before, between and after the disturbances: {compared}")
    for f in faults[:10]:
        print(f)
    # A note late or lost is wrong for a whole stretch of windows; one or two on their own are
    # the recorder's own lateness on a loaded machine, near an edge.
    failed = False
    for era, (n, quiet, bad) in enumerate(zip(compared, silent, wrong)):
        if quiet * 6 > n or bad > 2:
            print(f"stretch {era + 1}: of {n} windows, {quiet} silent and {bad} in another pitch")
            failed = True
    if failed or min(compared) < 8:
        if not failed:
            print("too little of a stretch could be compared: no sound there")
        return 1
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "record":
        record(sys.argv[2])
    else:
        sys.exit(compare(sys.argv[2], sys.argv[3], sys.argv[4:]))
