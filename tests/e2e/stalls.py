#!/usr/bin/env python3
"""The stalls of a live session (the program stopped with SIGSTOP and let go with SIGCONT) against
the demo it kept: a stall the game ran through must have made the clock pass edges outside a
wait, which the demo tells as a `late` line (or, where the stall ended in a wait for the sound
device, a `wait` line).

  stalls.py check DEMO TRACE STALLS
      STALLS has a line "STOP CONT KIND" a stall: the wall-clock seconds just before SIGSTOP and
      just before SIGCONT, and where it was meant to fall:
        sure     where the stall is longer than any wait of the game there (a tick in play, 8
                 ticks for the beep after a game), so edges came while it was not in one;
        startup  while the game starts: as sure when the game had not drawn its title screen
                 before it, else it may have gone by in the title screen's half-second wait.
      A stall that came before the clock started (the start line is later) costs the game no
      tick. Prints one line a stall and the demo's count of late and wait lines; exit 1 when a
      stall that must show in the demo does not.
"""
import json
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pictures  # noqa: E402

# The first pass after SIGCONT catches the clock up: it comes as soon as the program runs again,
# which on a loaded machine may take a while.
RESUME_TICKS = 36


def demo_clock(path):
    late, waits = [], []
    with open(path) as f:
        for line in f:
            words = line.split("#")[0].split()
            if words[:1] == ["late"]:
                late.append((int(words[1]), int(words[2])))
            elif words[:1] == ["wait"]:
                waits.append((int(words[1]), int(words[2])))
    return late, waits


def title_tick(trace_path):
    with open(trace_path, encoding="utf-8") as f:
        for line in f:
            if line.strip():
                item = json.loads(line)
                if item.get("event") == "title":
                    return item["tick"]
    return None


def check(demo_path, trace_path, stalls_path):
    start = pictures.demo_start_nanos(demo_path)
    late, waits = demo_clock(demo_path)
    title = title_tick(trace_path)
    failures = 0
    with open(stalls_path) as f:
        stalls = [line.split() for line in f if line.strip()]
    for n, (stop, cont, kind) in enumerate(stalls, 1):
        stop, cont = float(stop), float(cont)
        ms = round((cont - stop) * 1000)
        if pictures.since_start_nanos(start, cont) <= 0:
            print(f"stall {n} ({ms} ms): before the clock started, which it did after it")
            continue
        first, last = pictures.tick_at(demo_path, stop), pictures.tick_at(demo_path, cont)
        # The edges of the stall are passed at once, at the first service call after it (or at
        # the end of a wait for the sound): the first such line from its end on, before the next
        # stall.
        until = last + RESUME_TICKS
        if n < len(stalls):
            until = min(until, max(last, pictures.tick_at(demo_path, float(stalls[n][0]))))
        clock = sorted([(t, c, "late") for t, c in late] + [(t, c, "wait") for t, c in waits],
                       key=lambda line: line[1])
        caught = next((f"{k} {t} {c}" for t, c, k in clock if last - 1 <= t <= until), None)
        what = f"stall {n} ({ms} ms, ticks {first} to {last})"
        must = kind == "sure" or (kind == "startup" and (title is None or title >= last - 1))
        if caught:
            print(f"{what}: {caught}")
        elif not must:
            print(f"{what}: no late or wait line; the title screen (tick {title}) was up before "
                  f"it, and its wait may take a stall")
        else:
            print(f"{what}: the demo has no late or wait line from tick {last - 1} to {until}: "
                  f"the program ran through a stall of more than its longest wait, but its clock "
                  f"passed no edge outside a wait", file=sys.stderr)
            failures += 1
    print(f"the demo has {len(late)} late and {len(waits)} wait lines")
    return 1 if failures else 0


def main(argv):
    if len(argv) == 5 and argv[1] == "check":
        return check(argv[2], argv[3], argv[4])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
