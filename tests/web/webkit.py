"""WebKit, the engine of Safari and of every browser on iOS, as Debian ships it for tests: WebKitGTK's
MiniBrowser driven through WebKitWebDriver (webkit2gtk-driver) over classic WebDriver, on an Xvfb
display of its own (it has no headless mode). Selenium (python3-selenium) speaks to the driver.
"""
import os
import shutil
import socket
import subprocess
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.common.options import ArgOptions

WEBKIT_DRIVER = "/usr/bin/WebKitWebDriver"  # Debian's webkit2gtk-driver
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"


def available():
    return (os.access(WEBKIT_DRIVER, os.X_OK) and os.access(MINIBROWSER, os.X_OK)
            and shutil.which("Xvfb") is not None)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebKit(webdriver.Remote):
    """WebKitGTK's MiniBrowser through Debian's WebKitWebDriver over classic WebDriver. It has no
    headless mode, so it shows on an Xvfb display of its own; its sound goes to the test's
    PulseAudio null sink (PULSE_SERVER) where there is one. quit() ends the browser, the driver
    and the display."""

    def __init__(self, work, timeout=60):
        self.helpers = []
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp"], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True)
        self.helpers.append(xvfb)
        display = xvfb.stdout.readline().strip()
        if not display:
            self.stop_helpers()
            raise RuntimeError("WebKit: Xvfb did not start")
        home = tempfile.mkdtemp(dir=work, prefix="webkit-")
        env = dict(os.environ, DISPLAY=":" + display, HOME=home,
                   XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"))
        port = free_port()
        self.helpers.append(subprocess.Popen(
            [WEBKIT_DRIVER, f"--port={port}"], env=env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        deadline = time.time() + timeout
        while True:
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=1):
                    break
            except OSError:
                if time.time() > deadline:
                    self.stop_helpers()
                    raise RuntimeError("WebKit: WebKitWebDriver did not start")
                time.sleep(0.05)
        options = ArgOptions()
        options.set_capability("browserName", "MiniBrowser")
        options.set_capability("webkitgtk:browserOptions",
                               {"binary": MINIBROWSER, "args": ["--automation"]})
        try:
            super().__init__(f"http://127.0.0.1:{port}", options=options)
        except Exception:
            self.stop_helpers()
            raise
        self.set_window_size(1100, 900)

    def stop_helpers(self):
        for process in reversed(self.helpers):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        self.helpers = []

    def quit(self):
        try:
            super().quit()
        finally:
            self.stop_helpers()
