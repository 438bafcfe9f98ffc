#!/usr/bin/python3
"""Desktop to browser with a transfer code: a player at stage 3 on the desktop build asks for a
code on the profile overlay; a fresh browser page (headless Chromium, an emulated phone) types
it on its start screen with real touches and plays on at stage 3 with the same items; the
desktop at its next start is told the data moved and is a new player.

usage: transfer_test.py BIN_DIR WEB_DIST OUT_DIR
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402
from browser_test import (answer_alerts, canvas_picture, check, failures, nodes, start_server,  # noqa: E402
                          state, to_home, touch_value, tree)

BIN, DIST, OUT = sys.argv[1], sys.argv[2], sys.argv[3]


def desktop(address, documents, commands, extra=()):
    """The desktop build, offscreen, runs a script of runner commands; returns the answers."""
    env = dict(os.environ, SDL_AUDIODRIVER="dummy")
    env.pop("DISPLAY", None)
    run = subprocess.run([os.path.join(BIN, "velmora"), "--offscreen", "--server", "http://" + address,
                          "--documents", documents, *extra],
                         input="\n".join(json.dumps(c) for c in commands) + "\n", text=True,
                         capture_output=True, env=env, timeout=300)
    return [json.loads(line) for line in run.stdout.splitlines() if line.startswith("{")]


def main():
    if not os.path.isfile(os.path.join(DIST, "index.html")):
        print("skipped: no browser build in %s (VELMORA_WEB=1 ./scripts/test.sh builds it)" % DIST)
        return 77
    os.makedirs(OUT, exist_ok=True)
    home = tempfile.mkdtemp(prefix="velmora-transfer-test-")
    server, address = start_server(home)
    browser = None
    docs = os.path.join(home, "desktop")
    try:
        # The desktop player plays two stages, then opens the profile overlay and asks for a code.
        env = dict(os.environ, SDL_AUDIODRIVER="dummy")
        env.pop("DISPLAY", None)
        subprocess.run([os.path.join(BIN, "velmora"), "--offscreen", "--server", "http://" + address,
                        "--documents", docs, "--autoplay", "2"], env=env, capture_output=True, timeout=300, check=True)
        script = [{"cmd": "idle"}, {"cmd": "advance", "ms": 1500}, {"cmd": "idle"}, {"cmd": "advance", "ms": 1500},
                  {"cmd": "tap", "x": 150, "y": 90}, {"cmd": "advance", "ms": 500},
                  {"cmd": "transfer_code"}, {"cmd": "advance", "ms": 500},
                  {"cmd": "screenshot", "path": os.path.join(OUT, "desktop-transfer-code.png")},
                  {"cmd": "state"}, {"cmd": "quit"}]
        answers = desktop(address, docs, script)
        code_answer = next((a for a in answers if "code" in a), {})
        before = next((a["state"] for a in answers if "state" in a), {})
        shown = code_answer.get("shown", "")
        check(shown.startswith("继承码 ") and len(shown) == 4 + 9, "the desktop shows the code: %s" % shown)
        check(before.get("playerInfoData", {}).get("storyPhase") == 3, "the desktop player is at stage 3")
        uid = before.get("userInfoData", {}).get("id")
        typed = shown[4:]  # as read off the screen: "ABCD-EFGH"

        # A fresh browser: the start screen offers the code beside the normal start.
        browser = cdp.Browser()
        browser.navigate("http://%s/side/velmora/play/?nofullscreen" % address)
        browser.wait_for("window.velmoraReady === true", timeout=60)
        deadline = time.time() + 60
        while time.time() < deadline and not nodes(tree(browser), lambda n: n.get("value") == "transfer"):
            time.sleep(0.3)
        canvas_picture(browser, os.path.join(OUT, "web-transfer-offer.png"))
        fresh_uid = state(browser)["userInfoData"].get("id")
        check(state(browser)["scene"] == "Controller.start", "a fresh browser waits on its start screen")
        touch_value(browser, "transfer")
        time.sleep(0.3)
        for ch in typed.replace("-", ""):
            touch_value(browser, "key-" + ch)
            time.sleep(0.1)
        canvas_picture(browser, os.path.join(OUT, "web-transfer-keypad.png"))
        touch_value(browser, "ok")
        said = []
        deadline = time.time() + 30
        while time.time() < deadline and not said:
            alerts = json.loads(browser.command({"cmd": "alerts"})).get("alerts", [])
            if alerts:
                said.append(alerts[0]["message"])
                answer_alerts(browser)
            time.sleep(0.3)
        check(said == ["数据继承完成。欢迎回来！"], "the browser says the data came over: %s" % said)
        s = to_home(browser)
        time.sleep(2.5)
        canvas_picture(browser, os.path.join(OUT, "web-transfer-home.png"))
        check(s["userInfoData"].get("id") == uid, "the browser plays as the desktop's player %s (was %s)" % (uid, fresh_uid))
        check(s["playerInfoData"].get("storyPhase") == 3, "the browser plays on at stage 3")
        for key in ("level", "rarity", "lap"):
            check(s["playerInfoData"].get(key) == before["playerInfoData"].get(key), "the same %s" % key)
        check(s["userInfoData"].get("item") == before["userInfoData"].get("item"),
              "the same recovery potions (%s)" % s["userInfoData"].get("item"))

        # The desktop's next start: told, then a new player.
        answers = desktop(address, docs, [{"cmd": "idle"}, {"cmd": "advance", "ms": 500}, {"cmd": "alerts"},
                                          {"cmd": "answer", "button": 1}, {"cmd": "idle"}, {"cmd": "advance", "ms": 1000},
                                          {"cmd": "idle"}, {"cmd": "state"}, {"cmd": "quit"}])
        told = next((a["alerts"] for a in answers if "alerts" in a), [])
        check(bool(told) and told[0]["title"] == "数据已转移", "the desktop is told the data moved: %s" % told)
        after = next((a["state"] for a in answers if "state" in a), {})
        check(after.get("userInfoData", {}).get("id") not in (None, uid), "the desktop is a new player")
        check(after.get("playerInfoData", {}).get("storyPhase") == 1, "the desktop starts at stage 1")
    finally:
        if browser:
            if failures:
                print("browser console (last lines):\n" + "\n".join(browser.console[-40:]))
            browser.close()
        server.terminate()
        server.wait(10)
        shutil.rmtree(home, ignore_errors=True)
    print("%d failed" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
