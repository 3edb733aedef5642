#!/usr/bin/python3
"""The browser version's budgets, measured side by side in one run, in each engine there is:

  web_budgets.py SITE_DIR WORK_DIR [SECONDS] [ENGINES]

ENGINES is a comma list of chromium, firefox and webkit (all three by default); an engine whose
browser is not installed is left out with a note.

  transfer  the page, script and module as a static host sends them compressed (gzip -9 and,
            where the brotli tool is installed, brotli); the same for every engine
  load      navigation to the first title picture from the local server, a fresh browser and
            profile each time (median of 11 in Chromium, of 5 in the others, slower to start)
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

Chromium runs headless through chromedriver, Firefox ESR headless over WebDriver BiDi
(tests/web/bidi.py), WebKit as MiniBrowser under Xvfb (tests/web/webkit.py). With PULSE_SERVER
set (bench/web_budgets.sh starts a null sink) the browsers' sound goes there.
"""
import gzip
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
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
    times = []
    for _ in range(11 if engine is Chromium else 5):
        b = engine()
        try:
            b.get(url)
            times.append(wait(b, "return najcas.firstTitleAt"))
        finally:
            b.quit()
    print(f"{engine.name}: load to the first title picture: median {statistics.median(times):.0f} "
          f"ms (of {len(times)}: {min(times):.0f} to {max(times):.0f} ms; budget <= 300 ms)",
          flush=True)


def cpu_seconds_of(b, url, ready, sound, running):
    """CPU seconds of the page at `url` over SECONDS, once `ready` and, with `sound`, once a click
    has started its sound (`running`)."""
    b.get(url)
    wait(b, ready)
    if sound:
        b.click()  # the gesture that lets sound start
        wait(b, running, 10)
    time.sleep(2)
    before = cpu_seconds(b.pids())
    time.sleep(SECONDS)
    return cpu_seconds(b.pids()) - before


GAME_READY = "return najcas.firstTitleAt"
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
             ("game", True): (game_url, GAME_READY, True, "return najcasPage.audioRate() > 0")}
    return silent, sound


def warmed(engine, game_url, baseline_url):
    """A fresh browser that has shown the silent pages in turn for WARM seconds, and the pages
    at the size of the game's picture in it."""
    b = engine()
    try:
        b.get(game_url)
        wait(b, GAME_READY)
        rect = b.js("const r = document.getElementById('screen')"
                    ".getBoundingClientRect(); return [r.width, r.height]")
        silent, sound = pages_at(game_url, baseline_url, rect)
        start = time.time()
        while time.time() - start < WARM:
            for name in (("game", False), ("baseline", False), ("sharp", False)):
                url, ready, _, _ = silent[name]
                b.get(url)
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
            if b.js("return najcas.done"):
                raise SystemExit("web_budgets: the play demo ended before the measurement did")
            if sound:
                b.buffers = b.js("return najcas.soundBuffers")
    return seconds


def cpu(engine, game_url, baseline_url):
    b, rect, again, rounds, buffers = None, None, 0, [], 0
    try:
        for n in range(ROUNDS):
            for attempt in range(3):
                try:
                    if b is None:
                        b, rect, silent, sound = warmed(engine, game_url, baseline_url)
                    seconds = cpu_round(b, silent, n % 2 == 1)
                    seconds.update(cpu_round(b, sound, n % 2 == 1))
                    buffers = b.buffers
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

    print(f"{engine.name}: CPU in play, windows of {SECONDS:.0f} s, each page twice a round, the "
          f"picture {rect[0]:.0f}x{rect[1]:.0f} (budget <= 1.2 x):\n"
          f"  silent, against the baseline: {figure(('game', False), ('baseline', False))}\n"
          f"  with sound ({buffers} buffers scheduled in the last window), against the baseline "
          f"with a sound device running: {figure(('game', True), ('baseline', True))}\n"
          f"  with sound, against the silent baseline: "
          f"{figure(('game', True), ('baseline', False))}\n"
          f"  for comparison, against the sharp baseline (a canvas at the size shown, written "
          f"where it changed), silent: {figure(('game', False), ('sharp', False))}\n"
          f"  and the sharp baseline against the baseline, silent: "
          f"{figure(('sharp', False), ('baseline', False))}"
          + (f"\n  ({again} rounds measured again in a fresh browser)" if again else ""),
          flush=True)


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
    only_cpu = bool(os.environ.get("WEB_BUDGETS_CPU_ONLY"))
    try:
        time.sleep(0.5)
        base = f"http://127.0.0.1:{port}/"
        if not only_cpu:
            transfer()
        for key in ENGINES:
            engine = ENGINE_CLASSES[key]
            if not engine.available():
                print(f"{engine.name}: not installed here: not measured", flush=True)
                continue
            if not only_cpu:
                load(engine, base)
            cpu(engine, base + "?demo=live_play.demo", base + "web_baseline.html")
            if not only_cpu:
                fast(engine, base + "?demo=long.demo&fast")
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
