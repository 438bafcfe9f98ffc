"""A small client of Chromium's DevTools protocol for the browser test: starts headless Chromium
with a phone's viewport and touch emulation, opens a page, evaluates script, taps with real touch
events and takes screenshots. Everything stays on the loopback interface."""
import base64
import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import urllib.request

import websocket


class Browser:
    def __init__(self, width=390, height=693, scale=2):
        self.profile = tempfile.mkdtemp(prefix="velmora-chromium-")
        exe = shutil.which("chromium") or shutil.which("chromium-browser")
        if not exe:
            raise RuntimeError("chromium is not installed (scripts/web-packages.txt)")
        self.proc = subprocess.Popen(
            [exe, "--headless=new", "--no-sandbox", "--disable-gpu", "--use-gl=angle", "--use-angle=swiftshader",
             "--enable-unsafe-swiftshader", "--no-first-run", "--no-default-browser-check",
             "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0", "--autoplay-policy=no-user-gesture-required",
             "--user-data-dir=" + self.profile, "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        port = None
        deadline = time.time() + 30
        while time.time() < deadline and port is None:
            line = self.proc.stderr.readline()
            if not line:
                if self.proc.poll() is not None:
                    raise RuntimeError("chromium exited with %s" % self.proc.returncode)
                continue
            m = re.search(r"DevTools listening on ws://127\.0\.0\.1:(\d+)/", line)
            if m:
                port = int(m.group(1))
        if port is None:
            raise RuntimeError("chromium did not open its DevTools port")
        # Keep reading stderr so chromium never blocks on a full pipe.
        import threading
        threading.Thread(target=lambda: [None for _ in self.proc.stderr], daemon=True).start()
        self.port = port
        pages = json.load(urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port, timeout=10))
        page = next(p for p in pages if p.get("type") == "page")
        self.page_id = page["id"]
        self.opened = []  # addresses the game opened in a tab of their own
        self.ws = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=60, suppress_origin=True)
        self.next_id = 0
        self.console = []
        self.call("Runtime.enable")
        self.call("Page.enable")
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=scale, mobile=True)
        self.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        self.call("Emulation.setUserAgentOverride",
                  userAgent="Mozilla/5.0 (Linux; Android 13; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120 Mobile Safari/537.36")

    def call(self, method, **params):
        self.next_id += 1
        my_id = self.next_id
        self.ws.send(json.dumps({"id": my_id, "method": method, "params": params}))
        while True:
            msg = json.loads(self.ws.recv())
            if msg.get("method") == "Runtime.consoleAPICalled":
                args = msg["params"].get("args", [])
                self.console.append(" ".join(str(a.get("value", a.get("description", ""))) for a in args))
            elif msg.get("method") == "Runtime.exceptionThrown":
                self.console.append("exception: " + json.dumps(msg["params"].get("exceptionDetails", {}))[:500])
            if msg.get("id") == my_id:
                if "error" in msg:
                    raise RuntimeError("%s: %s" % (method, msg["error"]))
                return msg.get("result", {})

    def navigate(self, url):
        self.call("Page.navigate", url=url)

    def reload(self):
        self.call("Page.reload", ignoreCache=False)

    def eval(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError("script failed: %s" % result["exceptionDetails"].get("text"))
        return result.get("result", {}).get("value")

    def wait_for(self, expression, timeout=30, step=0.1):
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                value = self.eval(expression)
            except RuntimeError:
                value = None
            if value:
                return value
            time.sleep(step)
        raise TimeoutError("waited %ss for %s; console:\n%s" % (timeout, expression, "\n".join(self.console[-30:])))

    def command(self, cmd):
        return self.eval("JSON.stringify(window.velmora.command(%s))" % json.dumps(cmd))

    def content_to_page(self, x, y):
        """CSS pixel position of a point of the game's 640-wide content."""
        rect = self.eval("(function(){var r=document.getElementById('canvas').getBoundingClientRect();"
                         "return [r.left, r.top, r.width, r.height];})()")
        left, top, w, h = rect
        return left + x * w / 640.0, top + y * h / (640.0 * h / w)

    def touch(self, x, y, close_tabs=True):
        """A real finger: touchStart then touchEnd at content coordinates."""
        px, py = self.content_to_page(x, y)
        self.touch_page(px, py, close_tabs)

    def touch_page(self, px, py, close_tabs=True):
        """A real finger at CSS pixels of the page (the canvas, an iframe, a button)."""
        point = [{"x": px, "y": py, "id": 1}]
        self.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=point)
        time.sleep(0.05)
        self.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
        if close_tabs:
            self.close_other_tabs()

    def other_tabs(self):
        pages = json.load(urllib.request.urlopen("http://127.0.0.1:%d/json/list" % self.port, timeout=10))
        return [p for p in pages if p.get("type") == "page" and p["id"] != self.page_id]

    def close_other_tabs(self):
        """A tap may open an address in a new tab (the store page, an ad's link): the tab is noted
        and closed, and the game's page comes to the front again, as a player comes back to it.
        A page left in the background draws no frames, and a touch on it is never answered."""
        time.sleep(0.1)
        others = self.other_tabs()
        for p in others:
            self.opened.append(p.get("url", ""))
            urllib.request.urlopen("http://127.0.0.1:%d/json/close/%s" % (self.port, p["id"]), timeout=10).read()
        if others:
            self.call("Page.bringToFront")

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
        return path

    def close(self):
        try:
            self.ws.close()
        except Exception:
            pass
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        shutil.rmtree(self.profile, ignore_errors=True)
