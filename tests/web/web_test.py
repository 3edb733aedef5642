#!/usr/bin/python3
"""The browser version in one engine, against the native program's headless runs:

  WEB_ENGINE=chromium|firefox|webkit web_test.py SITE_DIR NAJCAS WORK_DIR

SITE_DIR is the built site (web/build_site.sh), NAJCAS the native program, WEB_ENGINE the engine
(Chromium by default; engines.py drives each). Every case runs in every engine; what an engine
cannot emulate (another keyboard layout, a touch screen, a device pixel ratio, a window larger
than its display...) its note says, and just that is left out. Each case prints a line; the exit
status is the number of cases that failed. Every picture, trace and demo a case compares is left
in WORK_DIR. WEB_CASES=a,b runs the cases whose names hold a or b.
"""
import base64
import json
import math
import os
import shutil
import socket
import subprocess
import sys
import time
import traceback
import zlib

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import pictures  # noqa: E402
import tones  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import engines  # noqa: E402
from engines import bidi, webkit  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SITE, NAJCAS, WORK = sys.argv[1], sys.argv[2], sys.argv[3]
TIMEOUT = 60  # seconds for anything to happen; only a broken page takes that long
# The engine the cases run in: chromium (the default), firefox or webkit.
ENGINE = engines.ALL[os.environ.get("WEB_ENGINE", "chromium")]


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


# The site, served from a copy that the cases may change (demos added, a new version).

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    def __init__(self, folder):
        self.folder, self.port, self.process = folder, free_port(), None

    def start(self):
        self.process = subprocess.Popen(
            ["python3", "-m", "http.server", "--bind", "127.0.0.1", str(self.port)],
            cwd=self.folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + TIMEOUT
        while time.time() < deadline:
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                    return
            except OSError:
                time.sleep(0.05)
        raise Failure("the server did not start")

    def stop(self):
        if self.process:
            self.process.terminate()
            self.process.wait()
            self.process = None

    def url(self, query=""):
        return f"http://127.0.0.1:{self.port}/{query}"


# The browser.

def browser(phone=False, languages="en-US,en", desktop=None):
    """The engine under test (ENGINE), as a phone, or with its page `desktop` = (width, height)
    CSS pixels at one device pixel each, or in a window of 1100x900. Sound may start by itself,
    as a page that was played before is let do; the page's wait for a first key where it may not
    is a case of its own."""
    if phone:
        return ENGINE(WORK, 390, 844, 3, touch=True, languages=languages)
    if desktop:
        return ENGINE(WORK, desktop[0], desktop[1], languages=languages)
    return ENGINE(WORK, languages=languages)


console_errors = []


# The page asks its own server whether it is a board (GET api/daily); a plain static server
# answers 404, and offline there is no answer, which a browser may log as a failed load: either is
# the page's "no board".
NO_BOARD = "/api/daily - Failed to load resource: "


def keep_console(b, case):
    for message in b.console():
        if NO_BOARD not in message:
            console_errors.append(f"{case}: {message}")


def js(driver, script):
    return driver.execute_script(script)


def wait_for(driver, script, what, error_expected=False):
    deadline = time.time() + TIMEOUT
    while time.time() < deadline:
        value = js(driver, script)
        if value:
            return value
        error = js(driver, "return window.najcas ? najcas.error : null")
        if error and not error_expected:
            raise Failure(f"the page showed an error while waiting for {what}: {error}")
        time.sleep(0.05)
    raise Failure(f"timed out waiting for {what}")


def events(driver, name):
    return js(driver, f"return najcas.events.filter(e => e.event === '{name}').length")


def press(driver, key):
    if bidi and isinstance(driver, bidi.Firefox):
        driver.send_keys(key)
    else:
        ActionChains(driver).send_keys(key).perform()


# Time to wait for a key to be taken before pressing it again: the title screen looks at its keys
# twice a second and then lets the face hop; one more arrow then would steer the next game.
AGAIN = 1.5


def press_until(driver, key, script, what):
    """Presses `key` now and then until `script` is true: a key the game drops while it draws
    (as it does before its waits) is simply pressed again."""
    deadline = time.time() + TIMEOUT
    while time.time() < deadline:
        press(driver, key)
        for _ in range(int(AGAIN / 0.05)):
            if js(driver, script):
                return
            time.sleep(0.05)
    raise Failure(f"timed out pressing {key!r} for {what}")


def web_picture(driver):
    """The picture the page shows and the tick it was shown for, read in one script: no picture
    can come between the two."""
    rgb, tick = js(driver, "return [najcas.pictureRgb(), najcas.pictureTick]")
    return pictures.Picture(640, 480, base64.b64decode(rgb)), tick


# The native program.

def native(*args):
    run = subprocess.run([NAJCAS, *args], capture_output=True, text=True)
    if run.returncode != 0:
        raise Failure(f"najcas {' '.join(args)}: status {run.returncode}: {run.stderr.strip()}")
    return run


def write(name, text):
    path = os.path.join(WORK, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def native_trace(demo_path, name, record_file=None):
    trace = os.path.join(WORK, name + ".native.jsonl")
    args = ["--play", demo_path, "--headless", "--trace", trace]
    if record_file:
        args += ["--record-file", record_file]
    native(*args)
    with open(trace) as f:
        return f.read()


def shows_native_shot(picture, demo_path, ticks, name):
    """The headless replay of the demo shows `picture` at one of the ticks."""
    shots = os.path.join(WORK, name + "-shots")
    os.makedirs(shots, exist_ok=True)
    native("--play", demo_path, "--headless", "--shots", shots,
           "--shot-at", ",".join(str(t) for t in ticks))
    pictures.write_png(os.path.join(WORK, name + ".web.png"), picture)
    for t in ticks:
        path = os.path.join(shots, f"tick-{t:06d}.png")
        if os.path.exists(path) and pictures.read_png(path).rgb == picture.rgb:
            return t
    return None


# What the page schedules on the audio clock, kept as it is handed to Web Audio.
LISTEN = """
  const play = najcasPage.play;
  window.heardSound = [];
  window.listenAt = performance.now();
  window.missedBuffers = najcas.soundBuffers;
  najcasPage.play = (samples, at) => { heardSound.push([at, Array.from(samples)]); play(samples, at); };
"""


def heard_tones(driver, name):
    """The tones the page played, as tones.py finds them in the samples laid on the audio clock:
    (pitch in Hz, length in samples, rate)."""
    return [(hz, length, rate) for hz, length, rate, _ in heard_tones_at(driver, name)]


def heard_tones_at(driver, name):
    """As heard_tones, each tone with the sample it starts at in what was heard."""
    rate = js(driver, "return najcas.soundRate")
    buffers = sorted(js(driver, "return heardSound"), key=lambda b: b[0])
    check(rate and buffers, "sound was scheduled")
    # Where the page stalled past what it had scheduled, the samples go on after a gap (silence
    # to the ear, the machine's and not the game's): the tones are read across it.
    stalls = {round(at * rate) for at in js(driver, "return najcas.soundStalls")}
    stream, end = [], None
    for at, samples in buffers:
        start = round(at * rate)
        if end is not None:
            check(start >= end, f"buffers overlap at {at:.4f} s")
            if not stalls & {start - 1, start, start + 1}:
                stream.extend([0] * min(start - end, rate))  # the device stopped: silence
        stream.extend(samples)
        end = start + len(samples)
    tones.RATE, tones.GAP, tones.RAMP = rate, rate // 1000, rate * 15 // 10000
    with open(os.path.join(WORK, name + ".sound.txt"), "w") as f:
        f.write(f"{rate}\n" + "\n".join(str(v) for v in stream))
    return [(tones.pitch(stream, a, b), b - a, rate, a) for a, b, _ in tones.find_tones(stream)]


def expect_tones(found, names):
    """Each of the game's sounds `names`, in order, one piece each, at its pitch and length."""
    want = [t for t in tones.EXPECTED if t[0] in names]
    check(len(found) == len(want), f"heard {len(found)} tones, not {len(want)}: {found}")
    for (hz, length, rate), (name, divisor, ticks, _) in zip(found, want):
        want_hz, want_len = tones.SPEAKER_HZ / divisor, ticks * tones.TICK * rate
        check(abs(hz / want_hz - 1) <= 0.005, f"the {name} at {hz:.1f} Hz, not {want_hz:.1f}")
        check(want_len - 2 * tones.RAMP <= length <= want_len + 1,
              f"the {name} in one piece of {length} samples, not {want_len:.0f}")


def expect_heard(driver, name, names):
    """The game's sounds `names` after the start-up click, which the page plays as the program
    starts: where sound was scheduled before the test listened, it may have been missed."""
    found = heard_tones_at(driver, name)
    if js(driver, "return window.missedBuffers > 0"):
        # A tone sounding as the test began to listen was cut by it, whatever its pitch reads.
        if found and found[0][3] == 0:
            found = found[1:]
        if found and abs(found[0][0] - tones.SPEAKER_HZ / tones.EXPECTED[0][1]) < 20:
            names = ["click"] + names
    else:
        names = ["click"] + names
    expect_tones([tone[:3] for tone in found], names)


def sound_to_check(d, engine, sound_optional=False):
    """Whether the sound of `engine`'s page `d` is to be checked: always in Chromium and Firefox
    (Firefox plays only to a sound server: a run without one fails, saying so); in WebKit
    (`sound_optional`) where its audio runs, its note saying so where it does not."""
    if engine == "Firefox" and not os.environ.get("PULSE_SERVER"):
        raise Failure("Firefox plays only to a sound server and there is none (PULSE_SERVER, "
                      "pulseaudio): its sound cannot be checked")
    if engine == "WebKit" and not os.environ.get("PULSE_SERVER"):
        print("run_web: note: no sound server: WebKit's sound is not checked")
        return False
    if sound_optional and not js(d, "return najcasPage.audioRate()"):
        print(f"run_web: note: {engine}'s audio did not start (no device it can open): its "
              "sound is not checked")
        return False
    return True


def through_gate(driver, what):
    """Where the browser lets sound start only after a key, the program waits for one: a key
    that the game never gets (its title has not come yet)."""
    wait_for(driver, "return najcas.gate !== null", f"{what}: the page to know about the sound")
    if js(driver, "return najcas.gate"):
        press(driver, Keys.SPACE)


def load(d, url):
    """The page at `url`, through the wait for a first key where the browser asks for one (a key
    the game never gets); a page that ends before its program starts (an address it refuses)
    asks for none."""
    if "#" in url:
        # From the same address, a fragment alone would not load the page anew.
        d.get("about:blank")
    d.get(url)
    gate = wait_for(d, "return window.najcas && (najcas.gate !== null || najcas.done ||"
                       " najcas.error !== null) && [najcas.gate]", f"{url}: the page to start",
                    error_expected=True)
    if gate[0]:
        press(d, Keys.SPACE)


def next_page(d):
    """The page a click has led to, through its wait for a first key (the page before it has
    ended, this one has not)."""
    gate = wait_for(d, "return window.najcas && !najcas.done && najcas.gate !== null &&"
                       " [najcas.gate]", "the next page to start", error_expected=True)
    if gate[0]:
        press(d, Keys.SPACE)


def reload(b):
    b.refresh()
    gate = wait_for(b.d, "return window.najcas && (najcas.gate !== null || najcas.done ||"
                         " najcas.error !== null) && [najcas.gate]", "the page to start again",
                    error_expected=True)
    if gate[0]:
        press(b.d, Keys.SPACE)


def end_with_esc(driver):
    press_until(driver, Keys.ESCAPE, "return najcas.done", "the end of the program")
    check(js(driver, "return najcas.status") == 0, "the program ended with status 0")


def stored_record(driver):
    return js(driver, "return localStorage.getItem('najcas/NAJ.CAS')")


def record_line(session):
    return next(line.split()[1] for line in session.splitlines() if line.startswith("record "))


# The cases.

def case_title_is_native_shot(server):
    """The first title screen of a fresh browser is, pixel for pixel, the headless shot of its
    session at the same tick; Esc on it ends the program."""
    b = browser()
    d = b.d
    try:
        load(d, server.url())
        wait_for(d, "return najcas.firstTitleAt !== null && najcas.events.length > 0", "the title")
        picture, tick = web_picture(d)
        end_with_esc(d)
        session = js(d, "return najcas.session")
        demo = write("title.demo", session)
        check(record_line(session) == "none", "a fresh browser has no record file")
        found = shows_native_shot(picture, demo, [tick, tick + 1], "title")
        check(found is not None, f"the page's picture after edge {tick} is the headless shot of "
                                 f"tick {tick} or {tick + 1} (see {WORK}/title*)")
        check(js(d, "return document.title") == "NAJ ČAS", "the page is titled NAJ ČAS")
        keep_console(b, "title")
    finally:
        b.quit()


def case_keys_play_rings_record_reload(server):
    """Real key events: Space starts a game (and the sound), the first ball hits the still face,
    the hit sounds, the rings show and a new best time is saved with its beep; a key leaves them; a second game's left arrow moves the face,
    Esc ends it. The session replays natively to the page's own trace and record file. After a
    reload the stored best time is in the record and shows on the title screen."""
    b = browser()
    d = b.d
    try:
        load(d, server.url("?trace"))
        js(d, LISTEN)
        wait_for(d, "return najcas.events.length > 0", "the title")
        press_until(d, " ", "return najcas.events.some(e => e.event === 'play')", "a game")
        wait_for(d, "return najcas.events.some(e => e.event === 'gameover')", "the hit")
        press_until(d, " ", "return najcas.events.filter(e => e.event === 'title').length == 2",
                    "the title after the rings")
        press_until(d, " ", "return najcas.events.filter(e => e.event === 'play').length == 2",
                    "a second game")
        start = js(d, "return najcas.faceX")
        press(d, Keys.ARROW_LEFT)
        wait_for(d, f"return najcas.faceX !== null && najcas.faceX < {start}", "the face to move")
        end_with_esc(d)
        check(events(d, "saved") == 1, "the first game saved a new best time")
        if sound_to_check(d, ENGINE.name, sound_optional=ENGINE is engines.WebKit):
            expect_heard(d, "keys", ["hit, first note", "hit, second note", "beep"])
        trace, session = js(d, "return najcas.trace"), js(d, "return najcas.session")
        offered = b.run_async(
            "const done = arguments[arguments.length - 1], a = document.getElementById('download');"
            "fetch(a.href).then(r => r.text()).then(t => done([t, a.download,"
            " getComputedStyle(document.getElementById('end')).display]));")
        check(offered[0] == session and offered[1].endswith(".demo") and offered[2] != "none",
              "the end offers the session's demo for download")
        stored = stored_record(d)
        check(stored is not None and len(stored) == 8 and stored != "00000000",
              f"the stored record is a best time of four bytes, not {stored!r}")
        write("keys.web.jsonl", trace)
        demo = write("keys.demo", session)
        record_file = os.path.join(WORK, "keys.NAJ.CAS")
        if os.path.exists(record_file):
            os.remove(record_file)
        replay = native_trace(demo, "keys", record_file)
        check(replay == trace, f"the session's native replay gives the page's trace "
                               f"(diff {WORK}/keys.web.jsonl {WORK}/keys.native.jsonl)")
        with open(record_file, "rb") as f:
            check(f.read().hex() == stored, "the native replay writes the record the page stored")
        lines = [json.loads(line) for line in trace.splitlines()]
        check(any(line.get("keyText") == "\u0000K" for line in lines),
              "the left arrow reached the game as the PC's code")

        reload(b)
        wait_for(d, "return najcas.firstTitleAt !== null && najcas.events.length > 0",
                 "the title after a reload")
        picture, tick = web_picture(d)
        end_with_esc(d)
        session = js(d, "return najcas.session")
        check(record_line(session) == stored, "after the reload the record holds the best time")
        demo = write("reload.demo", session)
        check(shows_native_shot(picture, demo, [tick, tick + 1], "reload") is not None,
              "the title after the reload shows the stored best time as the desktop does")
        keep_console(b, "keys")
    finally:
        b.quit()


# The record file's bytes as the page finds them in local storage, and what the desktop makes
# of the same file: none, empty, short, long, a negative time, a good one.
RECORDS = [None, "", "0300", "0200050000ff7f", "ffff0000", "01002c01"]


def case_record_file_semantics(server):
    """Each stored record shows on the title as the desktop shows that file, and after a game
    and the rings the stored bytes are what the desktop's file holds after the same session."""
    b = browser()
    d = b.d
    try:
        load(d, server.url())
        wait_for(d, "return najcas.events.length > 0", "the title")
        for i, record in enumerate(RECORDS):
            if record is None:
                js(d, "localStorage.removeItem('najcas/NAJ.CAS')")
            else:
                js(d, f"localStorage.setItem('najcas/NAJ.CAS', '{record}')")
            reload(b)
            wait_for(d, "return najcas.firstTitleAt !== null && najcas.events.length > 0",
                     f"the title with record {record!r}")
            picture, tick = web_picture(d)
            press_until(d, " ", "return najcas.events.some(e => e.event === 'gameover')",
                        "a game that ends")
            press_until(d, " ", "return najcas.events.filter(e => e.event === 'title').length == 2",
                        "the title after the rings")
            end_with_esc(d)
            session = js(d, "return najcas.session")
            check(record_line(session) == {None: "none", "": "empty"}.get(record, record),
                  f"the session starts with record {record!r}")
            demo = write(f"record-{i}.demo", session)
            check(shows_native_shot(picture, demo, [tick, tick + 1], f"record-{i}") is not None,
                  f"record {record!r}: the title is the desktop's")
            record_file = os.path.join(WORK, f"record-{i}.NAJ.CAS")
            if os.path.exists(record_file):
                os.remove(record_file)
            if record is not None:
                with open(record_file, "wb") as f:
                    f.write(bytes.fromhex(record))
            native_trace(demo, f"record-{i}", record_file)
            with open(record_file, "rb") as f:
                want = f.read().hex()
            check(stored_record(d) == want,
                  f"record {record!r}: stored {stored_record(d)!r}, the desktop's file {want!r}")
        keep_console(b, "record")
    finally:
        b.quit()


FAST_DEMOS = ["bench/long.demo", "bench/live_session.demo"]


def fast_demos_are_headless(d, server, engine=None):
    """Each of FAST_DEMOS with ?demo=URL&fast&trace in browser `d` (Chromium unless `engine`, the
    name its reports begin with): status 0, the native --headless trace byte for byte and its
    final picture."""
    said, tag = (engine + ": ", "." + engine.lower()) if engine else ("", "")
    for demo in FAST_DEMOS:
        name = os.path.basename(demo)
        shutil.copy(os.path.join(ROOT, demo), os.path.join(server.folder, name))
        load(d, server.url(f"?demo={name}&fast&trace"))
        wait_for(d, "return najcas.done", f"{said}the end of {name}")
        check(js(d, "return najcas.status") == 0, f"{said}{name}: status 0")
        trace = js(d, "return najcas.trace")
        write(name + tag + ".web.jsonl", trace)
        check(trace == native_trace(os.path.join(ROOT, demo), name),
              f"{said}{name}: the fast trace is the headless one (see {WORK}/{name}.*.jsonl)")
        picture, _ = web_picture(d)
        shots = os.path.join(WORK, name + "-shots")
        if not os.path.exists(os.path.join(shots, "final.png")):
            native("--play", os.path.join(ROOT, demo), "--headless", "--shots", shots)
        pictures.write_png(os.path.join(WORK, name + tag + ".web.png"), picture)
        check(pictures.read_png(os.path.join(shots, "final.png")).rgb == picture.rgb,
              f"{said}{name}: the final picture is the headless one")


def case_fast_demo_is_headless(server):
    """?demo=URL&fast&trace gives the native --headless trace byte for byte and its final
    picture; ?demo=URL alone plays it in real time to the same trace."""
    b = browser()
    d = b.d
    try:
        fast_demos_are_headless(d, server)
        # Real time, on the live clock: a short demo only.
        name = "live_session.demo"
        load(d, server.url(f"?demo={name}&trace"))
        wait_for(d, "return najcas.done", f"the real-time end of {name}")
        check(js(d, "return najcas.trace") == native_trace(os.path.join(ROOT, "bench", name),
                                                           name),
              f"{name} in real time: the headless trace")
        keep_console(b, "fast")
    finally:
        b.quit()


def case_touch_plays(server):
    """On a phone: a tap starts a game, the first ball hits, a tap leaves the rings, a tap on
    the left half moves the face, the quit button ends the program; the zones show once touch
    is used; the session replays natively to the page's trace."""
    b = browser(phone=True)
    d = b.d
    try:
        if engines.lacks(b, engines.TOUCH, "the game played by touch"):
            return
        load(d, server.url("?trace"))
        wait_for(d, "return najcas.events.length > 0", "the title")

        def tap_until(x, y, script, what):
            deadline = time.time() + TIMEOUT
            while time.time() < deadline:
                b.tap(x, y)
                for _ in range(int(AGAIN / 0.05)):
                    if js(d, script):
                        return
                    time.sleep(0.05)
            raise Failure(f"timed out tapping for {what}")

        tap_until(300, 700, "return najcas.events.some(e => e.event === 'play')", "a game")
        check(js(d, "return document.body.classList.contains('touch')"), "the zones show")
        check(js(d, "return getComputedStyle(document.getElementById('zone-left')).display")
              != "none", "the left zone is visible")
        wait_for(d, "return najcas.events.some(e => e.event === 'gameover')", "the hit")
        tap_until(300, 700, "return najcas.events.filter(e => e.event === 'title').length == 2",
                  "the title after the rings")
        tap_until(300, 700, "return najcas.events.filter(e => e.event === 'play').length == 2",
                  "a second game")
        # The face at rest (a tap too many may have sent it to a wall), then a tap away from it.
        start, still, deadline = None, 0, time.time() + TIMEOUT
        while still < 6:
            check(time.time() < deadline, "the face came to rest")
            time.sleep(0.05)
            now = js(d, "return najcas.faceX")
            still = still + 1 if now == start else 0
            start = now
        if start == 191:
            b.tap(330, 700)
            wait_for(d, f"return najcas.faceX > {start}", "the face to move right")
        else:
            b.tap(60, 700)
            wait_for(d, f"return najcas.faceX < {start}", "the face to move left")
        b.save_screenshot(os.path.join(WORK, "phone.png"))
        w, vw = js(d, "return [document.getElementById('screen').getBoundingClientRect().width,"
                      " window.innerWidth]")
        check(w >= 0.95 * vw, f"on the phone the picture fills the width ({w} of {vw})")
        r = js(d, "const r = document.getElementById('quit').getBoundingClientRect();"
                  "return [r.x + r.width / 2, r.y + r.height / 2]")
        b.tap(r[0], r[1])
        wait_for(d, "return document.getElementById('quit').classList.contains('asking')",
                 "the quit button to ask")
        check(not js(d, "return najcas.done"), "one tap on Quit only asks")
        b.tap(r[0], r[1])
        wait_for(d, "return najcas.done", "the quit button's second tap to end the program")
        trace = js(d, "return najcas.trace")
        write("touch.web.jsonl", trace)
        demo = write("touch.demo", js(d, "return najcas.session"))
        check(native_trace(demo, "touch") == trace,
              "the touch session replays natively to the page's trace")
        keep_console(b, "touch")
    finally:
        b.quit()


def no_workers(b, left_out):
    """Whether the engine keeps no site offline (WebKitGTK's MiniBrowser may have no service
    workers): then its note says so and what is `left_out`."""
    if js(b.d, "return !!navigator.serviceWorker"):
        return False
    engines.note(b, f"has no service worker here: {left_out} is left out")
    return True


def case_offline_and_update(server):
    """After a first visit the page loads and plays with the server stopped; once it is back,
    a reload takes a new version of the page at once."""
    b = browser()
    d = b.d
    try:
        load(d, server.url())
        if no_workers(b, "the site offline and its update"):
            return
        wait_for(d, "return navigator.serviceWorker && navigator.serviceWorker.controller",
                 "the service worker")
        wait_for(d, "return najcas.events.length > 0", "the title")
        server.stop()
        try:
            load(d, server.url("?trace"))
            wait_for(d, "return najcas.events.length > 0", "the title with no server")
            press_until(d, " ", "return najcas.events.some(e => e.event === 'play')",
                        "a game with no server")
            end_with_esc(d)
        finally:
            server.start()
        d.get("about:blank")
        keep_console(b, "offline")  # what it logged before the server came back
        index = os.path.join(server.folder, "index.html")
        with open(index) as f:
            page = f.read()
        with open(index, "w") as f:
            f.write(page.replace("<head>", '<head>\n<meta name="najcas-update" content="2">'))
        load(d, server.url())
        wait_for(d, "return najcas.events.length > 0", "the title after the update")
        check(js(d, "return document.querySelector('meta[name=najcas-update]') !== null"),
              "the reload after an update shows the new version")
        keep_console(b, "update")
    finally:
        b.quit()


def case_desktop_look(server):
    """At a desktop size the picture is as large as it fits, centred, drawn sharply (no whole
    factor fills the room); with whole pixels asked for (and remembered over a reload) it is the
    largest whole factor that fits, crisp."""
    b = browser()
    d = b.d
    try:
        if not engines.lacks(b, engines.BIG_WINDOW, "1500x1200 (the case is played at 1200x900)"):
            b.window(1500, 1200)
        else:
            b.window(1200, 900)
        load(d, server.url())
        wait_for(d, "return najcas.firstTitleAt !== null", "the title")
        box = """const c = document.getElementById('screen'), r = c.getBoundingClientRect();
                 return [r.width, r.height, getComputedStyle(c).imageRendering,
                         window.innerWidth, window.innerHeight, c.width,
                         najcas.scaling.enlarged]"""
        w, h, rendering, vw, vh, backing, enlarged = js(d, box)
        check(abs(w / 640 - h / 480) < 1e-6 and not (w / 640).is_integer(),
              f"the picture keeps its shape at a scale that is no whole factor ({w}x{h})")
        check(w <= vw and h <= vh and (vw - w < 1 or vh - h < 250),
              f"as large as it fits beside the controls ({w}x{h} in {vw}x{vh})")
        check(enlarged == math.ceil(w / 640) and backing == round(w),
              f"enlarged by whole pixels to {math.ceil(w / 640)}x, then smoothly to the canvas "
              f"at its size on screen ({enlarged}x, the canvas {backing} wide for {w})")
        b.click_id("pixels")
        reload(b)
        wait_for(d, "return najcas.firstTitleAt !== null", "the title with whole pixels")
        w, h, rendering, vw, vh, _, _ = js(d, box)
        check(w / 640 == h / 480 and (w / 640).is_integer(),
              f"the picture is scaled by a whole factor ({w}x{h})")
        check(w <= vw and h <= vh and (w + 640 > vw or h + 480 > vh),
              f"the largest whole factor that fits ({w}x{h} in {vw}x{vh})")
        check(rendering == "pixelated", f"crisp pixels, not {rendering}")
        b.save_screenshot(os.path.join(WORK, "desktop.png"))
        keep_console(b, "desktop")
    finally:
        b.quit()


# Presses as another layout's keyboard reports them (the physical key, what it printed, Shift) and
# the code the game gets: what the layout prints, as on a PC set up for it.
LAYOUT_KEYS = [
    ("KeyY", "z", False, "z"),  # a German keyboard's Z, where the US one has Y
    ("KeyZ", "y", False, "y"),
    ("KeyQ", "a", False, "a"),  # a French keyboard's A
    ("KeyA", "A", True, "A"),
    ("Digit5", "5", False, "5"),
]


def case_layout_keys(server):
    """Keys reach the game as the player's layout prints them."""
    b = browser()
    d = b.d
    try:
        if engines.lacks(b, engines.LAYOUTS, "the case"):
            return
        load(d, server.url())
        wait_for(d, "return najcas.events.length > 0", "the title")
        for code, key, shift, _ in LAYOUT_KEYS:
            for kind in ("keyDown", "keyUp"):
                d.execute_cdp_cmd("Input.dispatchKeyEvent", {
                    "type": kind, "code": code, "key": key, "modifiers": 8 if shift else 0,
                    **({"text": key} if kind == "keyDown" else {})})
        wait_for(d, "return najcas.events.some(e => e.event === 'play')", "a game")
        end_with_esc(d)
        typed = [line.split(None, 2)[2] for line in js(d, "return najcas.session").splitlines()
                 if line.startswith("key ")]
        want = [code for *_, code in LAYOUT_KEYS]
        check(typed[:len(want)] == want, f"the game got {typed}, not {want} first")
        keep_console(b, "layout")
    finally:
        b.quit()


def dispatch_key(driver, code, key, virtual_key, modifiers=0):
    """A key without a character pressed and let go, as the browser reports it (Ctrl: 2)."""
    for kind in ("rawKeyDown", "keyUp"):
        driver.execute_cdp_cmd("Input.dispatchKeyEvent", {
            "type": kind, "code": code, "key": key, "windowsVirtualKeyCode": virtual_key,
            "modifiers": modifiers})


# What shows that the game's clock moves: its pictures, the tick edge before the last one, the
# face, its events, the sound scheduled.
CLOCK = ("return [najcas.pictures, najcas.pictureTick, najcas.faceX, najcas.events.length,"
         " najcas.soundBuffers]")


TICKS_PER_SECOND = 1193182 / 65536


def stands_still(driver, what, seconds=1.5):
    """Paused, the game neither draws nor passes an edge nor schedules sound; the page says so
    outside the picture. Returns how long the game surely stood paused, in seconds."""
    wait_for(driver, "return najcas.paused", what)
    check("paused" in js(driver, "return document.title"), f"{what}: the page's title says so")
    shown, outside = js(driver, """
        const n = document.getElementById('paused'), a = n.getBoundingClientRect(),
              c = document.getElementById('screen').getBoundingClientRect();
        return [getComputedStyle(n).display !== 'none' && n.textContent,
                a.bottom <= c.top || a.top >= c.bottom || a.right <= c.left || a.left >= c.right];
    """)
    check(shown and "any key" in shown, f"{what}: the page says the game is paused")
    check(outside, f"{what}: the notice stands outside the picture")
    time.sleep(0.2)  # a picture the game drew in the wait the pause came in
    before = js(driver, CLOCK)
    time.sleep(seconds)
    check(js(driver, CLOCK) == before, f"{what}: the game stood still ({before} became "
                                       f"{js(driver, CLOCK)})")
    return 0.2 + seconds


def case_pause_stops_the_clock(server):
    """Pause stops the game during play, its pictures, edges and sound, until a key, which the
    game never gets; the page going into the background and out of sight pause it as well, and
    Ctrl+Break still ends the program while it stands. The paused session replays natively to
    the page's own trace."""
    b = browser()
    d = b.d
    try:
        b.window(1500, 1200)  # room under the picture for the notice (WebKit: its display's)
        started = time.monotonic()
        load(d, server.url("?trace"))
        wait_for(d, "return najcas.events.length > 0", "the title")
        press_until(d, " ", "return najcas.events.some(e => e.event === 'play')", "a game")
        # The page's audio device stopped and started, and whether the game stood paused then.
        js(d, "window.audioCalls = [];"
              "for (const f of ['audioSuspend', 'audioResume']) {"
              "  const call = najcasPage[f];"
              "  najcasPage[f] = () => { audioCalls.push([f, najcas.paused]); call(); };"
              "}")
        b.pause_key()
        paused = stands_still(d, "Pause during play")
        check(events(d, "gameover") == 0, "the pause came during play")
        calls = js(d, "return audioCalls")
        # The sound stopped with the pause (or, quiet for long, before it).
        check(calls and calls[-1][0] == "audioSuspend", f"the sound stood still ({calls})")
        drawn = js(d, "return najcas.pictures")
        press(d, "x")
        wait_for(d, "return !najcas.paused", "a key to go on")
        wait_for(d, f"return najcas.pictures > {drawn}", "the game to go on drawing")
        if ["audioSuspend", True] in calls:
            check(js(d, "return audioCalls")[len(calls):][:1] == [["audioResume", False]],
                  "going on started the sound the pause had stopped")
        check(js(d, "return document.title") == "NAJ ČAS", "the title no longer says paused")

        # Another tab in front: the page lost the focus.
        b.hide()
        b.show()
        paused += stands_still(d, "the focus lost")
        # A tap goes on as a key does, and is no arrow for the game.
        if engines.lacks(b, engines.TOUCH, "a tap to go on (a key goes on instead)"):
            press(d, "x")
        else:
            b.allow_touch()
            b.tap(100, 300)
        wait_for(d, "return !najcas.paused", "a tap to go on after the focus came back")
        # Out of sight: the browser says the page is hidden.
        js(d, "Object.defineProperty(document, 'hidden', {value: true, configurable: true});"
              "document.dispatchEvent(new Event('visibilitychange'));"
              "delete document.hidden;")
        paused += stands_still(d, "the page out of sight")
        # Ctrl+Break while paused: the game goes on to take it, and the program ends.
        b.break_key()
        wait_for(d, "return najcas.done", "Ctrl+Break to end the program")
        check(js(d, "return najcas.status") == 0, "Ctrl+Break ended the program with status 0")
        elapsed = time.monotonic() - started

        trace, session = js(d, "return najcas.trace"), js(d, "return najcas.session")
        # The game's clock ran at most while the page was not paused.
        ticks = int(next(line.split()[1] for line in session.splitlines()
                         if line.startswith("end ")))
        most = (elapsed - paused) * TICKS_PER_SECOND + 2
        check(ticks <= most, f"the run lasted {ticks} ticks, more than the {most:.0f} of the "
                             f"{elapsed - paused:.1f} s it was not paused")
        write("pause.web.jsonl", trace)
        demo = write("pause.demo", session)
        typed = [line.split()[2] for line in session.splitlines() if line.startswith("key ")]
        check(set(typed) == {"space"}, f"the key and the tap that ended the pauses never reached "
                                       f"the game ({typed})")
        check(any(line.startswith("break ") for line in session.splitlines()),
              "the session holds the Ctrl+Break")
        check(native_trace(demo, "pause") == trace,
              f"the paused session replays natively to the page's trace "
              f"(diff {WORK}/pause.web.jsonl {WORK}/pause.native.jsonl)")
        keep_console(b, "pause")
    finally:
        b.quit()


# The canvas as it stands: its size and a hash of its pixels.
CANVAS_NOW = """
  const c = document.getElementById('screen');
  const data = new Uint32Array(c.getContext('2d').getImageData(0, 0, c.width, c.height).data.buffer);
  let h = 2166136261;
  for (let i = 0; i < data.length; i++) h = Math.imul(h ^ data[i], 16777619);
  return [c.width, c.height, h >>> 0];
"""


def case_drawn_where_it_changed(server):
    """The page draws only what changed of each picture: after seconds of play (a game played
    in real time from a demo), sharp and in whole pixels, the canvas is what drawing the whole
    picture anew makes of it."""
    b = browser(desktop=(1366, 768))
    d = b.d
    try:
        shutil.copy(os.path.join(ROOT, "bench", "live_play.demo"), server.folder)
        load(d, server.url("?demo=live_play.demo"))
        wait_for(d, "return najcas.events.some(e => e.event === 'play')", "the game")
        for pixels in ("sharp", "whole"):
            drawn = js(d, "return najcas.pictures")
            wait_for(d, f"return najcas.pictures > {drawn + 20}", f"{pixels}: the game to draw")
            check(events(d, "gameover") == 0, f"{pixels}: the game drew, in play")
            b.pause_key()
            wait_for(d, "return najcas.paused", f"{pixels}: the pause")
            time.sleep(0.2)  # a picture the game drew in the wait the pause came in
            check(js(d, "return najcas.scaling.whole") == (pixels == "whole"),
                  f"{pixels}: drawn so ({js(d, 'return najcas.scaling')})")
            piecemeal = js(d, CANVAS_NOW)
            # The other way and back: the canvas made anew from the whole picture.
            for _ in range(2):
                b.click_id("pixels")
            check(js(d, CANVAS_NOW) == piecemeal,
                  f"{pixels}: the canvas drawn piece by piece is the whole picture drawn anew")
            b.click_id("pixels")  # to the other way for the next round
            press(d, "x")
            wait_for(d, "return !najcas.paused", f"{pixels}: a key to go on")
        keep_console(b, "drawn where it changed")
    finally:
        b.quit()


# Where the picture is one colour around a point of a grid over it, the canvas shows that colour
# at the point's place: [points compared, points that differ].
CANVAS_SHOWS_PICTURE = """
  const c = document.getElementById('screen'), s = c.width / 640;
  const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  const colours = najcas.picture(), rgb = atob(najcas.pictureRgb());
  let compared = 0, differ = [];
  for (let y = 16; y < 480; y += 16) for (let x = 16; x < 640; x += 16) {
    let even = true;
    for (let dy = -4; dy <= 4; dy++) for (let dx = -4; dx <= 4; dx++)
      even = even && colours[(y + dy) * 640 + x + dx] === colours[y * 640 + x];
    if (!even) continue;
    compared++;
    const at = 4 * (Math.floor((y + 0.5) * s) * c.width + Math.floor((x + 0.5) * s));
    for (let k = 0; k < 3; k++) {
      if (data[at + k] !== rgb.charCodeAt(3 * (y * 640 + x) + k)) { differ.push([x, y]); break; }
    }
  }
  return [compared, differ.length, differ.slice(0, 5)];
"""


def case_small_window_shows_the_whole_picture(server):
    """In a window too small for the picture at its own size, the picture is made smaller,
    all of it: the canvas shows each of the picture's even patches in its place."""
    b = browser(desktop=(560, 400))
    d = b.d
    try:
        load(d, server.url())
        wait_for(d, "return najcas.firstTitleAt !== null", "the title")
        wait_for(d, "const s = najcas.scaling; return s && s.factor < 1 && s.canvas == s.width",
                 "the picture made smaller to fit")
        scaling = js(d, "return najcas.scaling")
        check(scaling["factor"] < 1 and scaling["canvas"] == scaling["width"],
              f"the picture made smaller, the canvas as wide as it is shown ({scaling})")
        compared, differ, where = js(d, CANVAS_SHOWS_PICTURE)
        check(compared > 100 and differ == 0,
              f"the canvas shows the whole picture: {differ} of {compared} even patches differ "
              f"(first at {where})")
        keep_console(b, "small window")
    finally:
        b.quit()


# Demos the page cannot play, and what its report must say.
BAD_DEMOS = [
    ("missing.demo", None, "missing.demo: not found"),
    ("bad.demo", "najcas-demo 1\nstart 10:00:00\nkey x left\n", "bad.demo: bad line 3:"),
    ("endless.demo", "najcas-demo 1\nstart 10:00:00\nrecord none\n", "no 'end' line"),
]


def case_fatal_error_shown(server):
    """A demo that cannot be played ends the program with its report shown on the page."""
    b = browser()
    d = b.d
    try:
        for name, text, report in BAD_DEMOS:
            if text is not None:
                with open(os.path.join(server.folder, name), "w") as f:
                    f.write(text)
            load(d, server.url(f"?demo={name}&fast"))
            shown = wait_for(d, "const e = document.getElementById('fatal');"
                                "return e.classList.contains('shown') && e.textContent",
                             f"the report for {name}", error_expected=True)
            check(report in shown, f"{name}: the page shows {report!r}, not {shown!r}")
            if text is not None:
                wait_for(d, "return najcas.done", f"the end after {name}", error_expected=True)
                check(js(d, "return najcas.status") == 2, f"{name}: status 2")
        b.console()  # a missing file is a console error of its own here
    finally:
        b.quit()


# Screenshots as red, green, blue rows: the PNGs a browser writes (8-bit RGB or RGBA).

def png_rows(data):
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "the screenshot is a PNG")
    pos, idat, header = 8, [], None
    while pos < len(data):
        length, kind = int.from_bytes(data[pos:pos + 4], "big"), data[pos + 4:pos + 8]
        chunk = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = (int.from_bytes(chunk[0:4], "big"), int.from_bytes(chunk[4:8], "big"),
                      chunk[8], chunk[9], chunk[12])
        elif kind == b"IDAT":
            idat.append(chunk)
    width, height, depth, colour_type, interlace = header
    check(depth == 8 and colour_type in (2, 6) and interlace == 0,
          f"a plain 8-bit RGB(A) screenshot, not type {colour_type} depth {depth}")
    bpp = 3 if colour_type == 2 else 4
    raw, stride = zlib.decompress(b"".join(idat)), width * bpp
    rows, prior = [], bytearray(stride)
    for y in range(height):
        at = y * (stride + 1)
        kind, row = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        for i in range(stride):
            a = row[i - bpp] if i >= bpp else 0
            b, c = prior[i], (prior[i - bpp] if i >= bpp else 0)
            if kind == 1:
                row[i] = (row[i] + a) & 255
            elif kind == 2:
                row[i] = (row[i] + b) & 255
            elif kind == 3:
                row[i] = (row[i] + ((a + b) >> 1)) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([row[x * bpp + 1] for x in range(width)])  # green: white 255, black 0
        prior = row
    return rows


def line_sizes(profile, lines, per_pixel):
    """The size on screen of each lit picture line in a profile of 0 to 255 across lines 4
    picture pixels apart (`per_pixel` device pixels a picture pixel): the light of each, in
    device pixels of full light, counted between the dark lines on either side."""
    out = []
    for j in lines:
        a, b = round((4 * j - 1.5) * per_pixel), round((4 * j + 2.5) * per_pixel)
        out.append(sum(profile[max(a, 0):b]) / 255)
    return out


# One lit picture line in four: columns in the upper half, rows in the lower.
STRIPES = """
  const rgba = new Uint8Array(640 * 480 * 4), shown = new Uint8Array(640 * 480);
  for (let y = 0; y < 480; y++) for (let x = 0; x < 640; x++) {
    const on = (y < 240 ? x : y) % 4 === 0, i = y * 640 + x;
    shown[i] = on ? 15 : 0;
    rgba.fill(on ? 255 : 0, 4 * i, 4 * i + 3);
    rgba[4 * i + 3] = 255;
  }
  najcasPage.showInstead(rgba, shown);
"""


def pixel_sizes(b, what):
    """The size on screen of picture columns 4, 8, ... 632 and rows 252, 256, ... 476, in device
    pixels, from a screenshot of lit lines."""
    js(b.d, STRIPES)
    # Two frames of the browser's: the stripes have been painted.
    b.run_async("const done = arguments[arguments.length - 1];"
                "requestAnimationFrame(() => requestAnimationFrame(done));")
    c = js(b.d, "const r = document.getElementById('screen').getBoundingClientRect();"
                "return [r.x, r.y, r.width, r.height, window.devicePixelRatio]")
    shot = b.screenshot()
    with open(os.path.join(WORK, "stripes.png"), "wb") as f:
        f.write(shot)
    x0, y0 = round(c[0] * c[4]), round(c[1] * c[4])
    x1, y1 = x0 + round(c[2] * c[4]), y0 + round(c[3] * c[4])
    rows = [row[x0:x1] for row in png_rows(shot)[y0:y1]]
    per_pixel = (x1 - x0) / 640
    check(len(rows) and abs(len(rows) / 480 - per_pixel) < 0.01,
          f"{what}: the picture is seen in the screenshot (see {WORK}/stripes.png)")
    across = line_sizes(rows[len(rows) // 4], range(1, 159), per_pixel)
    down = line_sizes([row[len(rows[0]) // 2] for row in rows], range(63, 120), per_pixel)
    return across + down


# Window sizes (CSS pixels, device pixel ratio, touch), each upright and sideways.
SIZES = [(1280, 720, 1, False), (1366, 768, 1, False), (1280, 960, 1, False),
         (1920, 1080, 1, False), (390, 844, 3, True), (820, 1180, 2, True)]

# What of the page's own is seen and lies over the picture.
OVER_PICTURE = """
  const c = document.getElementById('screen').getBoundingClientRect(), over = [];
  for (const e of document.querySelectorAll('#dock, #dock *, #offer, #offer *, .zone')) {
    const r = e.getBoundingClientRect(), s = getComputedStyle(e);
    if (r.width === 0 || r.height === 0 || s.display === 'none' || s.visibility === 'hidden') continue;
    if (r.right > c.left + 0.5 && r.left < c.right - 0.5 && r.bottom > c.top + 0.5 &&
        r.top < c.bottom - 0.5) over.push((e.id || e.className || e.tagName) + ' ' +
        [r.left, r.top, r.width, r.height].map(Math.round).join(','));
  }
  const inside = c.left >= -0.5 && c.top >= -0.5 && c.right <= innerWidth + 0.5 &&
                 c.bottom <= innerHeight + 0.5;
  return [over, inside, c.width];
"""


def nothing_over_picture(driver, when, settle=0.0):
    """Nothing of the page's own over the picture, at once or, where the layout has just
    changed, once its fading (0.4 s) is done: within `settle` seconds."""
    deadline = time.monotonic() + settle
    while True:
        over, inside, width = js(driver, OVER_PICTURE)
        if (inside and not over) or time.monotonic() > deadline:
            break
        time.sleep(0.05)
    check(inside and width > 100, f"{when}: the picture lies in the window")
    check(not over, f"{when}: over the picture: {over}")


def case_layout_at_every_size(server):
    """At common sizes and on a phone and a tablet, upright and sideways, nothing of the page's
    own lies over the picture before, during (paused too) and after a game, the offer at the
    end included; the picture is drawn sharply (every picture pixel within a device pixel of
    the same size as every other) and, with whole pixels asked for, every one exactly alike."""
    b_kind = ENGINE
    for w, h, dpr, touch in SIZES:
        for width, height in ((w, h), (h, w)):
            size = f"{width}x{height}"
            if dpr != 1 and engines.lacks(b_kind, engines.RATIO, size):
                continue
            if touch and engines.lacks(b_kind, engines.TOUCH, size):
                continue
            if touch and b_kind.cannot.get(engines.MOBILE):
                engines.note(b_kind, f"cannot emulate {engines.MOBILE}: at {size} the page "
                                     "knows the touch screen from the first tap")
            b = browser()
            d = b.d
            try:
                b.size(width, height, dpr, touch)
                inner = js(d, "return [innerWidth, innerHeight]")
                if b.cannot.get(engines.BIG_WINDOW) and inner != [width, height]:
                    engines.note(b, f"cannot show a page of {size} (its display gives "
                                    f"{inner[0]}x{inner[1]}): {size} is left out")
                    continue
                load(d, server.url())
                wait_for(d, "return najcas.firstTitleAt !== null", f"{size}: the title")
                nothing_over_picture(d, f"{size}, the title")
                if touch:
                    b.tap(5, height - 5)
                    time.sleep(0.3)
                    nothing_over_picture(d, f"{size}, after a tap")
                press_until(d, " ", "return najcas.events.some(e => e.event === 'play')",
                            f"{size}: a game")
                nothing_over_picture(d, f"{size}, in play", settle=1.0)
                b.pause_key()
                wait_for(d, "return najcas.paused", f"{size}: the pause")
                nothing_over_picture(d, f"{size}, paused")
                press(d, "x")
                end_with_esc(d)
                wait_for(d, "return getComputedStyle(document.getElementById('end')).display"
                            " !== 'none' && najcas.linkLength !== null", f"{size}: the offer")
                nothing_over_picture(d, f"{size}, the offer at the end")
                b.save_screenshot(os.path.join(WORK, f"layout-{size}.png"))
                sizes = pixel_sizes(b, size)
                spread = max(sizes) - min(sizes)
                with open(os.path.join(WORK, "sharp-pixels.txt"), "a") as f:
                    f.write(f"{size}: {min(sizes):.3f} to {max(sizes):.3f}\n")
                # Nearest neighbour at the exact fit leaves pixels of n and n + 1 device pixels
                # (a spread of 1); enlarging by whole pixels to the next factor and then
                # smoothly makes each as large as the others.
                check(spread < 0.5, f"{size}: sharp pixels from {min(sizes):.2f} to "
                                     f"{max(sizes):.2f} device pixels")
                b.click_id("pixels")
                wait_for(d, "return najcas.scaling.whole", f"{size}: whole pixels")
                nothing_over_picture(d, f"{size}, whole pixels")
                sizes = pixel_sizes(b, size)
                check(max(sizes) - min(sizes) < 0.01 and abs(sizes[0] - round(sizes[0])) < 0.01,
                      f"{size}: whole pixels all of {round(sizes[0])} device pixels, not "
                      f"{min(sizes):.2f} to {max(sizes):.2f}")
                keep_console(b, f"layout {size}")
            finally:
                b.quit()


# Stored records that are no record file: the page says where the value lives, offers to start
# with no record and the damaged value as a download, and starts with none when asked.
DAMAGED_RECORDS = ["hello", "abc", "12 34", "0x0102"]


def case_damaged_record_leads_on(server):
    """A damaged stored best time stops nothing for good: it is reported with its place, kept
    as a download, and "Start with no record" plays with none; no session is offered, nor the
    ordinary game, which would meet the same record."""
    b = browser()
    d = b.d
    try:
        load(d, server.url())
        wait_for(d, "return najcas.events.length > 0", "the title")
        for value in DAMAGED_RECORDS:
            js(d, f"localStorage.setItem('najcas/NAJ.CAS', {json.dumps(value)})")
            reload(b)
            shown = wait_for(d, "const e = document.getElementById('fatal');"
                                "return najcas.done && e.classList.contains('shown') && e.textContent",
                             f"the report of record {value!r}", error_expected=True)
            check("local storage" in shown and "najcas/NAJ.CAS" in shown and value in shown,
                  f"{value!r}: the report names the value and where it lives: {shown!r}")
            nothing_over_picture_or_none(d, f"record {value!r}")
            visible = js(d, "return ['no-record', 'damaged', 'ordinary', 'download', 'again']"
                            ".map(id => document.getElementById(id).offsetParent !== null)")
            check(visible == [True, True, False, False, False],
                  f"{value!r}: offers to start with no record and the value, no session ({visible})")
            kept = b.run_async(
                "const done = arguments[arguments.length - 1];"
                "fetch(document.getElementById('damaged').href).then(r => r.text()).then(done);")
            check(kept == value, f"{value!r}: the download holds the damaged value ({kept!r})")
            b.click_id("no-record")
            next_page(d)
            wait_for(d, "return najcas.events.length > 0 && najcas.error === null",
                     f"{value!r}: the title with no record")
            end_with_esc(d)
            check(record_line(js(d, "return najcas.session")) == "none",
                  f"{value!r}: the game started with no record")
            check(stored_record(d) != value, f"{value!r}: the damaged value is gone")
        b.console()  # the damaged record's report is an error of its own here
    finally:
        b.quit()


def nothing_over_picture_or_none(driver, when):
    shown = js(driver, "return getComputedStyle(document.getElementById('screen')).display")
    if shown != "none":
        nothing_over_picture(driver, when)


# Addresses the page cannot play: what its report must say (the file and the cause), and
# whether the module never started (refused before it was read).
BIG = 17 * 1024 * 1024
ERRORS = [
    ("?demo=missing.demo&fast", None, ["missing.demo", "not found"], True),
    ("?demo=bad.demo&fast", "najcas-demo 1\nstart 10:00:00\nkey x left\n",
     ["bad.demo", "bad line 3"], False),
    ("?demo=endless.demo&fast", "najcas-demo 1\nstart 10:00:00\nrecord none\n",
     ["endless.demo", "no 'end' line"], False),
    ("?demo=http://127.0.0.2:1/x.demo", None, ["http://127.0.0.2:1/x.demo", "this site"], True),
    ("?demo=big.demo", "#" * BIG, ["big.demo", "too large", "16 MB"], True),
    ("?demo=", None, ["?demo=", "file name"], True),
    ("#run=zzz", None, ["link", "damaged"], True),
]


def case_errors_lead_on(server):
    """Each address that cannot be played says which file and why, offers the ordinary game
    (which then plays) and never "Play again" of the same address."""
    b = browser()
    d = b.d
    try:
        for query, text, words, refused_early in ERRORS:
            name = query.split("=", 1)[1].split("&")[0]
            if text is not None:
                with open(os.path.join(server.folder, name), "w") as f:
                    f.write(text)
            load(d, server.url(query))
            shown = wait_for(d, "const e = document.getElementById('fatal');"
                                "return najcas.done && e.classList.contains('shown') && e.textContent",
                             f"the report for {query}", error_expected=True)
            for word in words:
                check(word in shown, f"{query}: the report says {word!r}: {shown!r}")
            if refused_early:
                check(js(d, "return najcas.startedAt") is None,
                      f"{query}: refused before the program read it")
            nothing_over_picture_or_none(d, query)
            visible = js(d, "return ['ordinary', 'again'].map(id =>"
                            " document.getElementById(id).offsetParent !== null)")
            check(visible == [True, False], f"{query}: the ordinary game is offered, not the "
                                            f"same address again ({visible})")
            b.click_id("ordinary")
            next_page(d)
            wait_for(d, "return najcas.events.length > 0 && location.search === ''"
                        " && location.hash === ''", f"{query}: the ordinary game")
            if text is not None:
                os.remove(os.path.join(server.folder, name))
        b.console()  # a missing file is a console error of its own here
    finally:
        b.quit()


def case_offline_demo_says_offline(server):
    """With the site kept and the server gone, a demo never fetched is reported as not
    fetched, by name, saying the device is offline or the server did not answer."""
    b = browser()
    d = b.d
    try:
        load(d, server.url())
        if no_workers(b, "a demo asked for offline"):
            return
        wait_for(d, "return navigator.serviceWorker && navigator.serviceWorker.controller",
                 "the service worker")
        server.stop()
        try:
            load(d, server.url("?demo=never.demo"))
            shown = wait_for(d, "return najcas.done && najcas.error", "the report offline",
                             error_expected=True)
            check("never.demo" in shown and ("offline" in shown or "did not answer" in shown),
                  f"the report names the demo and the network: {shown!r}")
        finally:
            server.start()
        b.console()
    finally:
        b.quit()


def case_long_demo_shows_progress(server):
    """A demo of 15 MB (a short run and many comment lines) is fetched and read with its
    progress said, and then plays."""
    b = browser()
    d = b.d
    try:
        name = "long-comments.demo"
        with open(os.path.join(server.folder, name), "w") as f:
            f.write("najcas-demo 1\nstart 10:00:00\nrecord none\nend 40\n")
            line = "# " + "x" * 98 + "\n"
            f.write(line * (15 * 1024 * 1024 // len(line)))
        load(d, server.url(f"?demo={name}&fast"))
        wait_for(d, "return najcas.done", f"the end of {name}")
        check(js(d, "return najcas.status") == 0, f"{name}: status 0")
        said = js(d, "return najcas.progress")
        check(any("Reading" in s and name in s for s in said),
              f"the page said it was reading {name}: {said}")
        check(js(d, "return najcas.progress.length") >= 1, "progress was shown")
        os.remove(os.path.join(server.folder, name))
        keep_console(b, "progress")
    finally:
        b.quit()


def case_cache_holds_the_site_only(server):
    """The offline copy holds the site's files under their own addresses and nothing played or
    asked for with a query."""
    b = browser()
    d = b.d
    try:
        shutil.copy(os.path.join(ROOT, "bench", "long.demo"), server.folder)
        load(d, server.url())
        if no_workers(b, "the offline copy"):
            return
        wait_for(d, "return navigator.serviceWorker && navigator.serviceWorker.controller",
                 "the service worker")
        load(d, server.url("?demo=long.demo&fast&trace"))
        wait_for(d, "return najcas.done", "the demo")
        load(d, server.url("?trace#x"))
        wait_for(d, "return najcas.events.length > 0", "the title")
        time.sleep(0.5)
        kept = b.run_async("""
            const done = arguments[arguments.length - 1];
            (async () => {
              const out = [];
              for (const name of await caches.keys()) {
                const cache = await caches.open(name);
                for (const r of await cache.keys()) {
                  const size = (await (await cache.match(r)).arrayBuffer()).byteLength;
                  out.push([name, new URL(r.url).pathname + new URL(r.url).search, size]);
                }
              }
              return out;
            })().then(done);""")
        names = sorted(p for _, p, _ in kept)
        want = sorted(["/", "/index.html", "/page.js", "/board.js", "/najcas.js", "/najcas.wasm",
                       "/manifest.webmanifest", "/manifest-sl.webmanifest", "/icons/najcas-64.png",
                       "/icons/najcas-192.png",
                       "/icons/najcas-512.png"])
        check(names == want, f"the copy holds the site's files alone: {names}")
        check(len({n for n, _, _ in kept}) == 1, "one copy, of one version")
        site = sum(os.path.getsize(os.path.join(server.folder, p.lstrip("/") or "index.html"))
                   for p in want)
        check(sum(size for *_, size in kept) <= site,
              f"the copy is no larger than the site ({sum(s for *_, s in kept)} bytes)")
        keep_console(b, "cache")
    finally:
        b.quit()


def case_touch_zone_held_sound_quiet(server):
    """A zone is lit for as long as its finger is down and not after; the first tap starts the
    sound with no warning in the console."""
    b = browser(phone=True)
    d = b.d
    try:
        if engines.lacks(b, engines.TOUCH, "the case"):
            return
        load(d, server.url())
        wait_for(d, "return najcas.events.length > 0", "the title")
        b.console()
        held = "return document.getElementById('zone-left').classList.contains('held')"
        b.touch_down(60, 700)
        wait_for(d, held, "the zone lit while the finger is down")
        b.touch_up()
        wait_for(d, "return !document.getElementById('zone-left').classList.contains('held')",
                 "the zone no longer lit once the finger is up")
        wait_for(d, "return najcasPage.audioRate() > 0", "the sound to start")
        warned = b.console(b.WARNINGS)
        check(not warned, f"no warning as the sound started: {warned}")
    finally:
        b.quit()


# The browser's languages and the language of the page's words.
LANGUAGES = [("sl,en", "sl", "Zvok"), ("en-GB,sl", "en", "Sound"), ("de,sl", "sl", "Zvok"),
             ("fr", "en", "Sound")]


def case_language(server):
    """The page speaks the first of the browser's languages it has, Slovenian or English, says
    so in its lang, and draws the same picture whichever it is."""
    pictures_seen = []
    if engines.lacks(ENGINE, engines.LANGUAGES, "the case"):
        return
    for accept, lang, word in LANGUAGES:
        b = browser(languages=accept)
        d = b.d
        try:
            load(d, server.url())
            wait_for(d, "return najcas.firstTitleAt !== null", f"the title in {accept}")
            got = js(d, "return [document.documentElement.lang, "
                        "document.getElementById('mute').textContent]")
            check(got[0] == lang and got[1].startswith(word),
                  f"{accept}: lang {got[0]!r} and the words {got[1]!r}, not {lang} {word}")
            end_with_esc(d)
            pictures_seen.append(js(d, "return najcas.pictureRgb()"))
            keep_console(b, f"language {accept}")
        finally:
            b.quit()
    check(len(set(pictures_seen)) == 1, "the game's picture is the same in every language")


def case_shared_link(server):
    """A game's session offered as a link in its fragment opens as a replay, says so, plays in
    real time with a fast forward to the page's own trace, and as fast as it can (&fast) to the
    native one; a run whose link would be longer than the page offers is offered as a download,
    the page saying why."""
    b = browser()
    d = b.d
    try:
        load(d, server.url("?trace"))
        wait_for(d, "return najcas.events.length > 0", "the title")
        press_until(d, " ", "return najcas.events.some(e => e.event === 'play')", "a game")
        wait_for(d, "return najcas.events.some(e => e.event === 'gameover')", "the hit")
        end_with_esc(d)
        link = wait_for(d, "return najcas.link", "the link")
        trace, session = js(d, "return najcas.trace"), js(d, "return najcas.session")
        shown = js(d, "const a = document.getElementById('share');"
                      "return [a.href, a.offsetParent !== null]")
        check(shown == [link, True], "the end offers the link")
        check(link.startswith(server.url() + "#run=z"),
              f"the run rides compressed (deflate) in the fragment: {link[:60]}")
        fragment = link[link.index("#"):]
        write("link.demo", session)
        write("link.web.jsonl", trace)
        native = native_trace(os.path.join(WORK, "link.demo"), "link")
        check(native == trace, "the session replays natively to the page's trace")
        load(d, server.url("?trace") + fragment)
        wait_for(d, "return najcas.events.length > 0", "the replay")
        said = js(d, "return [najcas.replay, document.getElementById('replay').offsetParent"
                     " !== null, document.getElementById('speed').offsetParent !== null]")
        check(said == [True, True, True], f"the page says it replays and offers fast forward "
                                          f"({said})")
        b.click_id("speed")
        wait_for(d, "return najcas.done", "the end of the replay at fast forward")
        write("link-forward.web.jsonl", js(d, "return najcas.trace"))
        check(js(d, "return najcas.trace") == native,
              "the replay at fast forward gives the session's trace")
        load(d, server.url("?fast&trace") + fragment)
        wait_for(d, "return najcas.done", "the end of the fast replay")
        check(js(d, "return najcas.trace") == native, "the fast replay gives the native trace")
        # A run too long for a link: the page says so with its length and offers the download.
        load(d, server.url())
        wait_for(d, "return najcas.events.length > 0", "the title for a long run")
        js(d, "najcas.linkLimit = 40")
        end_with_esc(d)
        wait_for(d, "return najcas.linkLength !== null", "the long run's link measured")
        offered = js(d, "const seen = (id) => document.getElementById(id).offsetParent !== null;"
                        "return [najcas.link, seen('share'), seen('copy'), seen('download'),"
                        "document.getElementById('share-note').textContent, najcas.linkLength]")
        check(offered[:4] == [None, False, False, True],
              f"a run too long for a link is offered as a download only ({offered})")
        check("too long for a link" in offered[4] and f"{offered[5]:,}" in offered[4],
              f"the page says the run is too long, and how long ({offered[4]!r})")
        keep_console(b, "link")
    finally:
        b.quit()



def firefox():
    """Firefox ESR over WebDriver BiDi, its sound on the test's PulseAudio null sink (PULSE_SERVER)
    where there is one."""
    return bidi.Firefox(WORK, env=dict(os.environ))


# Counts the page's reads of the sound's outputLatency from now on (window.latencyReads).
COUNT_LATENCY_READS = """
  window.latencyReads = 0;
  const Context = window.AudioContext || window.webkitAudioContext;
  const was = Context && Object.getOwnPropertyDescriptor(Context.prototype, 'outputLatency');
  if (was) Object.defineProperty(Context.prototype, 'outputLatency', { configurable: true,
    get() { window.latencyReads++; return was.get.call(this); } });
"""


def plays_the_same(d, server, engine, sound_optional=False, worker_optional=False):
    """In another engine's browser `d`, reports beginning with `engine`: a live game by keys is
    heard (with a sound server; where `sound_optional`, only if the engine's audio runs), pauses
    and goes on, saves its best time, which a reload finds (offline; where `worker_optional`,
    offline only if the engine has service workers), and replays natively to the page's trace;
    its link replays to the same trace; the fast replays give the native traces and final
    pictures."""
    tag = engine.lower()
    d.get(server.url("?trace"))
    js(d, LISTEN + COUNT_LATENCY_READS)
    through_gate(d, engine)
    wait_for(d, "return najcas.events.length > 0", f"{engine}: the title")
    press_until(d, " ", "return najcas.events.some(e => e.event === 'play')", f"{engine}: a game")
    wait_for(d, "return najcas.events.some(e => e.event === 'gameover')", f"{engine}: the hit")
    heard = False
    if sound_to_check(d, engine, sound_optional):
        try:
            wait_for(d, "return najcas.loudBuffers > 0", f"{engine}: the hit heard")
        except Failure as e:
            clock = js(d, "return najcasPage.audioNow()")
            time.sleep(0.5)
            raise Failure(f"{e}: rate, buffers, loud, running at, started in, the audio clock "
                          f"then and 0.5 s later " + str(js(
                              d, "return [najcas.soundRate, najcas.soundBuffers, najcas.loudBuffers,"
                                 " najcasPage.audioRate(), najcas.audioStartMillis]") + [
                              clock, js(d, "return najcasPage.audioNow()")]))
        heard = True
        if engine == "Firefox":
            check(js(d, "return window.latencyReads") == 0,
                  f"{engine}: the page never asks for the sound's outputLatency, which can "
                  "freeze it")
    press_until(d, " ", "return najcas.events.filter(e => e.event === 'title').length == 2",
                f"{engine}: the title after the rings")
    press(d, Keys.PAUSE)
    wait_for(d, "return najcas.paused", f"{engine}: the pause")
    press(d, "x")
    wait_for(d, "return !najcas.paused", f"{engine}: a key to go on")
    end_with_esc(d)
    trace, session = js(d, "return najcas.trace"), js(d, "return najcas.session")
    write(f"{tag}.web.jsonl", trace)
    demo = write(f"{tag}.demo", session)
    replay = native_trace(demo, tag)
    check(replay == trace, f"{engine}: the session replays natively to the page's trace")
    check(events(d, "saved") == 1, f"{engine}: the game saved a best time")
    if heard:
        expect_heard(d, tag, ["hit, first note", "hit, second note", "beep"])
    stored = stored_record(d)
    check(stored, f"{engine}: the best time is stored")
    link = wait_for(d, "return najcas.link", f"{engine}: the link")
    load(d, server.url("?fast&trace") + link[link.index("#"):])
    wait_for(d, "return najcas.done", f"{engine}: the link's fast replay")
    check(js(d, "return najcas.trace") == replay, f"{engine}: the link replays to the trace")
    fast_demos_are_headless(d, server, engine)
    offline = not worker_optional or js(d, "return !!navigator.serviceWorker")
    if offline:
        wait_for(d, "return navigator.serviceWorker && navigator.serviceWorker.controller",
                 f"{engine}: the service worker")
        server.stop()
    else:
        print(f"run_web: note: {engine} has no service worker here: the site offline is not "
              "checked")
    try:
        load(d, server.url())
        wait_for(d, "return najcas.events.length > 0",
                 f"{engine}: the title " + ("offline" if offline else "after a reload"))
        end_with_esc(d)
        check(record_line(js(d, "return najcas.session")) == stored,
              f"{engine}: the stored best time is the record after a reload")
    finally:
        if offline:
            server.start()


def case_firefox_plays_the_same(server):
    """In Firefox: a live game by keys is heard (with a sound server), pauses and goes on, saves
    its best time, which a reload offline finds, and replays natively to the page's trace; its
    link replays to the native trace; the fast replays give the native traces and final
    pictures; the console shows no errors."""
    if not shutil.which("firefox-esr") or bidi is None:
        print("run_web: note: firefox-esr or python3-websocket is not installed: the Firefox "
              "case is skipped")
        return
    d = firefox()
    try:
        plays_the_same(d, server, "Firefox")
        errors = [c.get("text") for c in d.console if c.get("level") == "error"]
        console_errors.extend(f"firefox: {e}" for e in errors)
    finally:
        d.quit()


def case_webkit_plays_the_same(server):
    """In WebKit (MiniBrowser under Xvfb), as in Firefox; its sound is checked where its audio
    runs, and the site offline where it has a service worker; the test says which of these it
    left out."""
    if not webkit.available():
        print("run_web: note: webkit2gtk-driver or xvfb is not installed: the WebKit case is "
              "skipped")
        return
    d = webkit.WebKit(WORK, TIMEOUT)
    try:
        plays_the_same(d, server, "WebKit", sound_optional=True, worker_optional=True)
    finally:
        d.quit()


CASES = [case_title_is_native_shot, case_keys_play_rings_record_reload,
         case_record_file_semantics, case_fast_demo_is_headless, case_touch_plays,
         case_offline_and_update, case_desktop_look, case_layout_keys, case_pause_stops_the_clock,
         case_drawn_where_it_changed, case_small_window_shows_the_whole_picture,
         case_fatal_error_shown, case_layout_at_every_size,
         case_damaged_record_leads_on,
         case_errors_lead_on, case_offline_demo_says_offline, case_long_demo_shows_progress,
         case_cache_holds_the_site_only, case_touch_zone_held_sound_quiet, case_language,
         case_shared_link, case_firefox_plays_the_same,
         case_webkit_plays_the_same]


def run_cases(cases, script, play, tag=""):
    """Plays each of `cases` that WEB_CASES names (every one when it names none) by `play`, each
    reported as it ends by `script` ("ok" or "FAIL", `tag` before its name); a case that fails
    leaves the others to run. Returns how many failed."""
    only = [n for n in os.environ.get("WEB_CASES", "").split(",") if n]
    failed = 0
    for case in cases:
        if only and not any(n in case.__name__ for n in only):
            continue
        try:
            play(case)
            print(f"{script}: ok   {tag}{case.__name__}")
        except Failure as e:
            failed += 1
            print(f"{script}: FAIL {tag}{case.__name__}: {e}")
        except Exception:  # a broken page or driver: the case fails, the others run
            failed += 1
            print(f"{script}: FAIL {tag}{case.__name__}:\n{traceback.format_exc()}")
        sys.stdout.flush()
    return failed


def main():
    folder = os.path.join(WORK, "site")
    shutil.copytree(SITE, folder)
    server = Server(folder)
    server.start()
    try:
        other = [e for e in engines.ALL if engines.ALL[e] is not ENGINE]
        tag = ENGINE.name
        if not engines.available(ENGINE):
            print(f"run_web: note: {tag} is not installed: its cases are skipped")
            return 0
        # Another engine's own cases are left out.
        failed = run_cases([c for c in CASES if not any(f"_{e}_" in c.__name__ for e in other)],
                           "run_web", lambda case: case(server), tag + " ")
    finally:
        server.stop()
    if console_errors:
        failed += 1
        print(f"run_web: FAIL {tag}: the console showed errors:\n  " + "\n  ".join(console_errors))
    elif ENGINE.cannot.get(engines.CONSOLE):
        engines.note(ENGINE, f"cannot read {engines.CONSOLE} ({ENGINE.cannot[engines.CONSOLE]}):"
                             " its console errors are not checked")
    else:
        print(f"run_web: ok   {tag} no console errors")
    return failed


if __name__ == "__main__":
    sys.exit(main())
