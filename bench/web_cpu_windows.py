#!/usr/bin/python3
"""The game's page against the sharp baseline in Chromium, with sound, in two windows of each
page one after the other: from 2 s to 12 s after its first picture (the window of
bench/web_budgets.py's CPU figure) and from 12 s to 22 s, to tell what the page costs in its first
seconds from what it costs in play that goes on:

  web_cpu_windows.py SITE_DIR WORK_DIR [ROUNDS]

One browser shows the two pages in turn for a minute first; then ROUNDS (6) rounds, each
measuring each page twice in mirrored order, as web_budgets.py does. Prints each round's two
ratios and their medians. With PULSE_SERVER set the sound goes there (bench/web_budgets.sh
starts a null sink).
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

SITE, WORK = sys.argv[1], sys.argv[2]
ROUNDS = int(sys.argv[3]) if len(sys.argv) > 3 else 6
sys.argv = [sys.argv[0], SITE, WORK]  # what web_budgets reads as it is loaded
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_budgets as w  # noqa: E402


def shown(b, page):
    url, ready, _, running = page
    b.get(url)
    if ready == w.GAME_READY:
        w.through_gate(b)
    w.wait(b, ready)
    return running


def main():
    folder = os.path.join(WORK, "site")
    shutil.copytree(SITE, folder)
    for f in ("live_play.demo", "web_baseline.html"):
        shutil.copy(os.path.join(w.ROOT, "bench", f), folder)
    port = w.free_port()
    server = subprocess.Popen(["python3", "-m", "http.server", "--bind", "127.0.0.1", str(port)],
                              cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    base = f"http://127.0.0.1:{port}/"
    b = w.Chromium()
    try:
        game = base + "?demo=live_play.demo"
        shown(b, (game, w.GAME_READY, True, None))
        rect = b.js("const r = document.getElementById('screen').getBoundingClientRect();"
                    "return [r.width, r.height]")
        _, pages = w.pages_at(game, base + "web_baseline.html", rect)
        start = time.time()
        while time.time() - start < 60:
            for name in (("game", True), ("sharp", True)):
                shown(b, pages[name])
                time.sleep(5)
        rounds = []
        for n in range(ROUNDS):
            order = [("sharp", True), ("game", True), ("game", True), ("sharp", True)]
            if n % 2:
                order.reverse()
            seconds = {}
            for name in order:
                running = shown(b, pages[name])
                b.click()  # the gesture that lets sound start
                w.wait(b, running, 10)
                time.sleep(2)
                c0 = w.cpu_seconds(b.pids())
                time.sleep(10)
                c1 = w.cpu_seconds(b.pids())
                time.sleep(10)
                c2 = w.cpu_seconds(b.pids())
                if name[0] == "game" and b.js("return najcas.done"):
                    raise SystemExit("web_cpu_windows: the play demo ended before the windows")
                early, later = seconds.get(name[0], (0.0, 0.0))
                seconds[name[0]] = (early + c1 - c0, later + c2 - c1)
            rounds.append(seconds)
            print(f"round {n + 1}: 2-12 s {seconds['game'][0] / seconds['sharp'][0]:.2f} x, "
                  f"12-22 s {seconds['game'][1] / seconds['sharp'][1]:.2f} x", flush=True)
        for i, what in enumerate(("2-12 s", "12-22 s")):
            rs = [r["game"][i] / r["sharp"][i] for r in rounds]
            print(f"Chromium, the game against the sharp baseline with sound, {what} after the first "
                  f"picture: median {statistics.median(rs):.2f} x (of {len(rs)} rounds: "
                  f"{min(rs):.2f} to {max(rs):.2f})", flush=True)
    finally:
        b.quit()
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
