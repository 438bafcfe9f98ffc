"""The browser build on an emulated phone beyond the first start: a first visit on a slow link, a
download cut mid-way and resumed, the web views as iframes over the canvas with their links, the
first tap after a reload on an ad, the sound after a suspension, and the rewarded video handing its
result back to the running game. Every wait is bounded; throttled windows are short."""
import json
import socket
import threading
import time

import cdp
from PIL import Image, ImageChops, ImageStat

PHONE_SLOW = 1600 * 1000 // 8  # 1.6 Mbit/s in bytes per second


def throttle(b, bytes_per_second=-1, latency=0, offline=False):
    b.call("Network.emulateNetworkConditions", offline=offline, latency=latency,
           downloadThroughput=bytes_per_second, uploadThroughput=bytes_per_second)


def drawn(b, path):
    """The page's screenshot: True when the canvas shows a picture, not one flat colour."""
    b.screenshot(path)
    return ImageStat.Stat(Image.open(path).convert("L")).stddev[0] > 8


def slow_first_visit(base, out, check, window_s=12):
    """At 1.6 Mbit/s for longer than the server's write limit (10 s), then a faster link: the
    download that was under way goes on and the start screen draws."""
    b = cdp.Browser()
    try:
        b.call("Network.enable")
        b.call("Network.setCacheDisabled", cacheDisabled=True)
        throttle(b, PHONE_SLOW, latency=60)
        b.navigate(base + "play/?nofullscreen")
        time.sleep(window_s)
        loaded = b.eval("window.velmoraLoaded || 0")
        failed = b.eval("window.velmoraDownloadFailed === true")
        check(not failed and loaded > 0.1,
              "at 1.6 Mbit/s the download moves on past the write limit (%.0f %% after %d s)" % (100 * loaded, window_s))
        throttle(b)
        b.wait_for("window.velmoraReady === true", timeout=90)
        b.wait_for("window.velmoraFirstFrame > 0", timeout=30)
        time.sleep(0.5)
        check(drawn(b, out + "/web-slow-start.png"), "after a slow first visit the game draws (start screen, then the prologue)")
        check(b.eval("window.velmoraResumes.length") == 0, "the slow download needed no resume")
    finally:
        b.close()


class CuttingProxy:
    """A loopback proxy in front of the server that drops the connection of the first answer for
    `path` after `after` bytes, as a phone's network drops mid-download."""

    def __init__(self, upstream, path, after):
        host, port = upstream.rsplit(":", 1)
        self.upstream = (host, int(port))
        self.path, self.after = path.encode(), after
        self.cut = False
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.address = "127.0.0.1:%d" % self.listener.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.create_connection(self.upstream, timeout=30)
            state = {"asked": False}
            threading.Thread(target=self._up, args=(client, server, state), daemon=True).start()
            threading.Thread(target=self._down, args=(server, client, state), daemon=True).start()

    def _up(self, client, server, state):
        try:
            while True:
                data = client.recv(65536)
                if not data:
                    break
                if b"GET " in data:
                    state["asked"] = self.path in data
                server.sendall(data)
        except OSError:
            pass
        finally:
            self._close(client, server)

    def _down(self, server, client, state):
        moved = 0
        try:
            while True:
                data = server.recv(65536)
                if not data:
                    break
                if state["asked"] and not self.cut:
                    moved += len(data)
                    if moved > self.after:
                        self.cut = True
                        break
                client.sendall(data)
        except OSError:
            pass
        finally:
            self._close(client, server)

    @staticmethod
    def _close(*sockets):
        for s in sockets:
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            s.close()

    def close(self):
        self.listener.close()


def cut_and_retry(address, out, check):
    """A download cut mid-way (the connection drops) shows the retry; a touch on it resumes the
    data where it stopped and the game starts."""
    proxy = CuttingProxy(address, "/velmora.data", 3 * 1024 * 1024)
    b = cdp.Browser()
    try:
        b.navigate("http://%s/side/velmora/play/?nofullscreen" % proxy.address)
        b.wait_for("window.velmoraDownloadFailed === true", timeout=30)
        status = b.eval("document.getElementById('status').textContent")
        shown = b.eval("getComputedStyle(document.getElementById('retry')).display !== 'none'")
        check(proxy.cut and shown and "重试" in status, "a cut download shows its retry: %s" % status)
        b.screenshot(out + "/web-retry.png")
        rect = b.eval("(function(){var r=document.getElementById('retry').getBoundingClientRect();"
                      "return [r.left + r.width / 2, r.top + r.height / 2];})()")
        b.touch_page(rect[0], rect[1])
        b.wait_for("window.velmoraReady === true", timeout=60)
        resumes = b.eval("JSON.stringify(window.velmoraResumes)")
        check(any(r["name"] == "velmora.data" and r["from"] > 0 for r in json.loads(resumes)),
              "the retry resumed the data where it was cut: %s" % resumes)
        b.wait_for("window.velmoraFirstFrame > 0", timeout=30)
        time.sleep(0.5)
        check(drawn(b, out + "/web-retry-start.png"), "after the retry the game draws (start screen, then the prologue)")
    finally:
        b.close()
        proxy.close()


def frame_rects(b):
    """The iframes over the canvas: serial → (shown, CSS rect, url)."""
    return json.loads(b.eval(
        "JSON.stringify(Array.prototype.map.call(document.querySelectorAll('iframe.velmora-view'), function (f) {"
        "var r = f.getBoundingClientRect(); var d = null; try { d = f.contentDocument; } catch (e) {}"
        "return {serial: Number(f.dataset.serial), shown: f.style.display !== 'none', src: f.src,"
        "rect: [r.left, r.top, r.width, r.height],"
        "loaded: !!(d && d.readyState === 'complete' && d.body && d.body.innerHTML.length > 0)};}))"))


def views_on_screen(b):
    views = json.loads(b.command({"cmd": "webviews"})).get("webviews", [])
    return [v for v in views if v.get("visible") and v["width"] > 0 and -v["width"] < v["x"] < 640 and -v["height"] < v["y"] < 1136]


def crop(path, rect, scale):
    left, top, w, h = rect
    return Image.open(path).convert("L").crop((int(left * scale), int(top * scale), int((left + w) * scale), int((top + h) * scale)))


def web_views_shown(b, out, screen, check):
    """Every web view on the screen is an iframe at its place showing its page: the picture where
    it stands changes when the iframes are hidden."""
    views = views_on_screen(b)
    check(len(views) > 0, "the %s screen has web views: %s" % (screen, [(v["slot"], v["url"].rsplit("/", 1)[-1]) for v in views]))
    frames = {f["serial"]: f for f in frame_rects(b)}
    shot = b.screenshot(out + "/web-%s-views.png" % screen)
    scale = Image.open(shot).size[0] / b.eval("window.innerWidth")
    b.eval("document.querySelectorAll('iframe.velmora-view').forEach(function (f) { f.style.visibility = 'hidden'; })")
    bare = b.screenshot(out + "/web-%s-bare.png" % screen)
    b.eval("document.querySelectorAll('iframe.velmora-view').forEach(function (f) { f.style.visibility = ''; })")
    for v in views:
        f = frames.get(v["id"])
        what = "%s view %s (%s)" % (screen, v["slot"], v["url"].rsplit("/", 1)[-1])
        if not f:
            check(False, "the %s is an iframe" % what)
            continue
        left, top = b.content_to_page(v["x"], v["y"])
        right, bottom = b.content_to_page(v["x"] + v["width"], v["y"] + v["height"])
        placed = abs(f["rect"][0] - left) < 3 and abs(f["rect"][1] - top) < 3 and abs(f["rect"][2] - (right - left)) < 3
        diff = ImageStat.Stat(ImageChops.difference(crop(shot, f["rect"], scale), crop(bare, f["rect"], scale))).mean[0]
        check(f["shown"] and f["loaded"] and placed and diff > 2,
              "the %s is an iframe at its place showing its page (moved %.1f of 255; at %s, view at %s)" % (
                  what, diff, [round(x) for x in f["rect"]], [round(left), round(top), round(right - left)]))
    return views


def tap_in_view(b, view, check, what):
    """A real touch in the middle of a web view's iframe: its link opens its target in a tab."""
    before = len(b.opened)
    x, y = b.content_to_page(view["x"] + view["width"] / 2, view["y"] + view["height"] / 2)
    b.touch_page(x, y)
    deadline = time.time() + 5
    while len(b.opened) == before and time.time() < deadline:
        time.sleep(0.2)
        b.close_other_tabs()
    opened = b.opened[before:]
    check(any("store.php" in u for u in opened), "%s opened its target: %s" % (what, opened))


def sound_resumes(b, check):
    """Audio suspended by script (as a phone does on a call) resumes on the next touch."""
    if not b.eval("!!(Module.SDL2 && Module.SDL2.audioContext)"):
        check(False, "the game has an audio context")
        return
    b.eval("Module.SDL2.audioContext.suspend().then(function () { return true; })")
    check(b.eval("Module.SDL2.audioContext.state") == "suspended", "the sound was suspended")
    b.touch(320, 560)
    try:
        b.wait_for("Module.SDL2.audioContext.state === 'running'", timeout=5)
        ok = True
    except TimeoutError:
        ok = False
    check(ok, "the sound resumed on the next touch")


def alert_button(b, index, timeout=15):
    deadline = time.time() + timeout
    while time.time() < deadline:
        rect = b.eval("window.velmora.alertButton(%d)" % index)
        if rect:
            return rect
        time.sleep(0.2)
    return None


def touch_alert(b, index, close_tabs=True):
    rect = alert_button(b, index)
    if rect:
        b.touch(rect["x"] + rect["width"] / 2, rect["y"] + rect["height"] / 2, close_tabs)
    return rect is not None


def roulette_video(b, check, state, touch_value):
    """On the charge screen: the roulette's start asks for a video; the video page opens in a tab
    of its own; a wrong hash handed over meanwhile pays nothing; the page's own return at its end
    pays, its tab closes and the wheel spins."""
    deadline = time.time() + 20
    while state(b).get("overlay") != "Controller.bonus" and time.time() < deadline:
        touch_value("roulette")
        time.sleep(1.0)
    check(state(b).get("overlay") == "Controller.bonus", "the roulette opened")
    spun_before = state(b)["playerInfoData"].get("roulette_time", 0)
    touch_value("play")
    alerts = json.loads(b.command({"cmd": "alerts"})).get("alerts", [])
    deadline = time.time() + 10
    while not alerts and time.time() < deadline:
        time.sleep(0.2)
        alerts = json.loads(b.command({"cmd": "alerts"})).get("alerts", [])
    check(bool(alerts) and "看动画" in alerts[0]["buttons"], "the roulette offers a video: %s" % alerts)
    touch_alert(b, 1, close_tabs=False)
    deadline = time.time() + 10
    tabs = []
    while not tabs and time.time() < deadline:
        time.sleep(0.2)
        tabs = [t for t in b.other_tabs() if "video.html" in t.get("url", "")]
    check(bool(tabs), "the video page opened in a tab of its own: %s" % [t.get("url") for t in b.other_tabs()])
    # A forged return with a wrong hash, from another page of the same origin.
    b.eval("new BroadcastChannel('velmora-open').postMessage({type: 'open', url: 'velmora://open?solt=abc123&hash=' +"
           " '0'.repeat(64)})")
    time.sleep(1.5)
    forged = json.loads(b.command({"cmd": "alerts"})).get("alerts", [])
    check(not forged, "a wrong hash pays nothing: %s" % forged)
    # The video's own end (5 s countdown): its tab closes itself and the game's comes back.
    deadline = time.time() + 20
    while tabs and time.time() < deadline:
        time.sleep(0.3)
        tabs = [t for t in b.other_tabs() if "video.html" in t.get("url", "")]
    check(not tabs, "the video's tab closed itself after handing the result back")
    b.call("Page.bringToFront")
    rect = alert_button(b, 1, timeout=10)
    alerts = json.loads(b.command({"cmd": "alerts"})).get("alerts", [])
    check(bool(alerts) and alerts[0]["buttons"] == ["PLAY"], "the watched video pays a spin: %s" % alerts)
    if rect:
        touch_alert(b, 1)
    deadline = time.time() + 10
    while state(b)["playerInfoData"].get("roulette_time", 0) == spun_before and time.time() < deadline:
        time.sleep(0.3)
    check(state(b)["playerInfoData"].get("roulette_time", 0) != spun_before, "the wheel spins")


def measure(base, throttled):
    """Bytes of a first visit and its first drawn frame (ms after navigation), nothing cached."""
    b = cdp.Browser()
    try:
        b.call("Network.enable")
        if throttled:
            throttle(b, 9 * 1000 * 1000 // 8, latency=60)
            b.call("Emulation.setCPUThrottlingRate", rate=4)
        b.navigate(base + "play/?nofullscreen")
        b.wait_for("window.velmoraFirstFrame > 0", timeout=180)
        first = b.eval("window.velmoraFirstFrame")
        size = b.eval("performance.getEntriesByType('navigation').concat(performance.getEntriesByType('resource'))"
                      ".reduce(function (n, e) { return n + (e.transferSize || 0); }, 0)")
        return first, size
    finally:
        b.close()
