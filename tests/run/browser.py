"""Headless Chromium driven over the DevTools protocol, Python's standard
library only: the browser talks JSON messages on two pipes
(--remote-debugging-pipe: it reads descriptor 3 and writes descriptor 4).

    CHROMIUM        the browser binary (env ZORVANE_CHROMIUM, else chromium)
    needs_chromium  class or test decorator: skip when there is none
    Browser()       context manager: one headless browser, one tab
      .open(path, script=True, dark=False, width=1280, height=900)
      .evaluate(expression)   the value of a JavaScript expression (awaited)
      .screenshot(path)       a PNG of the viewport
    html5_errors(data)  the errors of a strict HTML5 parse (html5lib)
"""

import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

CHROMIUM = os.environ.get("ZORVANE_CHROMIUM") or shutil.which("chromium") or "chromium"
needs_chromium = unittest.skipUnless(shutil.which(CHROMIUM),
                                     "no chromium (Debian: apt-get install chromium)")


def _import_html5lib():
    try:
        import html5lib  # noqa: F401
    except ImportError:
        # A Python of its own (pyenv and the like) does not see Debian's packages.
        sys.path.append("/usr/lib/python3/dist-packages")
    import html5lib
    return html5lib


def html5_errors(data):
    """The parse errors of data (bytes) by a strict HTML5 parser: [] when valid."""
    html5lib = _import_html5lib()
    parser = html5lib.HTMLParser(strict=False)
    parser.parse(data)
    return [str(e) for e in parser.errors]


class BrowserError(Exception):
    pass


class Browser:
    """One headless Chromium with one tab, for DOM checks and screenshots."""

    def __init__(self, timeout=60):
        self.timeout = timeout
        self.profile = tempfile.mkdtemp(prefix="zorvane-chromium-")
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        def wire():
            # Moved out of the way first: a pipe may already stand at 3 or 4.
            reading, writing = os.dup(to_browser_r), os.dup(from_browser_w)
            os.dup2(reading, 3)
            os.dup2(writing, 4)

        self.process = subprocess.Popen(
            [CHROMIUM, "--headless", "--remote-debugging-pipe", "--no-sandbox",
             "--disable-gpu", "--no-first-run", "--no-default-browser-check",
             "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--disable-extensions", "--mute-audio",
             "--hide-scrollbars", f"--user-data-dir={self.profile}", "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=wire, close_fds=False)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.pending = b""
        self.next_id = 0
        self.events = []
        target = self.call("Target.createTarget", url="about:blank")["targetId"]
        self.session = self.call("Target.attachToTarget", targetId=target,
                                 flatten=True)["sessionId"]
        self.send("Page.enable")
        self.send("Runtime.enable")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        try:
            self.call("Browser.close")
        except (BrowserError, OSError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)
        shutil.rmtree(self.profile, ignore_errors=True)

    # -- the protocol

    def _message(self):
        deadline = time.monotonic() + self.timeout
        while b"\0" not in self.pending:
            if time.monotonic() > deadline:
                raise BrowserError("the browser did not answer in time")
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise BrowserError("the browser ended")
            self.pending += chunk
        raw, self.pending = self.pending.split(b"\0", 1)
        return json.loads(raw)

    def call(self, method, session=None, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            answer = self._message()
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise BrowserError(f"{method}: {answer['error']}")
                return answer.get("result", {})
            self.events.append(answer)

    def send(self, method, **params):
        return self.call(method, self.session, **params)

    # -- what the tests use

    def open(self, path, script=True, dark=False, width=1280, height=900, mobile=False):
        """Loads the file at path and waits for its load event."""
        self.send("Emulation.setScriptExecutionDisabled", value=not script)
        self.send("Emulation.setEmulatedMedia", features=[
            {"name": "prefers-color-scheme", "value": "dark" if dark else "light"}])
        self.send("Emulation.setDeviceMetricsOverride", width=width, height=height,
                  deviceScaleFactor=1, mobile=mobile)
        self.events = []
        self.send("Page.navigate", url=Path(path).resolve().as_uri())
        deadline = time.monotonic() + self.timeout
        while not any(e.get("method") == "Page.loadEventFired" for e in self.events):
            if time.monotonic() > deadline:
                raise BrowserError("the page did not load in time")
            self.events.append(self._message())

    def evaluate(self, expression):
        result = self.send("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=True)
        if "exceptionDetails" in result:
            raise BrowserError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def screenshot(self, path, full_page=False):
        params = {"format": "png"}
        if full_page:
            params["captureBeyondViewport"] = True
        data = self.send("Page.captureScreenshot", **params)["data"]
        Path(path).write_bytes(base64.b64decode(data))

    def requests(self):
        """URLs of the network requests the page made (Network must be enabled)."""
        return [e["params"]["request"]["url"] for e in self.events
                if e.get("method") == "Network.requestWillBeSent"]
