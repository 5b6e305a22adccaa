"""Headless Chromium driven over the DevTools protocol, through a pipe.

Chromium started with --remote-debugging-pipe reads protocol commands from
its file descriptor 3 and writes answers and events to 4, each message JSON
ended by a NUL byte: no port, no extra package. Used by the viewer's tests
and its benchmark.
"""

import io
import json
import os
import queue
import shutil
import subprocess
import tempfile
import threading
import time

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")


class BrowserError(RuntimeError):
    pass


class Browser:
    """One headless browser with one page of `width` x `height` CSS px."""

    def __init__(self, width=1280, height=800):
        if CHROMIUM is None:
            raise BrowserError("no chromium on PATH (Debian package chromium)")
        self.profile = tempfile.mkdtemp(prefix="queltah-chromium-")
        commands_r, self._commands = os.pipe()
        self._answers, answers_w = os.pipe()

        def to_3_and_4():
            # Move the pipe ends out of the way before placing them on 3 and 4.
            r, w = os.dup(commands_r), os.dup(answers_w)
            r, w = os.dup2(r, 100), os.dup2(w, 101)
            os.dup2(r, 3)
            os.dup2(w, 4)

        self.log = open(os.path.join(self.profile, "stderr.log"), "wb")
        self.process = subprocess.Popen(
            [CHROMIUM, "--headless", "--no-sandbox", "--remote-debugging-pipe",
             f"--user-data-dir={self.profile}", "--enable-unsafe-swiftshader",
             "--no-first-run", "--no-default-browser-check", "--disable-extensions",
             "--hide-scrollbars", "--mute-audio", f"--window-size={width},{height}",
             "about:blank"],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
            preexec_fn=to_3_and_4, pass_fds=(3, 4))
        os.close(commands_r)
        os.close(answers_w)
        self._next_id = 0
        self._replies = {}
        self._events = queue.Queue()
        self._lock = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()
        self.errors = []  # script errors and error messages of the page
        targets = self._call("Target.getTargets")["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self._call("Target.attachToTarget", targetId=page["targetId"],
                                  flatten=True)["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            self.call(f"{domain}.enable")
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=1, mobile=False)

    # ---- protocol

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self._answers, 1 << 20)
            except OSError:
                break
            if not chunk:
                break
            pending += chunk
            *messages, pending = pending.split(b"\0")
            for raw in messages:
                message = json.loads(raw)
                if "id" in message:
                    with self._lock:
                        self._replies[message["id"]] = message
                        self._lock.notify_all()
                else:
                    self._event(message)
        with self._lock:
            self._replies[None] = {"error": {"message": "the browser closed its pipe"}}
            self._lock.notify_all()

    def _event(self, message):
        method, params = message.get("method"), message.get("params", {})
        if method == "Runtime.exceptionThrown":
            details = params["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            self.errors.append(f"exception: {text}")
        elif method == "Runtime.consoleAPICalled" and params.get("type") == "error":
            self.errors.append("console.error: " + " ".join(
                str(a.get("value", a.get("description"))) for a in params.get("args", [])))
        elif method == "Log.entryAdded" and params["entry"].get("level") == "error":
            self.errors.append("log: " + params["entry"].get("text", ""))
        self._events.put(message)

    def _call(self, method, session=None, timeout=60, **params):
        with self._lock:
            self._next_id += 1
            ident = self._next_id
        message = {"id": ident, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self._commands, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        with self._lock:
            while ident not in self._replies and None not in self._replies:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise BrowserError(f"{method}: no answer in {timeout} s")
                self._lock.wait(left)
            reply = self._replies.pop(ident, None) or self._replies[None]
        if "error" in reply:
            raise BrowserError(f"{method}: {reply['error'].get('message')}")
        return reply["result"]

    def call(self, method, **params):
        """A command to the page's session; returns its result."""
        return self._call(method, session=self.session, **params)

    def wait_event(self, method, timeout=60):
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise BrowserError(f"no {method} in {timeout} s")
            try:
                message = self._events.get(timeout=left)
            except queue.Empty:
                continue
            if message.get("method") == method:
                return message.get("params", {})

    # ---- page

    def open(self, path, suffix="", ready="window.queltahViewer && queltahViewer.ready",
             timeout=60):
        """Load a file and wait until `ready` is true in the page."""
        url = "file://" + os.path.abspath(path) + suffix
        # Through a blank page, so that a change of the #fragment alone loads anew.
        self.call("Page.navigate", url="about:blank")
        self.call("Page.navigate", url=url)
        deadline = time.monotonic() + timeout
        while not self.evaluate(ready):
            if time.monotonic() > deadline:
                raise BrowserError(f"{path}: not ready in {timeout} s; errors: {self.errors}")
            time.sleep(0.05)

    def evaluate(self, expression):
        """The JSON value of a JavaScript expression in the page."""
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise BrowserError(f"{expression}: {result['exceptionDetails'].get('text')}")
        return result["result"].get("value")

    def click(self, x, y):
        """A left click as the mouse makes it: move, press, release."""
        for kind, extra in (("mouseMoved", {}), ("mousePressed", {"clickCount": 1}),
                            ("mouseReleased", {"clickCount": 1})):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                      buttons=1 if kind == "mousePressed" else 0, **extra)

    def move(self, x, y):
        self.call("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y)

    def drag(self, x, y, to_x, to_y, steps=5):
        """Press the left button at (x, y), move to (to_x, to_y), release."""
        self.call("Input.dispatchMouseEvent", type="mousePressed", x=x, y=y, button="left",
                  buttons=1, clickCount=1)
        for k in range(1, steps + 1):
            self.call("Input.dispatchMouseEvent", type="mouseMoved", button="left", buttons=1,
                      x=x + (to_x - x) * k / steps, y=y + (to_y - y) * k / steps)
        self.call("Input.dispatchMouseEvent", type="mouseReleased", x=to_x, y=to_y,
                  button="left", buttons=0, clickCount=1)

    def wheel(self, x, y, delta_y):
        self.call("Input.dispatchMouseEvent", type="mouseWheel", x=x, y=y, deltaX=0,
                  deltaY=delta_y)

    def key(self, key, code, key_code):
        for kind in ("keyDown", "keyUp"):
            self.call("Input.dispatchKeyEvent", type=kind, key=key, code=code,
                      windowsVirtualKeyCode=key_code, nativeVirtualKeyCode=key_code)

    def screenshot(self, clip=None):
        """The page as drawn, PNG bytes; clip: dict x, y, width, height (CSS px)."""
        import base64
        params = {"format": "png"}
        if clip:
            params["clip"] = dict(clip, scale=1)
        return base64.b64decode(self.call("Page.captureScreenshot", **params)["data"])

    def pixels(self, clip=None):
        """The screenshot as an array of RGB(A) floats in 0..1."""
        import matplotlib.image
        return matplotlib.image.imread(io.BytesIO(self.screenshot(clip)), format="png")

    def close(self):
        if self.process.poll() is None:
            try:
                self._call("Browser.close", timeout=10)
            except BrowserError:
                pass
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for fd in (self._commands, self._answers):
            try:
                os.close(fd)
            except OSError:
                pass
        self.log.close()
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
