#!/usr/bin/env python3
"""Reads a trace (JSON Lines) of a run for the end-to-end test.

  trace.py state FILE    where the run was when it ended: title, play or gameover (exit 1 when
                         the trace does not end with the end event)
  trace.py steady FILE [DEMO]
                         every game's frames came one a tick, from the tick after its start;
                         with the demo of the run, a frame may come later where the clock
                         passed edges outside a wait (a late line at a tick after the frame
                         before it, up to its own), and says how many did
  trace.py saved FILE    "MINUTES TENTHS" of the last record saved, or "none"
"""
import json
import sys


def lines(path):
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f if line.strip()]


def state(trace):
    if not trace or trace[-1].get("event") != "end":
        last = json.dumps(trace[-1]) if trace else "nothing"
        print(f"the trace does not end with the end event; its last line is {last}",
              file=sys.stderr)
        return 1
    where = "start-up"
    for line in trace[:-1]:
        event = line.get("event")
        if event == "title":
            where = "title"
        elif event == "play":
            where = "play"
        elif event == "gameover":
            where = "gameover"
    print(where)
    return 0


def late_ticks(demo_path):
    ticks = []
    with open(demo_path) as f:
        for line in f:
            words = line.split("#")[0].split()
            if words[:1] in (["late"], ["wait"]):
                ticks.append(int(words[1]))
    return ticks


def steady(trace, late=None):
    games, frames, behind, expect = 0, 0, 0, None
    for n, line in enumerate(trace, 1):
        event = line.get("event")
        if event == "play":
            games, expect = games + 1, line["tick"] + 1
        elif event is None:
            tick = line["tick"]
            caught_up = late is not None and expect is not None and tick > expect and \
                any(expect <= t <= tick for t in late)
            if expect is None or (tick != expect and not caught_up):
                print(f"line {n}: a frame at tick {tick}, where the frame of tick {expect} was "
                      f"due" + (" and the clock passed no edge outside a wait in between"
                                if late is not None else "") + ": the game fell behind its clock",
                      file=sys.stderr)
                return 1
            frames, behind, expect = frames + 1, behind + caught_up, tick + 1
        else:
            expect = None
    print(f"{games} games, {frames} frames, one a tick" +
          (f" ({behind} after the clock passed edges outside a wait)" if late is not None else ""))
    return 0


def saved(trace):
    found = [line for line in trace if line.get("event") == "saved"]
    print(f"{found[-1]['minutes']} {found[-1]['tenths']}" if found else "none")
    return 0


def main(argv):
    commands = {"state": state, "steady": steady, "saved": saved}
    if len(argv) == 4 and argv[1] == "steady":
        return steady(lines(argv[2]), late_ticks(argv[3]))
    if len(argv) != 3 or argv[1] not in commands:
        print(__doc__, file=sys.stderr)
        return 2
    return commands[argv[1]](lines(argv[2]))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
