"""A small WebDriver BiDi client for Firefox, which Debian ships without a geckodriver: starts
firefox-esr headless with its remote agent on a free port and speaks BiDi over its WebSocket
(python3-websocket). Only what the web test needs: navigate, evaluate a script, type keys, click,
set the viewport, take a screenshot, read the console.
"""
import json
import os
import socket
import subprocess
import tempfile
import time

import websocket


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Firefox:
    def __init__(self, work, languages="en-US,en", env=None, prefs=None):
        self.profile = tempfile.mkdtemp(dir=work, prefix="firefox-")
        with open(os.path.join(self.profile, "user.js"), "w") as f:
            for key, value in [("intl.accept_languages", languages),
                               ("media.autoplay.default", 0),
                               ("browser.shell.checkDefaultBrowser", False),
                               ("datareporting.policy.dataSubmissionEnabled", False),
                               ("toolkit.telemetry.reportingpolicy.firstRun", False),
                               ("app.update.enabled", False),
                               ("browser.aboutwelcome.enabled", False),
                               *(prefs or {}).items()]:
                f.write(f"user_pref({json.dumps(key)}, {json.dumps(value)});\n")
        port = free_port()
        self.process = subprocess.Popen(
            ["firefox-esr", "--headless", "--no-remote", "--profile", self.profile,
             f"--remote-debugging-port={port}"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        deadline = time.time() + 60
        while True:
            try:
                self.ws = websocket.create_connection(f"ws://127.0.0.1:{port}/session",
                                                      timeout=60, suppress_origin=True)
                break
            except (OSError, websocket.WebSocketException):
                if time.time() > deadline or self.process.poll() is not None:
                    self.quit()
                    raise RuntimeError("firefox-esr did not start its remote agent")
                time.sleep(0.2)
        self.next_id, self.console = 0, []
        self.call("session.new", {"capabilities": {}})
        self.call("session.subscribe", {"events": ["log.entryAdded"]})
        self.context = self.call("browsingContext.getTree", {})["contexts"][0]["context"]

    def call(self, method, params):
        self.next_id += 1
        ident = self.next_id
        self.ws.send(json.dumps({"id": ident, "method": method, "params": params}))
        while True:
            message = json.loads(self.ws.recv())
            if message.get("type") == "event" or "method" in message:
                if message.get("method") == "log.entryAdded":
                    self.console.append(message["params"])
                continue
            if message.get("id") != ident:
                continue
            if message.get("type") == "error" or "error" in message:
                raise RuntimeError(f"{method}: {message.get('error')}: {message.get('message')}")
            return message["result"]

    def get(self, url):
        self.call("browsingContext.navigate",
                  {"context": self.context, "url": url, "wait": "complete"})

    def execute_script(self, body):
        """The value of a function body, as Selenium's execute_script gives it."""
        result = self.call("script.callFunction", {
            "functionDeclaration": "async function () {" + body + "\n}",
            "target": {"context": self.context}, "awaitPromise": True,
            "serializationOptions": {"maxObjectDepth": 10}})
        if result.get("type") == "exception":
            raise RuntimeError(result["exceptionDetails"].get("text"))
        return decode(result["result"])

    def send_keys(self, keys):
        actions = []
        for k in keys:
            actions += [{"type": "keyDown", "value": k}, {"type": "keyUp", "value": k}]
        self.call("input.performActions", {"context": self.context, "actions": [
            {"type": "key", "id": "keyboard", "actions": actions}]})

    def click(self, x, y):
        """A click of the mouse's left button at x, y (CSS pixels of the viewport)."""
        self.call("input.performActions", {"context": self.context, "actions": [
            {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
             "actions": [{"type": "pointerMove", "x": int(x), "y": int(y)},
                         {"type": "pointerDown", "button": 0},
                         {"type": "pointerUp", "button": 0}]}]})

    def set_viewport(self, width, height, ratio=None):
        params = {"context": self.context, "viewport": {"width": width, "height": height}}
        if ratio:
            params["devicePixelRatio"] = ratio
        self.call("browsingContext.setViewport", params)

    def screenshot(self):
        return self.call("browsingContext.captureScreenshot", {"context": self.context})["data"]

    def quit(self):
        try:
            if getattr(self, "ws", None):
                self.ws.close()
        finally:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def decode(value):
    """A BiDi remote value as Python's."""
    kind = value.get("type")
    if kind in ("undefined", "null"):
        return None
    if kind in ("string", "boolean"):
        return value["value"]
    if kind == "number":
        v = value["value"]
        return v if isinstance(v, (int, float)) else float(v.replace("Infinity", "inf"))
    if kind == "array":
        return [decode(v) for v in value.get("value", [])]
    if kind == "object" and "value" in value:
        return {k if isinstance(k, str) else decode(k): decode(v) for k, v in value["value"]}
    # An object not serialized (a platform object, or too deep): its kind, which is true.
    return value.get("value", kind)
