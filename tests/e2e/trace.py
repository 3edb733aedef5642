#!/usr/bin/env python3
"""Reads a trace (JSON Lines) of a run for the end-to-end test.

  trace.py state FILE    where the run was when it ended: title, play or gameover (exit 1 when
                         the trace does not end with the end event)
  trace.py steady FILE   every game's frames came one a tick, from the tick after its start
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


def steady(trace):
    games, frames, expect = 0, 0, None
    for n, line in enumerate(trace, 1):
        event = line.get("event")
        if event == "play":
            games, expect = games + 1, line["tick"] + 1
        elif event is None:
            if expect is None or line["tick"] != expect:
                print(f"line {n}: a frame at tick {line['tick']}, where the frame of tick "
                      f"{expect} was due: the game fell behind its clock", file=sys.stderr)
                return 1
            frames, expect = frames + 1, expect + 1
        else:
            expect = None
    print(f"{games} games, {frames} frames, one a tick")
    return 0


def saved(trace):
    found = [line for line in trace if line.get("event") == "saved"]
    print(f"{found[-1]['minutes']} {found[-1]['tenths']}" if found else "none")
    return 0


def main(argv):
    commands = {"state": state, "steady": steady, "saved": saved}
    if len(argv) != 3 or argv[1] not in commands:
        print(__doc__, file=sys.stderr)
        return 2
    return commands[argv[1]](lines(argv[2]))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
