#!/usr/bin/python3
"""The browser version's budgets, measured side by side in one run:

  web_budgets.py SITE_DIR WORK_DIR [SECONDS]

  transfer  the page, script and module as a static host sends them compressed (gzip -9 and,
            where the brotli tool is installed, brotli)
  load      navigation to the first title picture in headless Chromium from the local server,
            fresh profile each time (median of 11)
  cpu       Chromium's processes' CPU time over SECONDS (20) of play (bench/live_play.demo in
            real time, sound started) against bench/web_baseline.html at the same scale, one
            after the other in the same browser; the median of three such pairs
  fast      ?demo=bench/long.demo&fast: frames of play a second, best of 3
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
from selenium.webdriver.common.keys import Keys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SITE, WORK = sys.argv[1], sys.argv[2]
SECONDS = float(sys.argv[3]) if len(sys.argv) > 3 else 20
LONG_DEMO_FRAMES = 22206  # frames of play in bench/long.demo (najcas --headless --timedemo)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def browser(extra=()):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ["--headless=new", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + tempfile.mkdtemp(dir=WORK), *extra]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    d = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    d.set_window_size(1500, 1200)
    return d


def wait(d, script, limit=120):
    deadline = time.time() + limit
    while time.time() < deadline:
        value = d.execute_script(script)
        if value:
            return value
        time.sleep(0.02)
    raise SystemExit(f"web_budgets: timed out waiting for: {script}")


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


def transfer():
    files = ["index.html", "page.js", "najcas.js", "najcas.wasm"]
    raw = sum(os.path.getsize(os.path.join(SITE, f)) for f in files)
    gz = sum(len(gzip.compress(open(os.path.join(SITE, f), "rb").read(), 9)) for f in files)
    line = f"transfer: {raw / 1000:.1f} KB raw, {gz / 1000:.1f} KB gzip -9"
    if shutil.which("brotli"):
        br = sum(len(subprocess.run(["brotli", "-c", "-q", "11", os.path.join(SITE, f)],
                                    capture_output=True, check=True).stdout) for f in files)
        line += f", {br / 1000:.1f} KB brotli"
    print(line + " (budget <= 250 KB compressed)")


def load(url):
    times = []
    for _ in range(11):
        d = browser()
        try:
            d.get(url)
            times.append(wait(d, "return najcas.firstTitleAt"))
        finally:
            d.quit()
    print(f"load to the first title picture: median {statistics.median(times):.0f} ms "
          f"(of 11: {min(times):.0f} to {max(times):.0f} ms; budget <= 300 ms)")


def cpu_pair(game_url, baseline_url):
    """CPU seconds of the game in play and of the baseline at its scale, one after the other."""
    results = {}
    d = browser(["--autoplay-policy=no-user-gesture-required"])
    try:
        d.get(game_url)
        wait(d, "return najcas.firstTitleAt")
        if not os.environ.get("WEB_BUDGETS_SILENT"):
            ActionChains(d).send_keys(Keys.SHIFT).perform()  # the gesture: sound on
        rect = d.execute_script("const r = document.getElementById('screen')"
                                ".getBoundingClientRect(); return [r.width, r.height]")
        for name in ("game", "baseline"):
            if name == "baseline":
                d.get(f"{baseline_url}?w={rect[0]}&h={rect[1]}")
            time.sleep(2)
            before = cpu_seconds(descendants(d.service.process.pid))
            time.sleep(SECONDS)
            results[name] = cpu_seconds(descendants(d.service.process.pid)) - before
            if name == "game":
                sound = d.execute_script("return [najcas.soundBuffers, najcas.loudBuffers]")
                if d.execute_script("return najcas.done"):
                    raise SystemExit("web_budgets: the play demo ended before the measurement did")
    finally:
        d.quit()
    return results["game"], results["baseline"], sound


def cpu(game_url, baseline_url, pairs=3):
    runs = [cpu_pair(game_url, baseline_url) for _ in range(pairs)]
    ratios = sorted(g / b for g, b, _ in runs)
    game = statistics.median(g for g, _, _ in runs)
    base = statistics.median(b for _, b, _ in runs)
    sound = runs[-1][2]
    print(f"CPU in {SECONDS:.0f} s of play: median {statistics.median(ratios):.2f} x the baseline "
          f"page (of {pairs} pairs: {ratios[0]:.2f} to {ratios[-1]:.2f}; medians {game:.2f} s "
          f"against {base:.2f} s; sound started, {sound[0]} buffers scheduled, the device "
          f"stopped while quiet; budget <= 1.2 x)")


def fast(url):
    best = 0
    d = browser()
    try:
        for _ in range(3):
            d.get(url)
            wait(d, "return najcas.done")
            millis = d.execute_script("return najcas.endedAt - najcas.startedAt")
            best = max(best, LONG_DEMO_FRAMES / (millis / 1000))
    finally:
        d.quit()
    print(f"&fast replay of bench/long.demo: {best:,.0f} frames/s "
          f"({LONG_DEMO_FRAMES} frames; budget >= 20,000)")


def main():
    folder = os.path.join(WORK, "site")
    shutil.copytree(SITE, folder)
    for f in ("long.demo", "live_play.demo"):
        shutil.copy(os.path.join(ROOT, "bench", f), folder)
    shutil.copy(os.path.join(ROOT, "bench", "web_baseline.html"), folder)
    port = free_port()
    server = subprocess.Popen(["python3", "-m", "http.server", "--bind", "127.0.0.1", str(port)],
                              cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(0.5)
        base = f"http://127.0.0.1:{port}/"
        if not os.environ.get("WEB_BUDGETS_CPU_ONLY"):
            transfer()
            load(base)
        cpu(base + "?demo=live_play.demo", base + "web_baseline.html")
        if not os.environ.get("WEB_BUDGETS_CPU_ONLY"):
            fast(base + "?demo=long.demo&fast")
    finally:
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
