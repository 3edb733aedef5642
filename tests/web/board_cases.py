#!/usr/bin/python3
"""The page served by najcas-board, in Chromium, Firefox and WebKit where each can be driven so:
today's run played by keys to a game over and put on the board under a name; the board lists it
with the score the board computed, which is the page's own time for that game; "Watch" replays
it to the same trace; a second name with the same key; a name held from another browser profile
refused with its message; a run sent while the board cannot be reached kept and sent once the
page is online again; the board's words in Slovenian; a page with no board shows none of it.

  BOARD=path/to/najcas-board board_cases.py SITE_DIR NAJCAS WORK_DIR

Each case prints a line per engine; an engine that cannot be driven as a case needs says so in a
note. The exit status is the number of cases that failed.
"""
import itertools
import json
import os
import shutil
import subprocess
import sys
import time
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_test as t  # noqa: E402  (reads the same arguments)
from web_test import Failure, check, js, wait_for  # noqa: E402
import page_cases as p  # noqa: E402

WORK = t.WORK
BOARD = os.environ.get("BOARD", os.path.join(os.path.dirname(t.NAJCAS), "najcas-board"))


class Board:
    """najcas-board serving the site and the API on a port of its own, with its runs in a SQLite
    file of the case's; stopped and started again on the same port and file."""

    def __init__(self, site):
        self.site, self.port = site, t.free_port()
        self.db = os.path.join(WORK, "board.sqlite")
        self.log = os.path.join(WORK, "board.log")
        self.process = None

    def start(self):
        self.process = subprocess.Popen(
            [BOARD, "--listen", f"127.0.0.1:{self.port}", "--db", "sqlite:" + self.db,
             "--site", self.site, "--workers", "2", "--posts-per-minute", "0",
             "--reads-per-minute", "0"],
            stdout=open(self.log, "a"), stderr=subprocess.STDOUT)
        deadline = time.time() + t.TIMEOUT
        while time.time() < deadline:
            check(self.process.poll() is None, f"najcas-board stopped: see {self.log}")
            try:
                self.api("api/daily")
                return
            except OSError:
                time.sleep(0.05)
        raise Failure("najcas-board did not start")

    def stop(self):
        if self.process:
            self.process.terminate()
            self.process.wait(30)
            self.process = None

    def url(self, query=""):
        return f"http://127.0.0.1:{self.port}/{query}"

    def api(self, path):
        with urllib.request.urlopen(self.url(path), timeout=10) as r:
            return json.loads(r.read())


# Sessions of today's run meet the same balls, and a game left alone ends at the same tick: a
# session played the same way is the same session, and the board takes it as the same run. Each
# session of the cases starts its game this many ticks later than the one before.
TICKS_APART = 12
sessions = itertools.count()


def play_todays_run(b, query="?daily"):
    """Today's run from the board's page, one game played to the hit, and the session ended:
    the page's own time of that game. Every session so played is another."""
    b.d.get(BOARD_SERVER.url(query))
    t.through_gate(b.d, b.name)
    title = wait_for(b.d, "return najcas.daily !== null && najcas.events.length > 0 && "
                          "najcas.events[0].tick + 1", f"{b.name}: today's run's title") - 1
    wait_for(b.d, f"return najcas.pictureTick >= {title + TICKS_APART * next(sessions)}",
             f"{b.name}: the title's ticks")
    p.game(b)
    over = wait_for(b.d, "return najcas.events.find(e => e.event === 'gameover')",
                    f"{b.name}: the hit")
    p.end_of_session(b)
    wait_for(b.d, "return najcas.done && najcas.session !== null", f"{b.name}: the session")
    return over


def put_on_board(b, name, results_before):
    """The offer's "Put it on the board", the name, and its button: the board's answer."""
    if not shown(b, "put"):
        js(b.d, "document.getElementById('put-open').click()")
        wait_for(b.d, "return document.activeElement.id === 'board-name'", f"{b.name}: the name's field")
    js(b.d, "document.getElementById('board-name').value = " + json.dumps(name))
    js(b.d, "document.getElementById('submit').click()")
    return wait_for(b.d, f"return najcas.boardResults.length > {results_before} && "
                         f"najcas.boardResults[{results_before}]", f"{b.name}: the board's answer")


def shown(b, element_id):
    return js(b.d, f"const e = document.getElementById('{element_id}');"
                   "return !!e && e.offsetParent !== null && getComputedStyle(e).display !== 'none'"
                   " && getComputedStyle(e).visibility === 'visible'")


# What of the page's own lies over the picture, the board's view with it.
OVER = """
  const c = document.getElementById('screen').getBoundingClientRect(), over = [];
  for (const e of document.querySelectorAll('#boardview, #boardview *, #dock, #dock *, #offer, #offer *')) {
    const r = e.getBoundingClientRect(), s = getComputedStyle(e);
    if (r.width === 0 || r.height === 0 || s.display === 'none' || s.visibility === 'hidden') continue;
    if (r.right > c.left + 0.5 && r.left < c.right - 0.5 && r.bottom > c.top + 0.5 &&
        r.top < c.bottom - 0.5) over.push(e.id || e.className || e.tagName);
  }
  return over;
"""


def todays_run_on_the_board(engine):
    tag = engine.name
    names = [tag + " one", tag + " two"]
    b = p.running(engine, 1024, 768)
    try:
        # Today's run, said as such, from the board's day.
        over = play_todays_run(b, "?daily&trace")
        daily = BOARD_SERVER.api("api/daily")
        got = js(b.d, "return [najcas.daily, document.title]")
        check(got[0]["day"] == daily["day"] and got[0]["start"] == daily["start"] and
              got[0]["from"] == "board", f"{tag}: today's run is the board's ({got[0]}, {daily})")
        check(("Today's run, " + daily["day"]) in got[1], f"{tag}: the title says so ({got[1]!r})")
        session, trace = js(b.d, "return [najcas.session, najcas.trace]")
        check("start " + daily["start"] in session.splitlines(),
              f"{tag}: the session starts at the day's start")
        check(shown(b, "put-open") and not shown(b, "boardview"),
              f"{tag}: the offer to put it on the board")
        # Put on the board: the board's score is the page's own time of the game.
        result = put_on_board(b, names[0], 0)
        check(result["ok"], f"{tag}: put on the board ({result})")
        run = result["run"]
        check(run["name"] == names[0], f"{tag}: a run of its own ({run})")
        check(run["tenths"] == over["tenths"] and run["time"] == over["time"],
              f"{tag}: the board's score {run['time']} is the page's {over['time']}")
        check(run["daily"] == daily["day"] and run["dailyRank"] >= 1 and run["live"],
              f"{tag}: on today's board, played live ({run})")
        note = js(b.d, "return document.getElementById('board-note').textContent")
        check(run["time"] in note and "today's run" in note, f"{tag}: the answer shown ({note!r})")
        # The board (shown again with the run on it): it lists the run, with the player's place,
        # nothing over the picture.
        view = wait_for(b.d, "return najcas.boardView && najcas.boardView.ok && "
                             f"najcas.boardView.entries.some(e => e.id === {run['id']}) && "
                             "najcas.boardView", f"{tag}: today's board")
        listed = [e for e in view["entries"] if e["id"] == run["id"]]
        check(listed and listed[0]["tenths"] == over["tenths"] and listed[0]["name"] == names[0],
              f"{tag}: today's board lists the run ({view['entries']})")
        check(view["own"] and view["own"]["listed"] and view["own"]["id"] == run["id"],
              f"{tag}: the player's own place ({view['own']})")
        check(shown(b, "boardview") and not js(b.d, OVER),
              f"{tag}: the board beside the picture, not over it ({js(b.d, OVER)})")
        js(b.d, "document.getElementById('board-all').click()")
        wait_for(b.d, "return najcas.boardView.board === 'all' && "
                      f"najcas.boardView.entries.some(e => e.id === {run['id']})",
                 f"{tag}: the board of all time lists it")
        # Watch: the run replayed from the board, to the trace the page's own game made.
        js(b.d, f"document.querySelector('#board-list li[data-run=\"{run['id']}\"] button.watch').click()")
        wait_for(b.d, f"return location.search.includes('watch={run['id']}')", f"{tag}: Watch")
        b.d.get(BOARD_SERVER.url(f"?watch={run['id']}&trace"))
        t.through_gate(b.d, tag)
        wait_for(b.d, "return najcas.replay && najcas.events.length > 0", f"{tag}: the replay")
        said = js(b.d, "return document.getElementById('replay').textContent")
        check(said == f"Replay of {names[0]}'s run of {daily['day']}", f"{tag}: the replay's title ({said!r})")
        js(b.d, "document.getElementById('speed').click()")
        wait_for(b.d, "return najcas.done", f"{tag}: the end of the replay")
        watched = js(b.d, "return najcas.trace")
        t.write(f"board-{tag}.live.jsonl", trace)
        t.write(f"board-{tag}.watched.jsonl", watched)
        check(watched == trace, f"{tag}: the watched run's trace is the live one's "
                                f"(diff {WORK}/board-{tag}.live.jsonl {WORK}/board-{tag}.watched.jsonl)")
        check(shown(b, "play") and shown(b, "again"), f"{tag}: the replay leads on to the game")
        # A second name with the same key.
        play_todays_run(b)
        second = put_on_board(b, names[1], 0)
        check(second["ok"] and second["run"]["name"] == names[1], f"{tag}: a second name ({second})")
        held = js(b.d, "return JSON.parse(localStorage.getItem('najcas/board/names ' + najcas.board))")
        check(held == names, f"{tag}: both names held from here ({held})")
    finally:
        b.quit()
    # Another browser profile: the name is held by another key; and offline, the run is kept.
    b = p.running(engine, 1024, 768)
    try:
        play_todays_run(b)
        refused = put_on_board(b, names[0], 0)
        check(refused.get("reason") == "nameHeld",
              f"{tag}: a name held from another profile ({refused})")
        note = js(b.d, "return [document.getElementById('board-note').textContent,"
                       " document.activeElement.id]")
        check("held by another player: choose another name" in note[0] and note[1] == "board-name",
              f"{tag}: the refusal says so, with the name to change ({note})")
        offline(b)
        kept = put_on_board(b, tag + " three", 1)
        check(kept.get("reason") == "offline" and kept.get("kept"), f"{tag}: kept while offline ({kept})")
        note = js(b.d, "return document.getElementById('board-note').textContent")
        check("sent when the page is next online" in note, f"{tag}: said so ({note!r})")
        online(b)
        sent = wait_for(b.d, "return najcas.boardResults.length > 2 && najcas.boardResults[2]",
                        f"{tag}: the kept run sent once online")
        check(sent["ok"] and sent["run"]["name"] == tag + " three",
              f"{tag}: the kept run is on the board ({sent})")
        board = BOARD_SERVER.api("api/board?board=daily&limit=100")
        check(any(e["id"] == sent["run"]["id"] for e in board["entries"]),
              f"{tag}: today's board lists the kept run")
    finally:
        if BOARD_SERVER.process is None:
            BOARD_SERVER.start()
        b.quit()


def offline(b):
    if b.name == "Chromium":
        b.d.execute_cdp_cmd("Network.enable", {})
        b.d.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": True, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
    else:
        p.note(b, "cannot be taken offline by its driver: the board is stopped instead, and the "
                  "browser's 'online' event is sent by the page's script once it is back")
        BOARD_SERVER.stop()


def online(b):
    if b.name == "Chromium":
        b.d.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": False, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
    else:
        BOARD_SERVER.start()
        js(b.d, "window.dispatchEvent(new Event('online'))")


def case_todays_run_on_the_board():
    """Today's run played by keys to a game over and put on the board; the board lists it with
    its own score, the page's; Watch replays it to the same trace; a second name from the same
    browser; a held name refused in another profile; a run sent offline arrives once online."""
    # WEB_ENGINES=Chromium,Firefox picks engines by name (all by default).
    wanted = [n.lower() for n in os.environ.get("WEB_ENGINES", "").split(",") if n]
    failures = []
    for engine in p.engines(p.Chromium, p.Firefox, p.WebKit):
        if not wanted or engine.name.lower() in wanted:
            try:
                todays_run_on_the_board(engine)
            except Failure as e:  # the other engines are played all the same
                failures.append(str(e))
    check(not failures, "; ".join(failures))


def case_slovenian_and_no_board():
    """In Slovenian, today's run and the board speak Slovenian; a page served with no board
    shows nothing of one, and its today's run comes from the game's own rule; told of a board
    at another origin, it uses that board."""
    b = p.running(p.Chromium, languages="sl,en")
    try:
        b.d.get(BOARD_SERVER.url("?daily"))
        t.through_gate(b.d, "sl")
        wait_for(b.d, "return najcas.daily !== null && najcas.events.length > 0", "sl: the title")
        day = BOARD_SERVER.api("api/daily")["day"]
        said = js(b.d, "return [document.getElementById('daily').textContent,"
                       " document.getElementById('today').textContent]")
        check(said == [f"Današnja igra, {day}", "Današnja igra"], f"sl: today's run ({said})")
        js(b.d, "document.getElementById('board-open').click()")
        wait_for(b.d, "return najcas.boardView && najcas.boardView.ok", "sl: the board")
        title = js(b.d, "return document.getElementById('board-title').textContent")
        check(title.startswith(f"Današnja igra, {day}: prvih 100"), f"sl: the board's title ({title!r})")
    finally:
        b.quit()
    plain = t.Server(os.path.join(WORK, "plain-site"))
    shutil.copytree(t.SITE, plain.folder)
    plain.start()
    b = p.running(p.Chromium)
    try:
        b.d.get(plain.url("?daily"))
        t.through_gate(b.d, "no board")
        wait_for(b.d, "return najcas.daily !== null && najcas.events.length > 0", "no board: the title")
        got = js(b.d, "return [najcas.board, najcas.daily.from]")
        check(got == [None, "here"], f"no board: today's run from the rule here ({got})")
        check(not shown(b, "board-open"), "no board: no board button")
        p.end_of_session(b)
        wait_for(b.d, "return najcas.done", "no board: the end")
        check(not shown(b, "put-open") and shown(b, "download"),
              "no board: no offer to put it on one")
        # The same page told of a board at another origin (?board=URL) takes today's run from it
        # and shows its board: the board's API answers pages of any origin.
        board = BOARD_SERVER.url()
        b.d.get(plain.url("?daily&board=" + urllib.parse.quote(board, safe="")))
        t.through_gate(b.d, "another origin")
        wait_for(b.d, "return najcas.daily !== null && najcas.events.length > 0",
                 "another origin: the title")
        got = js(b.d, "return [najcas.board, najcas.daily.from !== 'here']")
        check(got == [board, True], f"another origin: today's run from the board ({got})")
        check(shown(b, "board-open"), "another origin: the board's button")
        js(b.d, "document.getElementById('board-open').click()")
        wait_for(b.d, "return najcas.boardView && najcas.boardView.ok", "another origin: the board")
    finally:
        b.quit()
        plain.stop()


# What of the page lies outside the window, the board's view with it (its list scrolls inside it).
OUTSIDE = p.OUTSIDE.replace("'#screen,", "'#boardview, #screen,")

# Window sizes (CSS pixels, device pixel ratio, touch) the board's parts must fit beside the
# picture.
SIZES = [(1024, 768, 1, False), (800, 600, 1, False), (1280, 720, 1, False),
         (844, 390, 3, True), (390, 844, 3, True)]
# The sizes with room for the picture at 1x beside the board's parts: it is shown no smaller.
ROOM_FOR_1X = {(1024, 768), (800, 600), (1280, 720)}


def case_board_at_every_size():
    """With a board, at every size, the picture keeps its place from the title through the
    offer at the end to the board's view, no smaller than 1x where the window has room for it,
    and nothing of the page's own lies over it or outside the window."""
    for engine in p.engines(p.Chromium, p.Firefox, p.WebKit):
        for width, height, dpr, touch in SIZES:
            if touch and not engine.touch:
                p.note(engine, f"has no touch screen to emulate: {width}x{height} is left out")
                continue
            where = f"{engine.name} {width}x{height}"
            b = p.running(engine, width, height, dpr, touch)
            try:
                b.d.get(BOARD_SERVER.url("?daily"))
                t.through_gate(b.d, where)
                wait_for(b.d, "return najcas.daily !== null && najcas.events.length > 0",
                         f"{where}: the title")
                place = js(b.d, p.PICTURE)
                if (width, height) in ROOM_FOR_1X:
                    shown_at = js(b.d, "return [najcas.scaling.width, najcas.scaling.height]")
                    check(shown_at[0] >= 640 and shown_at[1] >= 480,
                          f"{where}: the picture is {shown_at[0]}x{shown_at[1]}, below 1x")
                p.end_of_session(b)
                wait_for(b.d, "return najcas.done", f"{where}: the end")
                check(shown(b, "put-open"), f"{where}: the offer to put it on the board")
                seen = {"the end": js(b.d, p.PICTURE)}
                for when in ("the end", "the board"):
                    if when == "the board":
                        js(b.d, "document.getElementById('put-open').click()")
                        wait_for(b.d, "return najcas.boardView !== null", f"{where}: the board")
                        check(shown(b, "put"), f"{where}: the name to put the run on it under")
                        seen[when] = js(b.d, p.PICTURE)
                    over, outside = js(b.d, OVER), js(b.d, OUTSIDE)
                    check(not over, f"{where}, {when}: over the picture: {over}")
                    check(not outside, f"{where}, {when}: outside the window: {outside}")
                for when, box in seen.items():
                    check(all(abs(a - c) <= 1 for a, c in zip(box, place)),
                          f"{where}: the picture at {when} is {box}, not {place} as at the title")
            finally:
                b.quit()


CASES = [case_todays_run_on_the_board, case_slovenian_and_no_board, case_board_at_every_size]
BOARD_SERVER = None


def main():
    global BOARD_SERVER
    folder = os.path.join(WORK, "board-site")
    shutil.copytree(t.SITE, folder)
    BOARD_SERVER = Board(folder)
    BOARD_SERVER.start()
    try:
        failed = t.run_cases(CASES, "run_web_board", lambda case: case())
    finally:
        BOARD_SERVER.stop()
    return failed


if __name__ == "__main__":
    sys.exit(main())
