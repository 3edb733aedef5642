#!/usr/bin/python3
"""The browser version's budgets, measured side by side in one run, in each engine there is:

  web_budgets.py SITE_DIR WORK_DIR [SECONDS] [ENGINES]

ENGINES is a comma list of chromium, firefox and webkit (all three by default); an engine whose
browser is not installed is left out with a note.

  transfer  the page, script and module as a static host sends them compressed (gzip -9 and,
            where the brotli tool is installed, brotli); the same for every engine
  load      navigation to the first title picture from the local server, a fresh browser and
            profile each time (median of 11 in Chromium, of 5 in the others, slower to start)
  cpu       the browser's processes' CPU time over SECONDS (30) of play (bench/live_play.demo in
            real time) against bench/web_baseline.html at the same scale, one after the other in
            the same browser once each has been shown for a few seconds: silent, and then with
            sound started by a click against the baseline with a sound device running (and
            against the silent one); the median of six such sets, the baseline measured first in
            every other one (a pair whose browser stops answering is measured again in a fresh
            one). For comparison, the same baseline drawn sharp (&sharp: a canvas at the size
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
SECONDS = float(sys.argv[3]) if len(sys.argv) > 3 else 30
ENGINES = (sys.argv[4] if len(sys.argv) > 4 else "chromium,firefox,webkit").split(",")
LONG_DEMO_FRAMES = 22206  # frames of play in bench/long.demo (najcas --headless --timedemo)
SETTLE = 5  # seconds each page is shown before the measurements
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


def cpu_pair(engine, game_url, baseline_url, baseline_first):
    """CPU seconds of the game in play and of the baseline at its scale, one after the other (the
    baseline first if `baseline_first`), silent and then with sound."""
    results = {}
    where = "the pages' first visits"
    b = engine()
    try:
        # A fresh browser's first seconds (its profile made, the module compiled in the
        # background, the offline copy stored) are the load's, not play's: each page is visited
        # once before either is measured.
        for url, ready in ((game_url, "return najcas.firstTitleAt"),
                           (baseline_url, "return window.baselineFrames && baselineFrames() > 0")):
            b.get(url)
            wait(b, ready)
            if url == game_url:
                rect = b.js("const r = document.getElementById('screen')"
                            ".getBoundingClientRect(); return [r.width, r.height]")
            time.sleep(SETTLE)
        buffers = 0
        for sound in (False, True):
            def game():
                nonlocal buffers, where
                where = "the game" + (" with sound" if sound else ", silent")
                results["game", sound] = cpu_seconds_of(
                    b, game_url, "return najcas.firstTitleAt", sound,
                    "return najcasPage.audioRate() > 0")
                if b.js("return najcas.done"):
                    raise SystemExit("web_budgets: the play demo ended before the measurement did")
                if sound:
                    buffers = b.js("return najcas.soundBuffers")

            def baseline(kind):
                def measure():
                    nonlocal where
                    name = "the sharp baseline" if kind == "sharp" else "the baseline"
                    where = name + (" with sound" if sound else ", silent")
                    results[kind, sound] = cpu_seconds_of(
                        b, f"{baseline_url}?w={rect[0]}&h={rect[1]}" + ("&sound" if sound else "")
                        + ("&sharp" if kind == "sharp" else ""),
                        "return window.baselineFrames && baselineFrames() > 0", sound,
                        "return baselineAudioRate() > 0")
                return measure

            # The sharp baseline between the two, either way round.
            order = (baseline("baseline"), baseline("sharp"), game)
            for measure in (order if baseline_first else order[::-1]):
                measure()
    except Exception as e:
        e.where = where
        raise
    finally:
        b.quit()
    return results, buffers, rect


def cpu(engine, game_url, baseline_url, pairs=6):
    # Which of the two goes first alternates from pair to pair, so that what a browser does more
    # or less of as it runs on (its collections, its caches) weighs on neither: as many pairs
    # one way as the other.
    # A browser that stops answering its driver for good in the middle of a pair (Firefox's page
    # did when it asked for the sound's latency, since mended) has that pair measured again in a
    # fresh browser, and the figure says so and where it stopped.
    runs, again = [], 0
    for n in range(pairs):
        for attempt in range(3):
            try:
                runs.append(cpu_pair(engine, game_url, baseline_url, n % 2 == 1))
                break
            except SystemExit:
                raise
            except Exception as e:  # the driver's own kinds of failure
                if attempt == 2:
                    raise
                again += 1
                print(f"{engine.name}: the browser stopped answering ({type(e).__name__} in "
                      f"{getattr(e, 'where', '?')}); the pair is measured again", flush=True)

    def ratios(game, base):
        return sorted(r[game] / r[base] for r, _, _ in runs)

    def median(key):
        return statistics.median(r[key] for r, _, _ in runs)

    def figure(game, base):
        rs = ratios(game, base)
        each = ", ".join(f"{r[game] / r[base]:.2f}" + ("*" if n % 2 else "")
                         for n, (r, _, _) in enumerate(runs))
        return (f"median {statistics.median(rs):.2f} x (of {pairs} pairs: {rs[0]:.2f} to "
                f"{rs[-1]:.2f}; medians {median(game):.2f} s against {median(base):.2f} s)\n"
                f"    each pair in turn (* the baseline first): {each}")

    rect = runs[-1][2]
    print(f"{engine.name}: CPU in {SECONDS:.0f} s of play, the picture {rect[0]:.0f}x{rect[1]:.0f}"
          f" (budget <= 1.2 x):\n"
          f"  silent, against the baseline: {figure(('game', False), ('baseline', False))}\n"
          f"  with sound ({runs[-1][1]} buffers scheduled), against the baseline with a sound "
          f"device running: {figure(('game', True), ('baseline', True))}\n"
          f"  with sound, against the silent baseline: "
          f"{figure(('game', True), ('baseline', False))}\n"
          f"  for comparison, against the sharp baseline (a canvas at the size shown, written "
          f"where it changed), silent: {figure(('game', False), ('sharp', False))}\n"
          f"  and the sharp baseline against the baseline, silent: "
          f"{figure(('sharp', False), ('baseline', False))}"
          + (f"\n  ({again} pairs measured again in a fresh browser)" if again else ""),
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
