#!/usr/bin/python3
"""The page as players meet it, in Chromium, Firefox and WebKit where each can be driven so:
the first click on every button, the picture's one place, the way on from a replay, a hidden tab,
the wait for a first key where sound may not start by itself, the keys after a button, the
loading bar, the smaller cases and the Slovenian words.

  page_cases.py SITE_DIR NAJCAS WORK_DIR

Each case prints a line per engine; an engine that cannot be driven as a case needs says so in a
note. The exit status is the number of cases that failed. The shared helpers are web_test.py's.
"""
import functools
import http.server
import os
import shutil
import sys
import threading
import time

from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_test as t  # noqa: E402  (reads the same arguments)
from web_test import check, js, wait_for  # noqa: E402

WORK = t.WORK


# The site from a server of the case's own, which also sends a demo with no length said.

UNSIZED = 17 * 1024 * 1024


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path.startswith("/unsized.demo"):
            # A demo streamed with no Content-Length, longer than any demo may be.
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.end_headers()
            line = b"# " + b"x" * 1021 + b"\n"
            try:
                for _ in range(UNSIZED // len(line)):
                    self.wfile.write(line)
            except (BrokenPipeError, ConnectionResetError):
                pass
            return
        super().do_GET()


class Server:
    def __init__(self, folder):
        self.folder = folder
        self.httpd = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(Handler, directory=folder))
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()

    def url(self, query=""):
        return f"http://127.0.0.1:{self.port}/{query}"


# The engines, each driven as far as it lets itself be.

from engines import Chromium, Firefox, WebKit  # noqa: E402  (each engine's driver)


def engines(*wanted):
    """The engines of `wanted` there are, with a note for each that is not."""
    out = []
    for engine in wanted:
        if engine is Firefox and (t.bidi is None or not shutil.which("firefox-esr")):
            print("run_web: note: Firefox is not installed: its part of the case is left out")
        elif engine is WebKit and not t.webkit.available():
            print("run_web: note: WebKit is not installed: its part of the case is left out")
        else:
            out.append(engine)
    return out


def note(engine, what):
    print(f"run_web: note: {engine.name} {what}", flush=True)


def running(engine, width=1024, height=768, *args, **kwargs):
    """A started engine's browser, its page width x height (1024x768), quit by the caller."""
    return engine(WORK, width, height, *args, **kwargs)


def started(b, server, query=""):
    """The page loaded and its program started (through the wait for a first key, with a key,
    where the browser asks for one)."""
    b.d.get(server.url(query))
    t.through_gate(b.d, b.name)
    wait_for(b.d, "return najcas.events.length > 0", f"{b.name}: the title")


def end_of_session(b):
    t.press_until(b.d, Keys.ESCAPE, "return najcas.done", f"{b.name}: the end")


def game(b):
    t.press_until(b.d, " ", "return najcas.events.some(e => e.event === 'play')", f"{b.name}: a game")


# Rectangles of what the page shows, [x, y, width, height] in CSS pixels.
BUTTONS = """
  return [...document.querySelectorAll('#buttons button')].filter((e) => {
    const s = getComputedStyle(e);
    return s.display !== 'none' && s.visibility === 'visible' && e.offsetParent !== null;
  }).map((e) => { const r = e.getBoundingClientRect(); return [e.id, r.x, r.y, r.width, r.height]; });
"""
PICTURE = """const r = document.getElementById('screen').getBoundingClientRect();
              return [r.x, r.y, r.width, r.height];"""
# What of the page lies outside the window.
OUTSIDE = """
  const out = [], w = document.documentElement.clientWidth, h = document.documentElement.clientHeight;
  for (const e of document.querySelectorAll('#screen, #dock, #dock > *, #side, #side > *, #offer, .zone')) {
    const r = e.getBoundingClientRect(), s = getComputedStyle(e);
    if (s.display === 'none' || s.visibility === 'hidden' || r.width === 0 || r.height === 0) continue;
    if (r.left < -0.5 || r.top < -0.5 || r.right > w + 0.5 || r.bottom > h + 0.5)
      out.push((e.id || e.className) + ' ' + [r.left, r.top, r.right, r.bottom].map(Math.round).join(','));
  }
  return out;
"""
CLICKS = """window.clicked = [];
  document.addEventListener('click', (e) => clicked.push(e.target.closest('button, a') ?
    e.target.closest('button, a').id : e.target.id || e.target.tagName), true);"""


def same_boxes(a, b, within=1.0):
    return len(a) == len(b) and all(
        x[0] == y[0] and all(abs(p - q) <= within for p, q in zip(x[1:], y[1:]))
        for x, y in zip(a, b))


# The cases.

def first_clicks(b, server, touch=False):
    started_gate = None
    b.d.get(server.url())
    wait_for(b.d, "return najcas.gate !== null", f"{b.name}: the page to know about the sound")
    started_gate = js(b.d, "return najcas.gate")
    js(b.d, CLICKS)
    known = js(b.d, "return document.body.classList.contains('touch')")
    boxes = js(b.d, BUTTONS)
    ids = [box[0] for box in boxes]
    check({"mute", "pixels", "full"} <= set(ids), f"{b.name}: the buttons shown ({ids})")
    # Sound: the first click, in the button's lower part, while the sound is yet to start.
    _, x, y, w, h = next(box for box in boxes if box[0] == "mute")
    (b.tap if touch else b.click)(x + w / 2, y + h - 3)
    wait_for(b.d, "return window.clicked.length > 0", f"{b.name}: the click")
    check(js(b.d, "return window.clicked")[0] == "mute",
          f"{b.name}: the first click on Sound reached it ({js(b.d, 'return clicked')})")
    check(js(b.d, "return document.getElementById('mute').textContent") == "Sound: off",
          f"{b.name}: the first click on Sound muted the sound")
    after = js(b.d, BUTTONS)
    check(same_boxes(boxes, after), f"{b.name}: nothing moved as the sound started: "
                                     f"{boxes} became {after}")
    if started_gate:
        wait_for(b.d, "return najcas.startedAt !== null", f"{b.name}: the click to start the program")
    if touch and not known:
        # A touch screen the page could not know of before its first touch: it takes the
        # touch layout once that touch is done (the tap counted all the same).
        note(b, "cannot emulate a touch screen from the start: the page takes the touch layout "
                "after the first tap")
        wait_for(b.d, "return document.body.classList.contains('touch')", f"{b.name}: touch")
        wait_for(b.d, "return !!document.getElementById('quit').offsetParent", f"{b.name}: Quit")
        boxes = js(b.d, BUTTONS)
    wait_for(b.d, "return najcas.events.length > 0", f"{b.name}: the title")
    later = js(b.d, BUTTONS)
    check(same_boxes(boxes, later), f"{b.name}: nothing moved as the title came: {boxes} "
                                    f"became {later}")
    # Pixels: its first click (it changes the picture's size, as asked).
    _, x, y, w, h = next(box for box in js(b.d, BUTTONS) if box[0] == "pixels")
    (b.tap if touch else b.click)(x + w / 2, y + h - 3)
    wait_for(b.d, "return window.clicked.length > 1", f"{b.name}: the click on Pixels")
    check(js(b.d, "return window.clicked")[1] == "pixels" and
          js(b.d, "return najcas.scaling.whole"),
          f"{b.name}: the first click on Pixels asked for whole pixels")
    # Full screen: its click reaches it (what the browser then does is its own).
    _, x, y, w, h = next(box for box in js(b.d, BUTTONS) if box[0] == "full")
    (b.tap if touch else b.click)(x + w / 2, y + h - 3)
    wait_for(b.d, "return window.clicked.length > 2", f"{b.name}: the click on Full screen")
    check(js(b.d, "return window.clicked")[2] == "full",
          f"{b.name}: the first click on Full screen reached it")


def case_first_click_counts():
    """Every button answers its first click, by mouse in its lower part and by touch, where
    the browser lets sound start only after a key or a tap (Firefox's own rule, Chromium's
    played by its audio device, WebKit's as it is): nothing moves as the sound starts or the
    title comes."""
    for engine in engines(Chromium, Firefox, WebKit):
        b = running(engine, autoplay="user-gesture-required")
        try:
            first_clicks(b, SERVER)
        finally:
            b.quit()
        if engine.touch:
            b = running(engine, 844, 390, 3, touch=True, autoplay="user-gesture-required")
            try:
                first_clicks(b, SERVER, touch=True)
            finally:
                b.quit()
        else:
            note(engine, "has no touch to drive: the first tap is not checked there")


# Window sizes (CSS pixels, device pixel ratio, touch) the picture keeps one place in, and the
# least scale it must have there (1: no smaller than its own size).
STAY = [(1024, 768, 1, False, 1), (800, 600, 1, False, 1), (844, 390, 3, True, 0)]


def stays_put(b, size):
    width, height, _, _, least = size
    where = f"{b.name} {width}x{height}"
    started(b, SERVER)
    place = js(b.d, PICTURE)
    seen = {"the title": place}
    game(b)
    seen["play"] = js(b.d, PICTURE)
    t.dispatch_key(b.d, "Pause", "Pause", 19) if b.name == "Chromium" else t.press(b.d, Keys.PAUSE)
    wait_for(b.d, "return najcas.paused", f"{where}: the pause")
    seen["paused"] = js(b.d, PICTURE)
    outside = js(b.d, OUTSIDE)
    check(not outside, f"{where}, paused: outside the window: {outside}")
    t.nothing_over_picture(b.d, f"{where}, paused")
    t.press(b.d, "x")
    end_of_session(b)
    wait_for(b.d, "return najcas.linkLength !== null", f"{where}: the offer")
    seen["the end"] = js(b.d, PICTURE)
    outside = js(b.d, OUTSIDE)
    check(not outside, f"{where}, at the end: outside the window: {outside}")
    t.nothing_over_picture(b.d, f"{where}, the offer at the end")
    for when, box in seen.items():
        check(all(abs(p - q) <= 1 for p, q in zip(box, place)),
              f"{where}: the picture at {when} is {box}, not {place} as at the title")
    scale = js(b.d, "return najcas.scaling.factor / devicePixelRatio")
    check(scale >= least, f"{where}: the picture at {scale:.3f}x, less than {least}x")


def case_picture_stays_put():
    """At 1024x768, 800x600 and on a phone held sideways the picture has one place and size at
    the title, in play, paused and at the end, no smaller than its own size where the window
    has room for that, and everything of the page lies inside the window, none of it over the
    picture."""
    for engine in engines(Chromium, Firefox, WebKit):
        for size in STAY:
            width, height, dpr, touch, _ = size
            if touch and not engine.touch:
                note(engine, f"has no touch screen to emulate: {width}x{height} is left out")
                continue
            if engine is WebKit:
                # Its window's frame takes room from the page: the sizes are its window's, and
                # the least scale is not asked for.
                size = (width, height, dpr, touch, 0)
            b = running(engine, width, height, dpr, touch)
            try:
                stays_put(b, size)
            finally:
                b.quit()


def case_replay_leads_on():
    """A shared run's replay ends with "Play the game" (the ordinary game) beside "Watch
    again", and Esc during a replay ends it with the same offer."""
    for engine in engines(Chromium, Firefox, WebKit):
        b = running(engine, 1024, 768)
        try:
            started(b, SERVER)
            game(b)
            wait_for(b.d, "return najcas.events.some(e => e.event === 'gameover')",
                     f"{b.name}: the hit")
            end_of_session(b)
            link = wait_for(b.d, "return najcas.link", f"{b.name}: the link")
            fragment = link[link.index("#"):]
            seen = ("return ['play', 'again'].map((id) => { const e = document.getElementById(id);"
                    " return e.offsetParent !== null && getComputedStyle(e).display !== 'none'"
                    " && getComputedStyle(e).visibility === 'visible'; })")
            b.d.get(SERVER.url("?trace") + fragment)
            t.through_gate(b.d, b.name)
            wait_for(b.d, "return najcas.events.length > 0 && najcas.replay", f"{b.name}: the replay")
            js(b.d, "document.getElementById('speed').click()")
            wait_for(b.d, "return najcas.done", f"{b.name}: the end of the replay")
            check(js(b.d, seen) == [True, True],
                  f"{b.name}: the replay's end offers the game and to watch again ({js(b.d, seen)})")
            check(js(b.d, "return document.getElementById('again').textContent") == "Watch again",
                  f"{b.name}: to watch the replay again")
            js(b.d, "document.getElementById('play').click()")
            wait_for(b.d, "return location.hash === '' && location.search === '' && "
                          "window.najcas && najcas.gate !== null && !najcas.replay",
                     f"{b.name}: the ordinary game from the replay's end")
            t.through_gate(b.d, b.name)
            wait_for(b.d, "return najcas.events.length > 0", f"{b.name}: the ordinary game's title")
            # Esc during a replay.
            b.d.get(SERVER.url() + fragment)
            t.through_gate(b.d, b.name)
            wait_for(b.d, "return window.najcas && najcas.events.length > 0 && najcas.replay",
                     f"{b.name}: the replay again")
            t.press(b.d, Keys.ESCAPE)
            wait_for(b.d, "return najcas.done", f"{b.name}: Esc to end the replay")
            check(js(b.d, seen) == [True, True],
                  f"{b.name}: a replay ended by Esc offers the game and to watch again")
        finally:
            b.quit()


# What the page saw of its visibility: [state, the tick edge before the picture shown,
# whether the game stood paused] at each change.
SEEN = """window.seen = [];
  document.addEventListener('visibilitychange', () =>
    seen.push([document.visibilityState, najcas.pictureTick, najcas.paused]));"""


def case_hidden_tab_costs_no_time():
    """A tab out of sight pauses the game at once: its clock stands from the moment the tab
    went until a key after it came back, and the session replays natively to the page's
    trace."""
    for engine in engines(Chromium, Firefox):
        b = running(engine, 1024, 768)
        try:
            started(b, SERVER, "?trace")
            game(b)
            js(b.d, SEEN)
            b.hide()
            hidden_at = time.monotonic()
            # The game is left hidden for two seconds of the player's.
            while time.monotonic() - hidden_at < 2:
                time.sleep(0.1)
            b.show()
            wait_for(b.d, "return window.seen.length >= 2", f"{b.name}: hidden and shown again")
            seen = js(b.d, "return window.seen")
            check([s[0] for s in seen[:2]] == ["hidden", "visible"],
                  f"{b.name}: the page went out of sight and back ({seen})")
            check(seen[0][2], f"{b.name}: paused as the tab went ({seen})")
            check(seen[1][1] - seen[0][1] <= 1,
                  f"{b.name}: the game's clock moved {seen[1][1] - seen[0][1]} ticks while hidden")
            check(js(b.d, "return najcas.paused"), f"{b.name}: still paused once back")
            before = js(b.d, "return najcas.pictureTick")
            t.press(b.d, "x")
            wait_for(b.d, "return !najcas.paused", f"{b.name}: a key to go on")
            wait_for(b.d, f"return najcas.pictureTick > {before}", f"{b.name}: the game going on")
            end_of_session(b)
            trace, session = js(b.d, "return najcas.trace"), js(b.d, "return najcas.session")
            tag = "hidden-" + b.name.lower()
            t.write(tag + ".web.jsonl", trace)
            demo = t.write(tag + ".demo", session)
            check(t.native_trace(demo, tag) == trace,
                  f"{b.name}: the hidden tab's session replays natively to the page's trace "
                  f"(diff {WORK}/{tag}.web.jsonl {WORK}/{tag}.native.jsonl)")
        finally:
            b.quit()


def case_start_gate():
    """Where the browser lets sound start only after a key or a tap, the program waits for
    one, saying so, and its start-up click is heard after it; where sound may start by itself,
    the program starts at once and the click is heard too."""
    for engine in engines(Chromium, Firefox):
        for autoplay in ("user-gesture-required", "no-user-gesture-required"):
            b = running(engine, 1024, 768, autoplay=autoplay)
            try:
                # Where sound may start by itself the program starts as the page loads: the
                # test listens from before the first sound, loading the page again until it does.
                for _ in range(5):
                    b.d.get(SERVER.url())
                    js(b.d, t.LISTEN)
                    if js(b.d, "return window.missedBuffers === 0"):
                        break
                check(js(b.d, "return window.missedBuffers === 0"),
                      f"{b.name}: listened from the first sound in one of five loads")
                wait_for(b.d, "return najcas.gate !== null", f"{b.name}: the page to know")
                gate = js(b.d, "return najcas.gate")
                check(gate == (autoplay == "user-gesture-required"),
                      f"{b.name} with {autoplay}: the wait for a key is {gate}")
                if gate:
                    wait_for(b.d, "return najcas.loaded && najcas.loaded[0] === najcas.loaded[1]",
                             f"{b.name}: the module loaded")
                    said = js(b.d, "const e = document.getElementById('loading');"
                                   "return getComputedStyle(e).display !== 'none' && e.textContent")
                    check(said and "Press a key or tap" in said,
                          f"{b.name}: the page says to press a key ({said!r})")
                    check(js(b.d, "return najcas.startedAt === null && najcas.events.length === 0"),
                          f"{b.name}: the program waits for the key")
                    t.press(b.d, Keys.SPACE)
                wait_for(b.d, "return najcas.events.length > 0", f"{b.name}: the title")
                wait_for(b.d, "return najcas.loudBuffers > 0", f"{b.name}: the click heard")
                time.sleep(0.3)  # the click's last buffers
                t.expect_tones(t.heard_tones(b.d, f"gate-{b.name.lower()}-{gate}"), ["click"])
                end_of_session(b)
            finally:
                b.quit()


def case_keys_after_a_button():
    """After a click on a button, Enter reaches the game (a game starts) and never presses the
    button again; the keys are listed beside the picture."""
    for engine in engines(Chromium, Firefox, WebKit):
        b = running(engine, 1280, 800)
        try:
            started(b, SERVER)
            _, x, y, w, h = next(box for box in js(b.d, BUTTONS) if box[0] == "mute")
            b.click(x + w / 2, y + h / 2)
            wait_for(b.d, "return document.getElementById('mute').textContent === 'Sound: off'",
                     f"{b.name}: the click on Sound")
            t.press_until(b.d, Keys.ENTER, "return najcas.events.some(e => e.event === 'play')",
                          f"{b.name}: Enter to start a game")
            check(js(b.d, "return document.getElementById('mute').textContent") == "Sound: off",
                  f"{b.name}: Enter did not press Sound again")
            check(js(b.d, "return document.activeElement.tagName") != "BUTTON",
                  f"{b.name}: no button keeps the keys")
            keys = js(b.d, "const k = document.getElementById('keys');"
                           "return getComputedStyle(k).display !== 'none' && k.textContent")
            check(keys and "Esc" in keys and "Pause" in keys and "F11" in keys,
                  f"{b.name}: the keys are listed ({keys!r})")
            end_of_session(b)
        finally:
            b.quit()


def case_loading_bar():
    """On a slow line the page shows a bar from its first paint (before its script runs) that
    fills as the module comes, and is gone once the program runs; with no script at all it
    says why, and it describes itself."""
    b = running(Chromium, 1024, 768)
    try:
        d = b.d
        d.execute_cdp_cmd("Network.enable", {})
        d.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": False, "latency": 150, "downloadThroughput": 200 * 1024,
            "uploadThroughput": 200 * 1024})
        d.get(SERVER.url())
        seen, deadline = [], time.time() + t.TIMEOUT
        while not js(d, "return najcas.events.length > 0"):
            check(time.time() < deadline, "the title on a slow line")
            seen.append(js(d, "const e = document.getElementById('loading'),"
                              " r = e.getBoundingClientRect();"
                              "return [najcas.loaded, getComputedStyle(e).display !== 'none',"
                              " r.width > 100, document.getElementById('loading-bar').value]"))
            time.sleep(0.05)
        amounts = [s[0][0] for s in seen if s[0] and s[1] and s[2]]
        check(len(set(amounts)) >= 3 and amounts == sorted(amounts),
              f"the bar showed the module coming ({len(set(amounts))} amounts)")
        check(js(d, "return getComputedStyle(document.getElementById('loading')).display") ==
              "none", "the bar is gone once the program runs")
        d.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": False, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
        d.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
        d.get(SERVER.url("?noscript"))
        shown = d.execute_cdp_cmd("Runtime.evaluate", {"expression": """
            [getComputedStyle(document.getElementById('loading')).display !== 'none',
             document.querySelector('noscript') !== null,
             (document.querySelector('meta[name=description]') || {}).content || '']
            """, "returnByValue": True})["result"]["value"]
        check(shown[0] and shown[1] and len(shown[2]) > 40,
              f"with no script: the bar, the noscript note and a description ({shown})")
    finally:
        b.quit()


# A phone held upright and sideways.
PHONES = [(390, 844), (844, 390)]


def case_smaller_cases():
    """A demo streamed with no length is reported as larger than 16 MB; a damaged record's
    report is readable, alone, with its two choices; the touch zones are as large as each
    other and generous in both orientations, Quit well away from them; the manifest is in the
    page's language; an install offer shows where the browser makes one."""
    b = running(Chromium, 1024, 768)
    try:
        d = b.d
        d.get(SERVER.url("?demo=unsized.demo"))
        shown = wait_for(d, "return najcas.done && najcas.error", "the report of a demo with no "
                         "length", error_expected=True)
        check("larger than 16 MB" in shown and "16.0" not in shown,
              f"a demo with no length is larger than 16 MB, not what was read: {shown!r}")
        started(b, SERVER)
        js(d, "localStorage.setItem('najcas/NAJ.CAS', 'hello')")
        d.refresh()
        t.through_gate(d, "the damaged record")
        report = wait_for(d, "const e = document.getElementById('fatal');"
                             "return najcas.done && e.classList.contains('shown') && "
                             "[e.getBoundingClientRect().width, e.textContent]",
                          "the damaged record's report", error_expected=True)
        check(report[0] >= 500, f"the report is readable: {report[0]:.0f} px wide")
        choices = js(d, "return [...document.querySelectorAll('#fatal-actions > *')]"
                        ".filter((e) => e.offsetParent !== null).map((e) => e.id)")
        check(choices == ["no-record", "damaged"], f"its two choices, no other ({choices})")
        js(d, "localStorage.removeItem('najcas/NAJ.CAS')")
        # An install offer, as a browser makes one.
        d.get(SERVER.url())
        wait_for(d, "return najcas.events.length > 0", "the title")
        before = js(d, BUTTONS)
        js(d, "window.prompted = 0; const e = new Event('beforeinstallprompt');"
              "e.prompt = () => { prompted++; }; e.userChoice = Promise.resolve({});"
              "window.dispatchEvent(e);")
        after = js(d, BUTTONS)
        check("install" in [box[0] for box in after] and
              same_boxes([box for box in before if box[0] != "install"],
                         [box for box in after if box[0] != "install"]),
              f"the install button shows where the browser offers it, nothing moving ({after})")
        js(d, "document.getElementById('install').click()")
        check(js(d, "return window.prompted") == 1, "the install button asks the browser")
    finally:
        b.quit()
    for width, height in PHONES:
        b = running(Chromium, width, height, 3, touch=True)
        try:
            started(b, SERVER)
            boxes = js(b.d, """return ['zone-left', 'zone-right', 'quit'].map((id) => {
                const r = document.getElementById(id).getBoundingClientRect();
                return [r.x, r.y, r.width, r.height]; })""")
            left, right, quit = boxes
            check(abs(left[2] - right[2]) <= 1 and abs(left[3] - right[3]) <= 1,
                  f"{width}x{height}: the zones as large as each other ({left}, {right})")
            check(min(left[2], left[3]) >= 100, f"{width}x{height}: generous zones ({left})")
            gap = min(max(z[1] - (quit[1] + quit[3]), quit[1] - (z[1] + z[3]),
                          z[0] - (quit[0] + quit[2]), quit[0] - (z[0] + z[2])) for z in (left, right))
            check(gap >= 40, f"{width}x{height}: Quit {gap:.0f} px from a zone")
        finally:
            b.quit()
    for languages, manifest, lang in [("sl,en", "manifest-sl.webmanifest", "sl"),
                                      ("en-US,en", "manifest.webmanifest", "en")]:
        b = running(Chromium, languages=languages)
        try:
            b.d.get(SERVER.url())
            got = b.d.execute_async_script(
                "const done = arguments[arguments.length - 1], l = document.getElementById('manifest');"
                "fetch(l.href).then((r) => r.json()).then((m) => done([l.href, m.lang, m.description]));")
            check(got[0].endswith("/" + manifest) and got[1] == lang,
                  f"{languages}: the manifest in the page's language ({got})")
        finally:
            b.quit()


def slovenian_form(n):
    """The Slovenian form of "characters" for the number n."""
    tail = n % 100
    return "znak" if tail == 1 else "znaka" if tail == 2 else "znaki" if tail in (3, 4) else "znakov"


# Words that would be English inside a Slovenian report.
ENGLISH = ["bad", "line", "unknown", "tick", "missing", "argument", "item", "key name"]


def case_slovenian():
    """In Slovenian a demo's bad line is reported with no English in it, and the number of a
    link's characters takes the form Slovenian gives it."""
    b = running(Chromium, languages="sl,en")
    try:
        d = b.d
        for name, text in [("slab.demo", "najcas-demo 1\nstart 10:00:00\nkey x left\n"),
                           ("neznan.demo", "najcas-demo 1\nstart 10:00:00\nfoo 1\n")]:
            with open(os.path.join(SERVER.folder, name), "w") as f:
                f.write(text)
            d.get(SERVER.url(f"?demo={name}&fast"))
            shown = wait_for(d, "return najcas.done && najcas.error", f"the report of {name}",
                             error_expected=True)
            check("vrstici" in shown and not any(w in shown for w in ENGLISH),
                  f"{name}: the report is Slovenian alone: {shown!r}")
        started(b, SERVER)
        js(d, "najcas.linkLimit = 40")
        end_of_session(b)
        wait_for(d, "return najcas.linkLength !== null", "the link measured")
        n, note_text = js(d, "return [najcas.linkLength, document.getElementById('share-note').textContent]")
        check(f"{n:,}".replace(",", ".") + " " + slovenian_form(n) in note_text,
              f"{n} takes the form {slovenian_form(n)}: {note_text!r}")
    finally:
        b.quit()


CASES = [case_first_click_counts, case_picture_stays_put, case_replay_leads_on,
         case_hidden_tab_costs_no_time, case_start_gate, case_keys_after_a_button,
         case_loading_bar, case_smaller_cases, case_slovenian]
SERVER = None


def main():
    global SERVER
    folder = os.path.join(WORK, "page-site")
    shutil.copytree(t.SITE, folder)
    SERVER = Server(folder)
    try:
        failed = t.run_cases(CASES, "run_web", lambda case: case())
    finally:
        SERVER.stop()
    return failed


if __name__ == "__main__":
    sys.exit(main())
