#!/usr/bin/python3
"""The browser build in a phone's browser against a real velmora-server: the page loads from the
server, the first start registers a player, the start and home screens look as the desktop build
draws them, a tap on the footer opens the charge screen, two taps collect a potion and the meter
grows, and a reload keeps the progress. Taps are real touch events of an emulated phone.

usage: browser_test.py BIN_DIR WEB_DIST OUT_DIR
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_process  # noqa: E402
# Like a missing page, a machine without the test's modules (python3-websocket, python3-pil) or
# without Chromium skips the test instead of failing it.
try:
    import cdp  # noqa: E402
    import phone_checks as phone  # noqa: E402
    from PIL import Image, ImageChops, ImageStat  # noqa: E402
except ImportError as missing:
    print("skipped: %s (scripts/web-packages.txt)" % missing)
    sys.exit(77)
if not (shutil.which("chromium") or shutil.which("chromium-browser")):
    print("skipped: chromium is not installed (scripts/web-packages.txt)")
    sys.exit(77)

BIN, DIST, OUT = sys.argv[1], sys.argv[2], sys.argv[3]
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def start_server(home, extra=()):
    return server_process.start(BIN, home, ["--db", "sqlite:" + os.path.join(home, "v.db"), "--web-root", DIST,
                                            "--access-log", os.path.join(home, "access.log")] + list(extra))


def state(b):
    return json.loads(b.command({"cmd": "state"}))["state"]


def nodes(tree, wanted):
    found = []

    def walk(n):
        if not n.get("visible", True):
            return
        if wanted(n):
            found.append(n)
        for c in n.get("children", []):
            walk(c)
    walk(tree)
    return found


def tree(b):
    return json.loads(b.command({"cmd": "tree"}))["tree"]


def touch_node(b, node):
    b.touch(node["x"] + node["width"] / 2, node["y"] + node["height"] / 2)


def touch_value(b, value):
    found = nodes(tree(b), lambda n: n.get("value") == value and n.get("width", 0) > 0)
    if not found:
        return False
    touch_node(b, found[-1])
    return True


def answer_alerts(b):
    alerts = json.loads(b.command({"cmd": "alerts"})).get("alerts", [])
    if alerts:
        b.command({"cmd": "answer", "button": len(alerts[0]["buttons"])})
        return True
    return False


def settle(b, quiet=1.5, limit=10):
    """Declines what the screen asks on arrival (the day's share offer on a launch's first home
    screen comes a moment after it) until nothing has been asked for `quiet` seconds."""
    deadline = time.time() + limit
    calm_since = time.time()
    while time.time() < deadline and time.time() - calm_since < quiet:
        if answer_alerts(b):
            calm_since = time.time()
        time.sleep(0.2)


def to_home(b, limit=120):
    """Plays through the prologue as a player would, with real taps, until the home screen."""
    deadline = time.time() + limit
    while time.time() < deadline:
        s = state(b)
        if s["scene"] == "Controller.play" and not s["modal"]:
            return s
        if s["scene"] == "Controller.start" and touch_value(b, "start"):
            continue  # a fresh browser offers 输入继承码 beside the normal start
        if not answer_alerts(b) and s["scene"] == "Controller.screen":
            for value in ("ended", "next", "popup"):
                if touch_value(b, value):
                    break
        time.sleep(0.4)
    raise TimeoutError("never reached the home screen: %s" % state(b))


def desktop_picture(address, documents, name, until_home):
    """The desktop build's picture of the same screen, offscreen against the same server. The start
    screen is pictured while the registration is still on its way: against an address nobody
    answers, as the page's start screen is held by a slow network."""
    script = [{"cmd": "advance", "ms": 800}]
    if until_home:
        script += [{"cmd": "idle"}, {"cmd": "advance", "ms": 1500}, {"cmd": "idle"}]
        for _ in range(80):
            script += [{"cmd": "tap", "value": "next"}, {"cmd": "tap", "value": "ended"},
                       {"cmd": "advance", "ms": 700}, {"cmd": "idle"}]
        script += [{"cmd": "advance", "ms": 3000}]
    path = os.path.join(OUT, "desktop-" + name + ".png")
    script += [{"cmd": "screenshot", "path": path}, {"cmd": "state"}, {"cmd": "quit"}]
    env = dict(os.environ, SDL_AUDIODRIVER="dummy")
    env.pop("DISPLAY", None)
    server = "http://" + address if until_home else "http://127.0.0.1:9"
    run = subprocess.run([os.path.join(BIN, "velmora"), "--offscreen", "--server", server,
                          "--documents", documents, "--seed", "7"],
                         input="\n".join(json.dumps(c) for c in script) + "\n", text=True,
                         capture_output=True, env=env, timeout=240)
    return path if os.path.exists(path) else None


def difference(a_path, b_path):
    """Mean absolute difference (0..255) of two screens brought to the same small size: font
    rendering and anti-aliasing differ between a browser and the desktop, layout and pictures not."""
    a = Image.open(a_path).convert("L").resize((64, 114), Image.BILINEAR)
    b = Image.open(b_path).convert("L").resize((64, 114), Image.BILINEAR)
    return ImageStat.Stat(ImageChops.difference(a, b)).mean[0]


def canvas_picture(b, path):
    """The page's screenshot cut to the canvas (the letterboxed game)."""
    full = b.screenshot(path + ".page.png")
    left, top, w, h = b.eval("(function(){var r=document.getElementById('canvas').getBoundingClientRect();"
                             "return [r.left, r.top, r.width, r.height];})()")
    scale = Image.open(full).size[0] / b.eval("window.innerWidth")
    Image.open(full).crop((int(left * scale), int(top * scale), int((left + w) * scale), int((top + h) * scale))).save(path)
    return path


def collect_potion(browser, seen, limit=60):
    """A potion: the first tap opens it, the second collects its icon. True when the meter grew."""
    before = state(browser)["strength"]["point"]
    grown = False
    deadline = time.time() + limit
    while time.time() < deadline and not grown:
        if answer_alerts(browser):
            continue
        # A tap that missed its potion may have opened the roulette or the shop: closed by its
        # own button, as a player closes it.
        overlay = state(browser).get("overlay")
        if overlay:
            seen.append("%.1f s: closing %s" % (time.time() - deadline + limit, overlay))
            touch_value(browser, "back") or touch_value(browser, "close")
            time.sleep(1.0)
            continue
        # A house ad over the screen is closed by its own close link, as a player closes it.
        views = json.loads(browser.command({"cmd": "webviews"})).get("webviews", [])
        for v in views:
            on_screen = -v.get("width", 0) < v.get("x", 0) < 640
            if v.get("visible") and on_screen and v.get("slot") in ("interstitial", "wall", "affiliate"):
                browser.command({"cmd": "navigate", "id": v["id"], "url": v["url"].split("#")[0] + "#close"})
        t = tree(browser)
        # A house interstitial may come with the new screen: closed as a player closes it.
        for value in ("tutorial3", "close", "tavik_close", "tavik_affiliate_close"):
            for n in nodes(t, lambda n: n.get("value") == value and n.get("width", 0) > 0):
                touch_node(browser, n)
        potions = nodes(t, lambda n: n.get("name") == "potion" and n.get("width", 0) > 0 and 80 < n["y"] < 900)
        s = state(browser)
        seen.append("%.1f s: scene %s modal %s, %d potions, web views %s" % (
            time.time() - deadline + limit, s["scene"], s["modal"], len(potions),
            [(v.get("slot"), v.get("visible"), v.get("x")) for v in views]))
        if potions:
            key = potions[0].get("value")
            touch_node(browser, potions[0])
            time.sleep(0.25)
            again = nodes(tree(browser), lambda n: n.get("name") == "potion" and n.get("value") == key)
            if again:
                touch_node(browser, again[0])
        time.sleep(1.5)
        grown = state(browser)["strength"]["point"] > before
    return grown


def to_charge(b, limit=30):
    """The footer's charge button (the tutorial's finger points at it too)."""
    deadline = time.time() + limit
    while state(b)["scene"] != "Controller.charge" and time.time() < deadline:
        answer_alerts(b) or touch_value(b, "charge")
        time.sleep(1.0)
    return state(b)["scene"] == "Controller.charge"


def finish_charge_tutorial(b):
    """The charge screen's tutorial, when it is still on: a potion collected, then its last step."""
    for _ in range(3):
        if state(b)["playerInfoData"].get("tutorial", 0) >= 3:
            return True
        seen = []
        if not collect_potion(b, seen, limit=40):
            print("\n".join(seen[-6:]))
        deadline = time.time() + 10
        while state(b)["playerInfoData"].get("tutorial", 0) < 3 and time.time() < deadline:
            answer_alerts(b) or touch_value(b, "tutorial3")
            time.sleep(1.0)
    done = state(b)["playerInfoData"].get("tutorial", 0) >= 3
    check(done, "the charge screen's tutorial was finished")
    return done


def ads_player(home):
    """A player for whom the game shows its ads from the first screen on (a server whose ads start
    at stage 0): the home and charge screens' web views are iframes showing their pages, a link
    in one opens its target, the first tap after a reload (full screen allowed) on an ad opens it,
    and the sound comes back after a suspension."""
    folder = os.path.join(home, "ads")
    os.makedirs(folder)
    config = os.path.join(folder, "config.json")
    with open(config, "w") as f:
        json.dump({"rules": {"profile": {"ads_stage": 0}}, "ads": {"ads_stage": 0, "interstitial_stage": 0}}, f)
    server, address = start_server(folder, ["--config", config])
    b = cdp.Browser()
    try:
        base = "http://%s/side/velmora/" % address
        b.navigate(base + "play/?nofullscreen")
        b.wait_for("window.velmoraReady === true", timeout=60)
        to_home(b)
        # The charge screen's tutorial, done as a player does it: from now on the screens show their ads.
        to_charge(b)
        finish_charge_tutorial(b)
        b.wait_for("!window.velmora.saving()", timeout=10)
        time.sleep(1.0)
        # A reload as a phone opens the page (full screen allowed): the first tap, on an ad,
        # opens the ad's page; full screen must not spend the tap's activation.
        b.wait_for("!window.velmora.saving()", timeout=10)
        b.navigate(base + "play/")
        b.wait_for("window.velmoraReady === true", timeout=60)
        to_home(b)
        time.sleep(2.5)
        settle(b)
        ads = [v for v in phone.views_on_screen(b) if v["slot"] == "pellow"] or phone.views_on_screen(b)
        check(bool(ads), "the home screen shows its ads")
        if ads:
            phone.tap_in_view(b, ads[0], check, "the first tap after a reload, on the %s ad," % ads[0]["slot"])
        time.sleep(1.5)  # the tapped ad comes back in place
        phone.web_views_shown(b, OUT, "home", check)
        canvas_picture(b, os.path.join(OUT, "web-home-ads.png"))
        to_charge(b)
        finish_charge_tutorial(b)
        time.sleep(2.0)  # the house interstitial comes 800 ms after the screen
        answer_alerts(b)
        phone.web_views_shown(b, OUT, "charge", check)
        canvas_picture(b, os.path.join(OUT, "web-charge-ads.png"))

        # A dialog drawn on the canvas is not under the iframes: they stand down while it is up,
        # and its button takes a real touch.
        def shown_frames():
            return sum(1 for f in phone.frame_rects(b) if f["shown"])
        touch_value(b, "consume")
        asked = phone.alert_button(b, 2, timeout=10)
        check(asked is not None and shown_frames() == 0,
              "while the item dialog is up no iframe covers it (%d shown)" % shown_frames())
        if asked:
            phone.touch_alert(b, 2)
            time.sleep(1.0)
        check(not json.loads(b.command({"cmd": "alerts"})).get("alerts") and shown_frames() > 0,
              "a touch on 否 closed the dialog and the ads came back (%d shown)" % shown_frames())
        phone.sound_resumes(b, check)

        # The phone's back button closes the shop as the game's back key, and the page stays.
        deadline = time.time() + 15
        while state(b).get("overlay") != "Controller.shop" and time.time() < deadline:
            answer_alerts(b) or touch_value(b, "shop")
            time.sleep(1.0)
        check(state(b).get("overlay") == "Controller.shop", "the shop opened")
        page = b.eval("location.href")
        b.eval("history.back()")
        deadline = time.time() + 10
        while state(b).get("overlay") and time.time() < deadline:
            time.sleep(0.3)
        check(not state(b).get("overlay") and b.eval("location.href") == page,
              "the back button closed the shop and the page stayed (%s)" % b.eval("location.href"))
    finally:
        if failures:
            print("browser console (last lines):\n" + "\n".join(b.console[-20:]))
        b.close()
        server.terminate()
        server.wait(10)


def main():
    if not os.path.isfile(os.path.join(DIST, "index.html")):
        print("skipped: no browser build in %s (VELMORA_WEB=1 ./scripts/test.sh builds it)" % DIST)
        return 77
    os.makedirs(OUT, exist_ok=True)
    home = tempfile.mkdtemp(prefix="velmora-web-test-")
    server, address = start_server(home)
    browser = None
    try:
        base = "http://%s/side/velmora/" % address
        page = urllib.request.urlopen(base + "play/velmora.wasm", timeout=10)
        check(page.headers.get("Content-Type") == "application/wasm", "the server sends velmora.wasm as application/wasm")

        # The start screen stays up while the registration travels: a slow phone network keeps it
        # there long enough for its picture.
        browser = cdp.Browser()
        if os.environ.get("VELMORA_WEB_THROTTLE"):  # a slower phone: CPU slowed by this factor
            browser.call("Emulation.setCPUThrottlingRate", rate=float(os.environ["VELMORA_WEB_THROTTLE"]))
        browser.call("Network.enable")
        browser.call("Network.emulateNetworkConditions", offline=False, latency=2500,
                     downloadThroughput=-1, uploadThroughput=-1)
        browser.navigate(base + "play/?nofullscreen")
        browser.wait_for("window.velmoraReady === true", timeout=60)
        time.sleep(0.8)
        start_shot = canvas_picture(browser, os.path.join(OUT, "web-start.png"))
        browser.call("Network.emulateNetworkConditions", offline=False, latency=0,
                     downloadThroughput=-1, uploadThroughput=-1)

        browser.wait_for("(function(){var s=window.velmora.command({cmd:'state'}).state;"
                         "return s.userInfoData && s.userInfoData.id ? true : false;})()", timeout=60)
        s = state(browser)
        uid = s["userInfoData"]["id"]
        check(bool(uid), "the first start registered player %s" % uid)

        s = to_home(browser)
        time.sleep(2.5)  # the home screen's entrance settles
        home_shot = canvas_picture(browser, os.path.join(OUT, "web-home.png"))

        # The desktop build's pictures of the same screens, for the same kind of player.
        desktop_start = desktop_picture(address, os.path.join(home, "desktop-start"), "start", False)
        desktop_home = desktop_picture(address, os.path.join(home, "desktop-home"), "home", True)
        if desktop_start:
            d = difference(start_shot, desktop_start)
            check(d < 24, "the start screen matches the desktop build's (difference %.1f of 255)" % d)
        else:
            check(False, "the desktop build drew its start screen")
        if desktop_home:
            d = difference(home_shot, desktop_home)
            check(d < 24, "the home screen matches the desktop build's (difference %.1f of 255)" % d)
        else:
            check(False, "the desktop build drew its home screen")

        check(to_charge(browser), "a tap on the footer opened the charge screen")

        before = state(browser)["strength"]["point"]
        seen = []  # what each round found
        grown = collect_potion(browser, seen)
        after = state(browser)["strength"]["point"]
        check(grown, "two taps collected a potion and the meter grew (%s -> %s)" % (before, after))
        print("\n".join(seen[-12:]))
        if browser.opened:
            print("taps opened in a tab of their own: %s" % browser.opened)
        if not grown:
            print("browser console (last lines):\n" + "\n".join(browser.console[-40:]))
        canvas_picture(browser, os.path.join(OUT, "web-charge.png"))

        # The roulette, paid by a video watched in its own tab.
        for _ in range(10):
            if not answer_alerts(browser):
                break
        phone.roulette_video(browser, check, state, lambda value: touch_value(browser, value))

        # A reload keeps the player and the meter (the documents live in IndexedDB).
        def registrations():
            return sum(1 for line in open(os.path.join(home, "access.log")) if "user/register.php" in line)
        registered = registrations()
        browser.wait_for("!window.velmora.saving()", timeout=10)
        time.sleep(0.5)
        browser.reload()
        browser.wait_for("window.velmoraReady === true", timeout=60)
        browser.wait_for("(function(){var s=window.velmora.command({cmd:'state'}).state;"
                         "return s.userInfoData && s.userInfoData.id ? true : false;})()", timeout=60)
        s = state(browser)
        check(s["userInfoData"]["id"] == uid, "after a reload the player is still %s" % uid)
        check(s["strength"]["point"] >= after, "after a reload the meter kept its %s" % after)
        check(registrations() == registered, "the reload registered no new player")

        browser.close()
        browser = None

        ads_player(home)

        # A phone on a slow link, and one whose download is cut.
        phone.slow_first_visit(base, OUT, check)
        phone.cut_and_retry(address, OUT, check)
        if os.environ.get("VELMORA_WEB_MEASURE"):
            for throttled in (False, True):
                first, size = phone.measure(base, throttled)
                print("first visit%s: %.0f KB, first drawn frame at %.2f s" % (
                    " at 9 Mbit/s, 60 ms, CPU 4x" if throttled else " on loopback", size / 1024, first / 1000))

        # A phone that opens the page for the first time: nothing cached, nothing saved.
        fresh = cdp.Browser()
        try:
            began = time.time()
            fresh.navigate(base + "play/?nofullscreen")
            fresh.wait_for("window.velmoraReady === true", timeout=60)
            first_frame = time.time() - began
        finally:
            fresh.close()
        print("first frame of a first visit after %.2f s" % first_frame)
        check(first_frame <= 10, "a first visit shows the game within 10 s (%.2f s; goal 3 s)" % first_frame)
    finally:
        if browser:
            if failures:
                print("browser console (last lines):\n" + "\n".join(browser.console[-40:]))
            browser.close()
        server.terminate()
        server.wait(10)
        shutil.rmtree(home, ignore_errors=True)
    passed = 0 if failures else 1
    print("%d passed, %d failed" % (passed, 1 - passed))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
