#!/usr/bin/env python3
"""The tones in a capture of the speaker, for the sound test.

  tones.py FILE   FILE holds 16-bit little-endian mono samples at 48 kHz: what a player heard of
                  a session with the start-up click, a game that ends in a hit and a new best time.

Prints one line per tone found and checks that the tones are the click, the hit sound's two notes
and the best-time beep, in that order, each in one piece (a silence over 1 ms ends a tone), at its
pitch (by its zero crossings) and its length (within the 1.5 ms fade at its ends), and the hit's
second note as far after its first as the game places it. Exit status 1 when they are not.
"""
import array
import sys

RATE = 48000
SPEAKER_HZ = 1193182
TICK = 2048 / SPEAKER_HZ  # one sound-clock tick, seconds
GAP = RATE // 1000  # a silence longer than this ends a tone
QUIET = 4  # samples within this of zero are silence: the fades start and end below it
RAMP = RATE * 15 // 10000  # the fade at each end of a tone

# The game's sounds: name, divisor, sounding ticks, ticks from its start to the next tone's.
EXPECTED = [
    ("click", 564, 16, None),
    ("hit, first note", 282, 16, 18),
    ("hit, second note", 9039, 63, None),
    ("beep", 1492, 144, None),
]


def read(path):
    samples = array.array("h")
    with open(path, "rb") as f:
        data = f.read()
    samples.frombytes(data[: len(data) // 2 * 2])
    if sys.byteorder == "big":
        samples.byteswap()
    return samples


def find_tones(s):
    """Runs of sound as (first, end, longest silence inside), in samples."""
    tones = []
    start = None
    last = None  # the last sounding sample
    longest = 0
    for n, v in enumerate(s):
        if -QUIET <= v <= QUIET:
            continue
        if start is not None and n - last - 1 > GAP:
            tones.append((start, last + 1, longest))
            start = None
        if start is None:
            start, longest = n, 0
        else:
            longest = max(longest, n - last - 1)
        last = n
    if start is not None:
        tones.append((start, last + 1, longest))
    return tones


def pitch(s, first, end):
    """Hz from the rising zero crossings away from the fades."""
    crossings = []
    for n in range(first + RAMP + 1, end - RAMP):
        a, b = s[n - 1], s[n]
        if a < 0 <= b:
            crossings.append(n - 1 + (-a) / (b - a))
    if len(crossings) < 2:
        return 0.0
    return (len(crossings) - 1) * RATE / (crossings[-1] - crossings[0])


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    s = read(sys.argv[1])
    tones = find_tones(s)
    print(f"{len(s)} samples ({len(s) / RATE:.2f} s), {len(tones)} tones")
    failures = []
    heard = []  # the game's sound each tone is, by its pitch
    for first, end, longest in tones:
        hz = pitch(s, first, end)
        peak = max(abs(v) for v in s[first:end])
        line = (f"  at {first / RATE:8.3f} s: {hz:7.1f} Hz, {(end - first) / RATE * 1000:6.1f} ms, "
                f"peak {peak}, longest silence inside {longest / RATE * 1000:.2f} ms")
        which = None
        for i, (name, divisor, ticks, _) in enumerate(EXPECTED):
            want_hz = SPEAKER_HZ / divisor
            if abs(hz / want_hz - 1) <= 0.005:
                which = i
                want = ticks * TICK * RATE
                line += f"  [{name}: {want_hz:.1f} Hz, {want / RATE * 1000:.1f} ms]"
                if not want - 2 * RAMP <= end - first <= want + 1:
                    failures.append(f"the {name} lasts {(end - first) / RATE * 1000:.2f} ms, "
                                    f"not {want / RATE * 1000:.2f} ms")
        if which is None:
            line += "  [none of the game's sounds]"
            failures.append(f"a tone of {hz:.1f} Hz at {first / RATE:.3f} s")
        heard.append(which)
        print(line)
    for i, (name, _, _, _) in enumerate(EXPECTED):
        pieces = heard.count(i)
        if pieces == 0:
            failures.append(f"the {name} was not heard")
        elif pieces > 1:
            failures.append(f"the {name} was heard in {pieces} pieces (or more than once)")
    known = [h for h in heard if h is not None]
    if known != sorted(known):
        failures.append("the game's sounds were heard out of order")
    for i, (name, _, _, apart) in enumerate(EXPECTED):
        if apart is not None and heard.count(i) == 1 and heard.count(i + 1) == 1:
            got = tones[heard.index(i + 1)][0] - tones[heard.index(i)][0]
            want = apart * TICK * RATE
            print(f"  the {name} to the next: {got / RATE * 1000:.2f} ms "
                  f"[{want / RATE * 1000:.2f} ms]")
            if abs(got - want) > GAP / 2:
                failures.append(f"the note after the {name} starts {got / RATE * 1000:.2f} ms "
                                f"after it, not {want / RATE * 1000:.2f} ms")
    for f in failures:
        print(f"FAIL: {f}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
