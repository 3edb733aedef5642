#!/usr/bin/python3
"""The browser version's budgets, measured side by side in one run, in each engine there is:

  web_budgets.py SITE_DIR WORK_DIR [SECONDS] [ENGINES]

ENGINES is a comma list of chromium, firefox and webkit (all three by default); an engine whose
browser is not installed is left out with a note.

  transfer  the page, script and module as a static host sends them compressed (gzip -9 and,
            where the brotli tool is installed, brotli); the same for every engine
  load      navigation to the first title picture from the local server, a fresh browser and
            profile each time (median of 11 in Chromium, of 5 in the others, slower to start)
  slow      the same from a server of the bench's own that sends as a slow line does (150 ms
            before each answer, 200 KB/s for all answers together: the line a player on a poor
            mobile connection has), median of 3: when the whole module is in and the first title
            picture (where the page waits for a gesture first, it is clicked as soon as it asks)
  cpu       the browser's processes' CPU time in windows of SECONDS (10) of play
            (bench/live_play.demo in real time) against bench/web_baseline.html at the same
            scale, in one browser that has first shown the pages in turn for WARM seconds (300),
            as a player's has been running for a while: its own start (the profile made, the
            module compiled in the background, the offline copy stored, and what it does for
            minutes after) is no page's. Silent, and then with sound started by a click against
            the baseline with a sound device running (and against the silent one). ROUNDS (6,
            or $WEB_BUDGETS_ROUNDS) rounds, each measuring every page twice in mirrored order
            (the baseline, the game, the game, the baseline; the other way round in every other
            round), so that what the browser does more or less of as it runs on weighs on
            neither; the figure is the median of the rounds' ratios, beside the ratio of all the
            rounds together. A round whose browser stops answering is measured again in a fresh
            one. For comparison, the same baseline drawn sharp (&sharp: a canvas at the size
            shown, written where it changed, as the game's is) between the two: what showing the
            picture sharp costs the browser, and what the game costs more than that. WebKit's
            count includes its Xvfb display, which draws its window
  fast      ?demo=bench/long.demo&fast: frames of play a second, best of 3

WEB_BUDGETS_FIGURES (transfer,load,slow,cpu,fast: all) picks the figures; WEB_BUDGETS_CPU_ONLY=1
is the same as WEB_BUDGETS_FIGURES=cpu.

Chromium runs headless through chromedriver, Firefox ESR headless over WebDriver BiDi
(tests/web/bidi.py), WebKit as MiniBrowser under Xvfb (tests/web/webkit.py). With PULSE_SERVER
set (bench/web_budgets.sh starts a null sink) the browsers' sound goes there.
"""
import functools
import gzip
import http.server
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
import webkit  # noqa: E402
try:
    import bidi  # noqa: E402  (python3-websocket)
except ImportError:
    bidi = None

SITE, WORK = sys.argv[1], sys.argv[2]
SECONDS = float(sys.argv[3]) if len(sys.argv) > 3 else 10
ENGINES = (sys.argv[4] if len(sys.argv) > 4 else "chromium,firefox,webkit").split(",")
LONG_DEMO_FRAMES = 22206  # frames of play in bench/long.demo (najcas --headless --timedemo)
WARM = 300  # seconds a fresh browser shows the pages in turn before any is measured
ROUNDS = int(os.environ.get("WEB_BUDGETS_ROUNDS", "6"))
WIDTH, HEIGHT = 1500, 1200  # the window asked for (WebKit's is kept to its display's 1280x1024)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def descendants(pid):
    """The process and all below it."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                children.setdefault(int(fields[1]), []).append(int(entry))
            except OSError:
                pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def cpu_seconds(pids):
    total = 0
    for p in pids:
        try:
            with open(f"/proc/{p}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return total / os.sysconf("SC_CLK_TCK")


# Each engine: how to start it, whether it is there, how to click the picture (the gesture that
# lets sound start), and which processes are the browser's.

class Browser:
    """What the measurements ask of every engine's driver, `self.d`."""

    def get(self, url):
        self.d.get(url)

    def js(self, script):
        return self.d.execute_script(script)

    def click(self):
        ActionChains(self.d).move_to_element(self.d.find_element("id", "screen")).click().perform()

    def quit(self):
        self.d.quit()


class Chromium(Browser):
    name = "Chromium"

    @staticmethod
    def available():
        return shutil.which("chromium") and shutil.which("chromedriver")

    def __init__(self):
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ["--headless=new", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--autoplay-policy=no-user-gesture-required",
                     "--user-data-dir=" + tempfile.mkdtemp(dir=WORK)]:
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        self.d = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.d.set_window_size(WIDTH, HEIGHT)

    def pids(self):
        return descendants(self.d.service.process.pid)


class Firefox(Browser):
    name = "Firefox"

    @staticmethod
    def available():
        return shutil.which("firefox-esr") and bidi is not None

    def __init__(self):
        self.d = bidi.Firefox(WORK, env=dict(os.environ))
        self.d.set_viewport(WIDTH, HEIGHT)

    def click(self):
        r = self.js("const r = document.getElementById('screen').getBoundingClientRect();"
                    "return [r.x + r.width / 2, r.y + r.height / 2]")
        self.d.click(*r)

    def pids(self):
        return descendants(self.d.process.pid)


class WebKit(Browser):
    name = "WebKit"

    @staticmethod
    def available():
        return webkit.available()

    def __init__(self):
        self.d = webkit.WebKit(WORK)
        self.d.set_window_size(WIDTH, HEIGHT)

    def pids(self):
        return [p for helper in self.d.helpers for p in descendants(helper.pid)]


ENGINE_CLASSES = {"chromium": Chromium, "firefox": Firefox, "webkit": WebKit}


def wait(b, script, limit=120):
    deadline = time.time() + limit
    while time.time() < deadline:
        value = b.js(script)
        if value:
            return value
        time.sleep(0.02)
    raise SystemExit(f"web_budgets: {b.name}: timed out waiting for: {script}")


def transfer():
    files = ["index.html", "page.js", "najcas.js", "najcas.wasm"]
    raw = sum(os.path.getsize(os.path.join(SITE, f)) for f in files)
    gz = sum(len(gzip.compress(open(os.path.join(SITE, f), "rb").read(), 9)) for f in files)
    line = f"transfer: {raw / 1000:.1f} KB raw, {gz / 1000:.1f} KB gzip -9"
    if shutil.which("brotli"):
        br = sum(len(subprocess.run(["brotli", "-c", "-q", "11", os.path.join(SITE, f)],
                                    capture_output=True, check=True).stdout) for f in files)
        line += f", {br / 1000:.1f} KB brotli"
    print(line + " (budget <= 250 KB compressed)", flush=True)


def load(engine, url):
    times, device, started = [], [], []
    for _ in range(11 if engine is Chromium else 5):
        b = engine()
        try:
            b.get(url)
            wait(b, "return window.najcas && najcas.gate !== null")
            if b.js("return najcas.gate"):
                print(f"{engine.name}: load: the page waits for a gesture before the sound and "
                      "the program start: not measured", flush=True)
                return
            times.append(wait(b, "return najcas.firstTitleAt"))
            # Where the time went: the program starts once the sound device runs.
            device.append(b.js("return najcas.audioStartMillis") or 0)
            started.append(b.js("return najcas.startedAt"))
        finally:
            b.quit()
    print(f"{engine.name}: load to the first title picture: median {statistics.median(times):.0f} "
          f"ms (of {len(times)}: {min(times):.0f} to {max(times):.0f} ms; budget <= 300 ms); the "
          f"program started at {statistics.median(started):.0f} ms, the sound device took "
          f"{statistics.median(device):.0f} ms to run (medians)", flush=True)


class SlowLine:
    """The site as a slow line brings it: each answer starts LATENCY after its request, and all
    answers together come at RATE bytes a second."""
    LATENCY, RATE, PIECE = 0.150, 200 * 1024, 4096

    def __init__(self, folder):
        line = self
        self.lock, self.free_at = threading.Lock(), time.monotonic()

        class Handler(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def handle_one_request(self):
                self.wfile = line.Paced(self.wfile, line)
                super().handle_one_request()

            def send_response(self, *args, **kwargs):
                time.sleep(line.LATENCY)
                super().send_response(*args, **kwargs)

        self.httpd = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(Handler, directory=folder))
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def take(self, n):
        """Waits for the line to have carried n more bytes."""
        with self.lock:
            start = max(self.free_at, time.monotonic())
            self.free_at = start + n / self.RATE
            until = self.free_at
        time.sleep(max(0.0, until - time.monotonic()))

    class Paced:
        def __init__(self, out, line):
            self.out, self.line = getattr(out, "out", out), line

        def write(self, data):
            for i in range(0, len(data), self.line.PIECE):
                piece = data[i:i + self.line.PIECE]
                self.line.take(len(piece))
                self.out.write(piece)
            return len(data)

        def __getattr__(self, name):
            return getattr(self.out, name)

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def slow_load(engine, folder):
    line = SlowLine(folder)
    module_in, title = [], []
    try:
        for _ in range(3):
            b = engine()
            try:
                b.get(f"http://127.0.0.1:{line.port}/")
                came, seen, clicked = None, time.monotonic(), False
                while True:  # times on the page's own clock, from its navigation
                    got = b.js("return window.najcas ? [najcas.loaded, najcas.gate, "
                               "najcas.firstTitleAt, performance.now()] : null")
                    if got and came is None and got[0] and got[0][0] == got[0][1]:
                        came = got[3]
                    if got and got[1] and not clicked:
                        b.click()  # the gesture it waits for, once it asks
                        clicked = True
                    if got and got[2]:
                        module_in.append(came if came is not None else got[2])
                        title.append(got[2])
                        break
                    if time.monotonic() - seen > 120:
                        raise SystemExit(f"web_budgets: {engine.name}: no title on the slow line")
                    time.sleep(0.02)
            finally:
                b.quit()
    finally:
        line.stop()
    print(f"{engine.name}: load on a slow line (150 ms, 200 KB/s): the module in, median "
          f"{statistics.median(module_in) / 1000:.2f} s ({min(module_in) / 1000:.2f} to "
          f"{max(module_in) / 1000:.2f}); the first title picture, median "
          f"{statistics.median(title) / 1000:.2f} s ({min(title) / 1000:.2f} to "
          f"{max(title) / 1000:.2f}; of 3)", flush=True)


def cpu_seconds_of(b, url, ready, sound, running):
    """CPU seconds of the page at `url` over SECONDS, once `ready` and, with `sound`, once a click
    has started its sound (`running`)."""
    b.get(url)
    if ready == GAME_READY:
        through_gate(b)
    wait(b, ready)
    if sound:
        b.click()  # the gesture that lets sound start
        wait(b, running, 10)
    time.sleep(2)
    before = cpu_seconds(b.pids())
    time.sleep(SECONDS)
    return cpu_seconds(b.pids()) - before


GAME_READY = "return najcas.firstTitleAt"


def through_gate(b):
    """Where the browser lets sound start only after a gesture, the game waits for one."""
    wait(b, "return window.najcas && najcas.gate !== null")
    if b.js("return najcas.gate"):
        b.click()
BASELINE_READY = "return window.baselineFrames && baselineFrames() > 0"


def pages_at(game_url, baseline_url, rect):
    """The pages measured, silent and with sound (name: (url, ready, sound, running)), the
    baselines at the game's picture size `rect`."""
    base = f"{baseline_url}?w={rect[0]}&h={rect[1]}"
    silent = {("baseline", False): (base, BASELINE_READY, False, None),
              ("sharp", False): (base + "&sharp", BASELINE_READY, False, None),
              ("game", False): (game_url, GAME_READY, False, None)}
    sound = {("baseline", True): (base + "&sound", BASELINE_READY, True,
                                  "return baselineAudioRate() > 0"),
             ("sharp", True): (base + "&sharp&sound", BASELINE_READY, True,
                               "return baselineAudioRate() > 0"),
             ("game", True): (game_url, GAME_READY, True, "return najcasPage.audioRate() > 0")}
    return silent, sound


def warmed(engine, game_url, baseline_url):
    """A fresh browser that has shown the silent pages in turn for WARM seconds, and the pages
    at the size of the game's picture in it."""
    b = engine()
    try:
        b.get(game_url)
        through_gate(b)
        wait(b, GAME_READY)
        rect = b.js("const r = document.getElementById('screen')"
                    ".getBoundingClientRect(); return [r.width, r.height]")
        silent, sound = pages_at(game_url, baseline_url, rect)
        start = time.time()
        while time.time() - start < WARM:
            for name in (("game", False), ("baseline", False), ("sharp", False)):
                url, ready, _, _ = silent[name]
                b.get(url)
                if ready == GAME_READY:
                    through_gate(b)
                wait(b, ready)
                time.sleep(10)
    except BaseException:
        b.quit()
        raise
    return b, rect, silent, sound


def cpu_round(b, pages, mirrored):
    """Each of `pages` (name: (url, ready, sound, running)) measured twice, in their order and
    back again (or, `mirrored`, the other way round): the CPU seconds of each, both windows
    together."""
    order = list(reversed(pages)) if mirrored else list(pages)
    order += order[::-1]
    seconds = dict.fromkeys(pages, 0.0)
    for name in order:
        b.where = name[0] + (" with sound" if name[1] else ", silent")
        url, ready, sound, running = pages[name]
        seconds[name] += cpu_seconds_of(b, url, ready, sound, running)
        if name[0] == "game":
            if not sound:
                b.unasked = bool(b.js("return najcasPage.audioRate() > 0"))
            if b.js("return najcas.done"):
                raise SystemExit("web_budgets: the play demo ended before the measurement did")
            if sound:
                b.buffers = b.js("return najcas.soundBuffers")
    return seconds


def cpu(engine, game_url, baseline_url):
    b, rect, again, rounds, buffers, unasked = None, None, 0, [], 0, False
    try:
        for n in range(ROUNDS):
            for attempt in range(3):
                try:
                    if b is None:
                        b, rect, silent, sound = warmed(engine, game_url, baseline_url)
                    seconds = cpu_round(b, silent, n % 2 == 1)
                    seconds.update(cpu_round(b, sound, n % 2 == 1))
                    buffers = b.buffers
                    unasked = unasked or b.unasked
                    rounds.append(seconds)
                    break
                except SystemExit:
                    raise
                except Exception as e:  # the driver's own kinds of failure
                    if attempt == 2:
                        raise
                    again += 1
                    where = getattr(b, "where", "the warm-up")
                    print(f"{engine.name}: the browser stopped answering ({type(e).__name__} in "
                          f"{where}); the round is measured again in a fresh browser", flush=True)
                    if b is not None:
                        try:
                            b.quit()
                        except Exception:
                            pass
                    b = None
    finally:
        if b is not None:
            b.quit()

    def figure(page, base):
        rs = [r[page] / r[base] for r in rounds]
        each = ", ".join(f"{x:.2f}" + ("*" if n % 2 else "") for n, x in enumerate(rs))
        total = sum(r[page] for r in rounds) / sum(r[base] for r in rounds)
        return (f"median {statistics.median(rs):.2f} x (of {len(rs)} rounds: {min(rs):.2f} to "
                f"{max(rs):.2f}; all together {total:.2f} x, "
                f"{statistics.median(r[page] for r in rounds):.2f} s against "
                f"{statistics.median(r[base] for r in rounds):.2f} s a round)\n"
                f"    each round in turn (* the game first): {each}")

    def median(page, base):
        return statistics.median(r[page] / r[base] for r in rounds)

    # The game's own sound device runs in its silent rounds too where the browser lets a page
    # start sound by itself (the page then starts it at once), or where the page waits for a
    # gesture before it starts (the click that lets it start starts the sound): the figures
    # against a silent baseline then count a sound device the baseline has not.
    device = " (the game's sound device runs: it starts with the program)" if unasked else ""
    print(f"{engine.name}: CPU in play, windows of {SECONDS:.0f} s, each page twice a round, the "
          f"picture {rect[0]:.0f}x{rect[1]:.0f}; the budget: <= 1.2 x the sharp baseline (a "
          f"canvas at the size shown, written where it changed, as the game's is):\n"
          f"  with sound ({buffers} buffers scheduled in the last window), against the sharp "
          f"baseline with a sound device running: {figure(('game', True), ('sharp', True))}\n"
          f"  silent{device}, against the sharp baseline: "
          f"{figure(('game', False), ('sharp', False))}\n"
          f"  beside them, the plain baseline (a 640x480 canvas the browser scales): silent"
          f"{device}: {figure(('game', False), ('baseline', False))}\n"
          f"  with sound, against the baseline with a sound device running: "
          f"{figure(('game', True), ('baseline', True))}\n"
          f"  and the sharp baseline against the baseline, silent: "
          f"{figure(('sharp', False), ('baseline', False))}"
          + (f"\n  ({again} rounds measured again in a fresh browser)" if again else ""),
          flush=True)
    SUMMARY.append(f"{engine.name:9} game / sharp baseline: with sound "
                   f"{median(('game', True), ('sharp', True)):.2f} x, silent "
                   f"{median(('game', False), ('sharp', False)):.2f} x{device}; "
                   f"game / plain baseline: with sound {median(('game', True), ('baseline', True)):.2f} x, "
                   f"silent {median(('game', False), ('baseline', False)):.2f} x (budget <= 1.2 x the sharp)")


SUMMARY = []  # each engine's CPU figures in a line


def fast(engine, url):
    best = 0
    b = engine()
    try:
        for _ in range(3):
            b.get(url)
            wait(b, "return najcas.done")
            millis = b.js("return najcas.endedAt - najcas.startedAt")
            best = max(best, LONG_DEMO_FRAMES / (millis / 1000))
    finally:
        b.quit()
    print(f"{engine.name}: &fast replay of bench/long.demo: {best:,.0f} frames/s "
          f"({LONG_DEMO_FRAMES} frames; budget >= 20,000)", flush=True)


def main():
    folder = os.path.join(WORK, "site")
    shutil.copytree(SITE, folder)
    for f in ("long.demo", "live_play.demo"):
        shutil.copy(os.path.join(ROOT, "bench", f), folder)
    shutil.copy(os.path.join(ROOT, "bench", "web_baseline.html"), folder)
    port = free_port()
    server = subprocess.Popen(["python3", "-m", "http.server", "--bind", "127.0.0.1", str(port)],
                              cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    figures = set(os.environ.get("WEB_BUDGETS_FIGURES", "transfer,load,slow,cpu,fast").split(","))
    if os.environ.get("WEB_BUDGETS_CPU_ONLY"):
        figures = {"cpu"}
    try:
        time.sleep(0.5)
        base = f"http://127.0.0.1:{port}/"
        if "transfer" in figures:
            transfer()
        for key in ENGINES:
            engine = ENGINE_CLASSES[key]
            if not engine.available():
                print(f"{engine.name}: not installed here: not measured", flush=True)
                continue
            if "load" in figures:
                load(engine, base)
            if "slow" in figures:
                slow_load(engine, folder)
            if "cpu" in figures:
                cpu(engine, base + "?demo=live_play.demo", base + "web_baseline.html")
            if "fast" in figures:
                fast(engine, base + "?demo=long.demo&fast")
        if SUMMARY:
            print("CPU in play per engine (medians):\n  " + "\n  ".join(SUMMARY), flush=True)
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
