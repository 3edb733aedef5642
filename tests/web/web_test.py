#!/usr/bin/python3
"""The browser version in Debian's Chromium, driven through chromedriver, against the native
program's headless runs:

  web_test.py SITE_DIR NAJCAS WORK_DIR

SITE_DIR is the built site (web/build_site.sh), NAJCAS the native program. Each case prints a
line; the exit status is the number of cases that failed. Every picture, trace and demo a case
compares is left in WORK_DIR.
"""
import base64
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import traceback

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import pictures  # noqa: E402
import tones  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SITE, NAJCAS, WORK = sys.argv[1], sys.argv[2], sys.argv[3]
TIMEOUT = 60  # seconds for anything to happen; only a broken page takes that long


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

def browser(phone=False):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    flags = ["--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + tempfile.mkdtemp(dir=WORK, prefix="profile-")]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")
    for flag in flags:
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    if phone:
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": 390, "height": 844, "deviceScaleFactor": 3, "mobile": True})
        driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                               {"enabled": True, "maxTouchPoints": 5})
    else:
        driver.set_window_size(1100, 900)
    return driver


console_errors = []


def keep_console(driver, case):
    for entry in driver.get_log("browser"):
        if entry["level"] == "SEVERE":
            console_errors.append(f"{case}: {entry['message']}")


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
    ActionChains(driver).send_keys(key).perform()


def tap(driver, x, y):
    for kind in ("touchStart", "touchEnd"):
        driver.execute_cdp_cmd("Input.dispatchTouchEvent", {
            "type": kind, "touchPoints": [] if kind == "touchEnd" else [{"x": x, "y": y}]})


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
    rgb = base64.b64decode(js(driver, "return najcas.pictureRgb()"))
    return pictures.Picture(640, 480, rgb), js(driver, "return najcas.pictureTick")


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
  najcasPage.play = (samples, at) => { heardSound.push([at, Array.from(samples)]); play(samples, at); };
"""


def heard_tones(driver, name):
    """The tones the page played, as tones.py finds them in the samples laid on the audio clock:
    (pitch in Hz, length in samples, rate)."""
    rate = js(driver, "return najcas.soundRate")
    buffers = sorted(js(driver, "return heardSound"), key=lambda b: b[0])
    check(rate and buffers, "sound was scheduled")
    stream, end = [], None
    for at, samples in buffers:
        start = round(at * rate)
        if end is not None:
            check(start >= end, f"buffers overlap at {at:.4f} s")
            stream.extend([0] * min(start - end, rate))  # the device stopped: silence
        stream.extend(samples)
        end = start + len(samples)
    tones.RATE, tones.GAP, tones.RAMP = rate, rate // 1000, rate * 15 // 10000
    with open(os.path.join(WORK, name + ".sound.txt"), "w") as f:
        f.write(f"{rate}\n" + "\n".join(str(v) for v in stream))
    return [(tones.pitch(stream, a, b), b - a, rate) for a, b, _ in tones.find_tones(stream)]


def expect_tones(found, names):
    """Each of the game's sounds `names`, in order, one piece each, at its pitch and length."""
    want = [t for t in tones.EXPECTED if t[0] in names]
    check(len(found) == len(want), f"heard {len(found)} tones, not {len(want)}: {found}")
    for (hz, length, rate), (name, divisor, ticks, _) in zip(found, want):
        want_hz, want_len = tones.SPEAKER_HZ / divisor, ticks * tones.TICK * rate
        check(abs(hz / want_hz - 1) <= 0.005, f"the {name} at {hz:.1f} Hz, not {want_hz:.1f}")
        check(want_len - 2 * tones.RAMP <= length <= want_len + 1,
              f"the {name} in one piece of {length} samples, not {want_len:.0f}")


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
    d = browser()
    try:
        d.get(server.url())
        wait_for(d, "return najcas.firstTitleAt !== null && najcas.events.length > 0", "the title")
        time.sleep(0.3)
        picture, tick = web_picture(d)
        end_with_esc(d)
        session = js(d, "return najcas.session")
        demo = write("title.demo", session)
        check(record_line(session) == "none", "a fresh browser has no record file")
        found = shows_native_shot(picture, demo, [tick, tick + 1], "title")
        check(found is not None, f"the page's picture after edge {tick} is the headless shot of "
                                 f"tick {tick} or {tick + 1} (see {WORK}/title*)")
        check(js(d, "return document.title") == "NAJ ČAS", "the page is titled NAJ ČAS")
        keep_console(d, "title")
    finally:
        d.quit()


def case_keys_play_rings_record_reload(server):
    """Real key events: Space starts a game (and the sound), the first ball hits the still face,
    the hit sounds, the rings show and a new best time is saved with its beep; a key leaves them; a second game's left arrow moves the face,
    Esc ends it. The session replays natively to the page's own trace and record file. After a
    reload the stored best time is in the record and shows on the title screen."""
    d = browser()
    try:
        d.get(server.url("?trace"))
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
        expect_tones(heard_tones(d, "keys"), ["hit, first note", "hit, second note", "beep"])
        trace, session = js(d, "return najcas.trace"), js(d, "return najcas.session")
        offered = d.execute_async_script(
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

        d.refresh()
        wait_for(d, "return najcas.firstTitleAt !== null && najcas.events.length > 0",
                 "the title after a reload")
        time.sleep(0.3)
        picture, tick = web_picture(d)
        end_with_esc(d)
        session = js(d, "return najcas.session")
        check(record_line(session) == stored, "after the reload the record holds the best time")
        demo = write("reload.demo", session)
        check(shows_native_shot(picture, demo, [tick, tick + 1], "reload") is not None,
              "the title after the reload shows the stored best time as the desktop does")
        keep_console(d, "keys")
    finally:
        d.quit()


# The record file's bytes as the page finds them in local storage, and what the desktop makes
# of the same file: none, empty, short, long, a negative time, a good one.
RECORDS = [None, "", "0300", "0200050000ff7f", "ffff0000", "01002c01"]


def case_record_file_semantics(server):
    """Each stored record shows on the title as the desktop shows that file, and after a game
    and the rings the stored bytes are what the desktop's file holds after the same session."""
    d = browser()
    try:
        d.get(server.url())
        wait_for(d, "return najcas.events.length > 0", "the title")
        for i, record in enumerate(RECORDS):
            if record is None:
                js(d, "localStorage.removeItem('najcas/NAJ.CAS')")
            else:
                js(d, f"localStorage.setItem('najcas/NAJ.CAS', '{record}')")
            d.refresh()
            wait_for(d, "return najcas.firstTitleAt !== null && najcas.events.length > 0",
                     f"the title with record {record!r}")
            time.sleep(0.3)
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
        keep_console(d, "record")
    finally:
        d.quit()


FAST_DEMOS = ["bench/long.demo", "bench/live_session.demo"]


def case_fast_demo_is_headless(server):
    """?demo=URL&fast&trace gives the native --headless trace byte for byte and its final
    picture; ?demo=URL alone plays it in real time to the same trace."""
    d = browser()
    try:
        for demo in FAST_DEMOS:
            name = os.path.basename(demo)
            shutil.copy(os.path.join(ROOT, demo), os.path.join(server.folder, name))
            d.get(server.url(f"?demo={name}&fast&trace"))
            wait_for(d, "return najcas.done", f"the end of {name}")
            check(js(d, "return najcas.status") == 0, f"{name}: status 0")
            trace = js(d, "return najcas.trace")
            write(name + ".web.jsonl", trace)
            check(trace == native_trace(os.path.join(ROOT, demo), name),
                  f"{name}: the fast trace is the headless one (see {WORK}/{name}.*.jsonl)")
            picture, _ = web_picture(d)
            shots = os.path.join(WORK, name + "-shots")
            native("--play", os.path.join(ROOT, demo), "--headless", "--shots", shots)
            pictures.write_png(os.path.join(WORK, name + ".web.png"), picture)
            check(pictures.read_png(os.path.join(shots, "final.png")).rgb == picture.rgb,
                  f"{name}: the final picture is the headless one")
        # Real time, on the live clock: a short demo only.
        name = "live_session.demo"
        d.get(server.url(f"?demo={name}&trace"))
        wait_for(d, "return najcas.done", f"the real-time end of {name}")
        check(js(d, "return najcas.trace") == native_trace(os.path.join(ROOT, "bench", name),
                                                           name),
              f"{name} in real time: the headless trace")
        keep_console(d, "fast")
    finally:
        d.quit()


def case_touch_plays(server):
    """On a phone: a tap starts a game, the first ball hits, a tap leaves the rings, a tap on
    the left half moves the face, the quit button ends the program; the zones show once touch
    is used; the session replays natively to the page's trace."""
    d = browser(phone=True)
    try:
        d.get(server.url("?trace"))
        wait_for(d, "return najcas.events.length > 0", "the title")

        def tap_until(x, y, script, what):
            deadline = time.time() + TIMEOUT
            while time.time() < deadline:
                tap(d, x, y)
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
            tap(d, 330, 700)
            wait_for(d, f"return najcas.faceX > {start}", "the face to move right")
        else:
            tap(d, 60, 700)
            wait_for(d, f"return najcas.faceX < {start}", "the face to move left")
        d.save_screenshot(os.path.join(WORK, "phone.png"))
        w, vw = js(d, "return [document.getElementById('screen').getBoundingClientRect().width,"
                      " window.innerWidth]")
        check(w >= 0.95 * vw, f"on the phone the picture fills the width ({w} of {vw})")
        r = js(d, "const r = document.getElementById('quit').getBoundingClientRect();"
                  "return [r.x + r.width / 2, r.y + r.height / 2]")
        tap(d, r[0], r[1])
        wait_for(d, "return najcas.done", "the quit button to end the program")
        trace = js(d, "return najcas.trace")
        write("touch.web.jsonl", trace)
        demo = write("touch.demo", js(d, "return najcas.session"))
        check(native_trace(demo, "touch") == trace,
              "the touch session replays natively to the page's trace")
        keep_console(d, "touch")
    finally:
        d.quit()


def case_offline_and_update(server):
    """After a first visit the page loads and plays with the server stopped; once it is back,
    a reload takes a new version of the page at once."""
    d = browser()
    try:
        d.get(server.url())
        wait_for(d, "return navigator.serviceWorker && navigator.serviceWorker.controller",
                 "the service worker")
        wait_for(d, "return najcas.events.length > 0", "the title")
        server.stop()
        try:
            d.get(server.url("?trace"))
            wait_for(d, "return najcas.events.length > 0", "the title with no server")
            press_until(d, " ", "return najcas.events.some(e => e.event === 'play')",
                        "a game with no server")
            end_with_esc(d)
        finally:
            server.start()
        d.get("about:blank")
        keep_console(d, "offline")  # what it logged before the server came back
        index = os.path.join(server.folder, "index.html")
        with open(index) as f:
            page = f.read()
        with open(index, "w") as f:
            f.write(page.replace("<head>", '<head>\n<meta name="najcas-update" content="2">'))
        d.get(server.url())
        wait_for(d, "return najcas.events.length > 0", "the title after the update")
        check(js(d, "return document.querySelector('meta[name=najcas-update]') !== null"),
              "the reload after an update shows the new version")
        keep_console(d, "update")
    finally:
        d.quit()


def case_desktop_look(server):
    """At a desktop size the picture is scaled by the largest whole factor that fits, centred,
    crisp."""
    d = browser()
    try:
        d.set_window_size(1500, 1200)
        d.get(server.url())
        wait_for(d, "return najcas.firstTitleAt !== null", "the title")
        box = js(d, "const c = document.getElementById('screen'), r = c.getBoundingClientRect();"
                    "return [r.width, r.height, getComputedStyle(c).imageRendering,"
                    " window.innerWidth, window.innerHeight]")
        w, h, rendering, vw, vh = box
        check(w / 640 == h / 480 and (w / 640).is_integer(),
              f"the picture is scaled by a whole factor ({w}x{h})")
        check(w <= vw and h <= vh and (w + 640 > vw or h + 480 > vh),
              f"the largest whole factor that fits ({w}x{h} in {vw}x{vh})")
        check(rendering == "pixelated", f"crisp pixels, not {rendering}")
        d.save_screenshot(os.path.join(WORK, "desktop.png"))
        keep_console(d, "desktop")
    finally:
        d.quit()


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
    d = browser()
    try:
        d.get(server.url())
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
        keep_console(d, "layout")
    finally:
        d.quit()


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
    d = browser()
    try:
        d.set_window_size(1500, 1200)  # room under the picture for the notice
        started = time.monotonic()
        d.get(server.url("?trace"))
        wait_for(d, "return najcas.events.length > 0", "the title")
        press_until(d, " ", "return najcas.events.some(e => e.event === 'play')", "a game")
        # The page's audio device stopped and started, and whether the game stood paused then.
        js(d, "window.audioCalls = [];"
              "for (const f of ['audioSuspend', 'audioResume']) {"
              "  const call = najcasPage[f];"
              "  najcasPage[f] = () => { audioCalls.push([f, najcas.paused]); call(); };"
              "}")
        dispatch_key(d, "Pause", "Pause", 19)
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
        first = d.current_window_handle
        d.switch_to.new_window("tab")
        d.close()
        d.switch_to.window(first)
        paused += stands_still(d, "the focus lost")
        # A tap goes on as a key does, and is no arrow for the game.
        d.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True,
                                                                  "maxTouchPoints": 1})
        tap(d, 100, 300)
        wait_for(d, "return !najcas.paused", "a tap to go on after the focus came back")
        # Out of sight: the browser says the page is hidden.
        js(d, "Object.defineProperty(document, 'hidden', {value: true, configurable: true});"
              "document.dispatchEvent(new Event('visibilitychange'));"
              "delete document.hidden;")
        paused += stands_still(d, "the page out of sight")
        # Ctrl+Break while paused: the game goes on to take it, and the program ends.
        dispatch_key(d, "Pause", "Cancel", 3, modifiers=2)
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
        keep_console(d, "pause")
    finally:
        d.quit()


# Demos the page cannot play, and what its report must say.
BAD_DEMOS = [
    ("missing.demo", None, "missing.demo: 404"),
    ("bad.demo", "najcas-demo 1\nstart 10:00:00\nkey x left\n", "bad.demo:3:"),
    ("endless.demo", "najcas-demo 1\nstart 10:00:00\nrecord none\n", "no 'end' line"),
]


def case_fatal_error_shown(server):
    """A demo that cannot be played ends the program with its report shown on the page."""
    d = browser()
    try:
        for name, text, report in BAD_DEMOS:
            if text is not None:
                with open(os.path.join(server.folder, name), "w") as f:
                    f.write(text)
            d.get(server.url(f"?demo={name}&fast"))
            shown = wait_for(d, "const e = document.getElementById('fatal');"
                                "return e.style.display === 'block' && e.textContent",
                             f"the report for {name}", error_expected=True)
            check(report in shown, f"{name}: the page shows {report!r}, not {shown!r}")
            if text is not None:
                wait_for(d, "return najcas.done", f"the end after {name}", error_expected=True)
                check(js(d, "return najcas.status") == 2, f"{name}: status 2")
        d.get_log("browser")  # a missing file is a console error of its own here
    finally:
        d.quit()


CASES = [case_title_is_native_shot, case_keys_play_rings_record_reload,
         case_record_file_semantics, case_fast_demo_is_headless, case_touch_plays,
         case_offline_and_update, case_desktop_look, case_layout_keys, case_pause_stops_the_clock,
         case_fatal_error_shown]


def main():
    folder = os.path.join(WORK, "site")
    shutil.copytree(SITE, folder)
    server = Server(folder)
    server.start()
    failed = 0
    try:
        for case in CASES:
            try:
                case(server)
                print(f"run_web: ok   {case.__name__}")
            except Failure as e:
                failed += 1
                print(f"run_web: FAIL {case.__name__}: {e}")
            except Exception:  # a broken page or driver: the case fails, the others run
                failed += 1
                print(f"run_web: FAIL {case.__name__}:\n{traceback.format_exc()}")
            sys.stdout.flush()
    finally:
        server.stop()
    if console_errors:
        failed += 1
        print("run_web: FAIL the console showed errors:\n  " + "\n  ".join(console_errors))
    else:
        print("run_web: ok   no console errors")
    return failed


if __name__ == "__main__":
    sys.exit(main())
