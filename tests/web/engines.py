"""The three engines the page is played in, each behind the same few calls: Debian's Chromium
through chromedriver, Firefox ESR over WebDriver BiDi (bidi.py) and WebKit, WebKitGTK's
MiniBrowser through WebKitWebDriver under Xvfb (webkit.py).

`b.d` is the engine's driver (what web_test.py's js, wait_for and press take); the rest is what
the cases need that each driver does its own way. What an engine cannot do is in `cannot`, with
the words its note says it in; a case asks `lacks(b, what)`, which prints the note, and leaves
just that part out.
"""
import base64
import os
import shutil
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.keys import Keys

import webkit
try:
    import bidi  # python3-websocket
except ImportError:
    bidi = None

# An audio device that starts only in an event of the player's (a key, a click, a lifted
# finger), as browsers that ask for one keep it: suspended until then, and its resume() waits.
GESTURE_RULE = """
(() => {
  const Real = window.AudioContext;
  if (!Real) return;
  window.AudioContext = class extends Real {
    constructor(options) { super(options); this.held = true; Real.prototype.suspend.call(this); }
    get state() { return this.held ? "suspended" : super.state; }
    resume() {
      if (this.held && !(navigator.userActivation && navigator.userActivation.isActive)) {
        return new Promise(() => {});
      }
      this.held = false;
      return super.resume();
    }
  };
})();
"""

# What a case may ask of an engine that one of them cannot do.
LAYOUTS = "another keyboard layout"
TOUCH = "a touch screen"
MOBILE = "a phone's screen (a touch screen known from the start)"
THROTTLE = "a slow line"
RATIO = "a device pixel ratio other than its display's"
BIG_WINDOW = "a window larger than its display of 1280x1024"
LANGUAGES = "the browser's languages"
CONSOLE = "the console"


class Chromium:
    name = "Chromium"
    cannot = {}
    touch = True

    def __init__(self, work, width=None, height=None, dpr=1, touch=False,
                 autoplay="no-user-gesture-required", languages="en-US,en"):
        options = webdriver.ChromeOptions()
        options.add_experimental_option("prefs", {"intl.accept_languages": languages})
        options.binary_location = "/usr/bin/chromium"
        flags = ["--headless=new", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--accept-lang=" + languages,
                 "--autoplay-policy=" + autoplay,
                 "--user-data-dir=" + tempfile.mkdtemp(dir=work, prefix="profile-")]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        for flag in flags:
            options.add_argument(flag)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.d = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        if autoplay == "user-gesture-required":
            # Headless Chromium lets every page start sound whatever it is told; a browser
            # that wants a key or a tap first is played by its audio device here.
            self.d.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                   {"source": GESTURE_RULE})
        if width is None:
            self.d.set_window_size(1100, 900)
        else:
            self.size(width, height, dpr, touch)

    def size(self, width, height, dpr=1, touch=False):
        """The page's viewport of width x height CSS pixels at `dpr` device pixels each, a
        phone's touch screen where `touch`."""
        self.d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": dpr, "mobile": touch})
        if touch:
            self.d.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                                   {"enabled": True, "maxTouchPoints": 5})

    def window(self, width, height):
        self.d.set_window_size(width, height)

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.d.execute_cdp_cmd("Input.dispatchMouseEvent", {
                "type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})

    def click_id(self, ident):
        self.d.find_element("id", ident).click()

    def touch_down(self, x, y):
        self.d.execute_cdp_cmd("Input.dispatchTouchEvent",
                               {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})

    def touch_up(self):
        self.d.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def tap(self, x, y):
        self.touch_down(x, y)
        self.touch_up()

    def allow_touch(self):
        """Touch events for a page that was not loaded as a phone's."""
        self.d.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                               {"enabled": True, "maxTouchPoints": 1})

    def key(self, code, key, virtual_key, modifiers=0):
        """A key without a character pressed and let go as the browser reports it: its physical
        `code`, the `key` it means, Windows' virtual key and the modifiers (Ctrl 2)."""
        for kind in ("rawKeyDown", "keyUp"):
            self.d.execute_cdp_cmd("Input.dispatchKeyEvent", {
                "type": kind, "code": code, "key": key, "windowsVirtualKeyCode": virtual_key,
                "modifiers": modifiers})

    def pause_key(self):
        self.key("Pause", "Pause", 19)

    def break_key(self):
        self.key("Pause", "Cancel", 3, modifiers=2)

    def hide(self):
        """Another tab in front: this one is out of sight until show()."""
        self.first = self.d.current_window_handle
        self.d.switch_to.new_window("tab")

    def show(self):
        self.d.close()
        self.d.switch_to.window(self.first)

    def throttle(self, latency_ms, bytes_per_second):
        self.d.execute_cdp_cmd("Network.enable", {})
        self.d.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": False, "latency": latency_ms, "downloadThroughput": bytes_per_second,
            "uploadThroughput": bytes_per_second})

    def screenshot(self):
        """The viewport's PNG in device pixels."""
        return base64.b64decode(self.d.execute_cdp_cmd("Page.captureScreenshot",
                                                       {"format": "png"})["data"])

    def save_screenshot(self, path):
        with open(path, "wb") as f:
            f.write(self.screenshot())

    def refresh(self):
        self.d.refresh()

    def run_async(self, script):
        """A script that calls its last argument with its value."""
        return self.d.execute_async_script(script)

    def console(self, levels=("SEVERE",)):
        """What the console said at `levels` since the last call."""
        return [e["message"] for e in self.d.get_log("browser") if e["level"] in levels]

    WARNINGS = ("WARNING", "SEVERE")

    def quit(self):
        self.d.quit()


class Firefox:
    name = "Firefox"
    cannot = {LAYOUTS: "its driver types keys by what they mean, as a US keyboard makes them",
              MOBILE: "its driver has no phone to emulate: the page knows the touch screen from "
                      "the first touch",
              THROTTLE: "its driver has no network throttle"}
    touch = True

    def __init__(self, work, width=None, height=None, dpr=1, touch=False, autoplay=None,
                 languages="en-US,en"):
        # Firefox's own rule blocks sound a page starts by itself (1); the driver's default
        # profile allows it (0).
        prefs = {"media.autoplay.default": 1 if autoplay == "user-gesture-required" else 0}
        self.d = bidi.Firefox(work, languages=languages, env=dict(os.environ), prefs=prefs)
        self.size(width or 1100, height or 900, dpr)
        self.seen = 0

    def size(self, width, height, dpr=1, touch=False):
        self.d.set_viewport(width, height, dpr)

    window = size

    def click(self, x, y):
        self.d.click(x, y)

    def click_id(self, ident):
        r = self.d.execute_script(
            f"const e = document.getElementById({ident!r}); e.scrollIntoView({{block: 'nearest'}});"
            "const r = e.getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]")
        self.d.click(*r)

    def pointer(self, actions):
        self.d.call("input.performActions", {"context": self.d.context, "actions": [
            {"type": "pointer", "id": "finger", "parameters": {"pointerType": "touch"},
             "actions": actions}]})

    def touch_down(self, x, y):
        self.pointer([{"type": "pointerMove", "x": int(x), "y": int(y)},
                      {"type": "pointerDown", "button": 0}])

    def touch_up(self):
        self.pointer([{"type": "pointerUp", "button": 0}])

    def tap(self, x, y):
        self.pointer([{"type": "pointerMove", "x": int(x), "y": int(y)},
                      {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}])

    def allow_touch(self):
        pass


    def pause_key(self):
        self.d.send_keys(Keys.PAUSE)

    def break_key(self):
        self.d.call("input.performActions", {"context": self.d.context, "actions": [
            {"type": "key", "id": "keyboard", "actions": [
                {"type": "keyDown", "value": Keys.CONTROL}, {"type": "keyDown", "value": Keys.PAUSE},
                {"type": "keyUp", "value": Keys.PAUSE}, {"type": "keyUp", "value": Keys.CONTROL}]}]})

    def hide(self):
        self.shown = self.d.context
        self.tab = self.d.call("browsingContext.create", {"type": "tab"})["context"]

    def show(self):
        self.d.call("browsingContext.close", {"context": self.tab})
        self.d.context = self.shown

    def screenshot(self):
        return base64.b64decode(self.d.screenshot())

    def save_screenshot(self, path):
        with open(path, "wb") as f:
            f.write(self.screenshot())

    def refresh(self):
        self.d.call("browsingContext.reload", {"context": self.d.context, "wait": "complete"})

    def run_async(self, script):
        return self.d.execute_script(
            "return await new Promise((resolve) => (function () {" + script + "\n})(resolve));")

    def console(self, levels=("error",)):
        new, self.seen = self.d.console[self.seen:], len(self.d.console)
        return [c.get("text") for c in new if c.get("level") in levels]

    WARNINGS = ("warn", "error")

    def quit(self):
        self.d.quit()


class WebKit:
    name = "WebKit"
    cannot = {LAYOUTS: "its driver types keys by what they mean, as a US keyboard makes them",
              TOUCH: "its driver has no touch",
              MOBILE: "its driver has no touch",
              THROTTLE: "its driver has no network throttle",
              RATIO: "it shows at its display's one device pixel a CSS pixel",
              BIG_WINDOW: "its display is 1280x1024",
              LANGUAGES: "its driver takes the system's languages",
              CONSOLE: "its driver has no log of it"}
    touch = False

    def __init__(self, work, width=None, height=None, dpr=1, touch=False, autoplay=None,
                 languages="en-US,en"):
        self.d = webkit.WebKit(work)
        if width is not None:
            self.size(width, height)

    def size(self, width, height, dpr=1, touch=False):
        """The window's inner size made width x height where the display has room."""
        self.d.set_window_size(width, height)
        inner = self.d.execute_script("return [innerWidth, innerHeight]")
        self.d.set_window_size(min(1280, 2 * width - inner[0]), min(1024, 2 * height - inner[1]))

    window = size

    def click(self, x, y):
        actions = ActionBuilder(self.d)
        actions.pointer_action.move_to_location(int(x), int(y)).click()
        actions.perform()

    def click_id(self, ident):
        self.d.find_element("id", ident).click()


    def pause_key(self):
        ActionChains(self.d).send_keys(Keys.PAUSE).perform()

    def break_key(self):
        ActionChains(self.d).key_down(Keys.CONTROL).send_keys(Keys.PAUSE).key_up(
            Keys.CONTROL).perform()

    def hide(self):
        self.first = self.d.current_window_handle
        self.d.switch_to.new_window("tab")

    def show(self):
        self.d.close()
        self.d.switch_to.window(self.first)

    def screenshot(self):
        return base64.b64decode(self.d.get_screenshot_as_base64())

    def save_screenshot(self, path):
        self.d.save_screenshot(path)

    def refresh(self):
        self.d.refresh()

    def run_async(self, script):
        return self.d.execute_async_script(script)

    def console(self, levels=()):
        return []  # its driver reads no console

    WARNINGS = ()

    def quit(self):
        self.d.quit()


ALL = {"chromium": Chromium, "firefox": Firefox, "webkit": WebKit}


def available(engine):
    if engine is Firefox:
        return bidi is not None and shutil.which("firefox-esr") is not None
    if engine is WebKit:
        return webkit.available()
    return shutil.which("chromium") is not None and os.access("/usr/bin/chromedriver", os.X_OK)


def note(engine, what):
    print(f"run_web: note: {engine.name} {what}", flush=True)


def lacks(b, what, left_out):
    """Whether engine `b` cannot do `what`; if so its note says so and what is `left_out`."""
    why = b.cannot.get(what)
    if why is None:
        return False
    note(b, f"cannot emulate {what} ({why}): {left_out} is left out")
    return True
