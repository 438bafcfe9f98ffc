#!/usr/bin/python3
"""The operator console in headless Chromium against a real velmora-server and a headless game: an
operator signs in, every page draws its chart (a canvas with something on it) and its table, a push
composed and confirmed on the page reaches the running game's push poll and shows there, a form
posted without its CSRF token is refused, and the sixth wrong password in a minute waits.

usage: console_browser_test.py BIN_DIR OUT_DIR
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_process  # noqa: E402

BIN, OUT = sys.argv[1], sys.argv[2]
PASSWORD = "console test password"
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)


def start_server(home):
    db = "sqlite:" + os.path.join(home, "v.db")
    subprocess.run([os.path.join(BIN, "velmora-server"), "admin", "set-password", "--db", db],
                   input=PASSWORD + "\n", text=True, check=True, stdout=subprocess.DEVNULL)
    return server_process.start(BIN, home, ["--db", db, "--access-log", "off"])


class Game:
    """velmora-headless driven line by line over its standard input and output."""

    def __init__(self, base, home):
        env = dict(os.environ, XDG_RUNTIME_DIR=os.path.join(home, "xdg"))
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        self.proc = subprocess.Popen([os.path.join(BIN, "velmora-headless"), "--server", base, "--documents",
                                      os.path.join(home, "documents")], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, env=env)

    def send(self, cmd):
        self.proc.stdin.write(json.dumps(cmd) + "\n")
        self.proc.stdin.flush()
        line = self.proc.stdout.readline()
        if not line:
            raise RuntimeError("velmora-headless ended")
        return json.loads(line)

    def close(self):
        try:
            self.proc.stdin.close()
            self.proc.wait(timeout=10)
        except Exception:
            self.proc.kill()


def canvas_drawn(b):
    return b.eval("""(() => {
      const c = document.querySelector('canvas[data-chart]');
      if (!c || c.dataset.drawn !== 'true' || !c.width) return false;
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let n = 0;
      for (let i = 3; i < d.length; i += 4) if (d[i] > 0) n++;
      return n > 500;
    })()""")


def main():
    try:
        import cdp  # noqa: F401
    except ImportError as e:
        print("skipped: %s (the browser test's modules come with VELMORA_WEB=1 ./scripts/test.sh)" % e)
        return 77
    if not (shutil.which("chromium") or shutil.which("chromium-browser")):
        print("skipped: no chromium (VELMORA_WEB=1 ./scripts/test.sh installs it)")
        return 77
    import cdp
    os.makedirs(OUT, exist_ok=True)
    home = tempfile.mkdtemp(prefix="velmora-console-test-")
    server, address = start_server(home)
    base = "http://%s/side/velmora/" % address
    folder = base + "admin/"
    game = browser = None
    try:
        game = Game(base, home)
        for _ in range(6):  # start-up: registration, init, the push service's registration and tags
            game.send({"cmd": "idle"})
            game.send({"cmd": "advance", "ms": 200})

        browser = cdp.Browser(width=1280, height=900, scale=1)
        browser.navigate(folder)
        browser.wait_for("document.readyState === 'complete' && !!document.querySelector('input[type=password]')")
        check("login" in browser.eval("location.pathname"), "a visit before signing in lands on the sign-in page")
        browser.eval("document.querySelector('input[name=password]').value = %s; document.querySelector('form').submit(); true"
                     % json.dumps(PASSWORD))
        browser.wait_for("document.readyState === 'complete' && document.querySelector('h1') && "
                         "document.querySelector('h1').textContent === 'Players'")
        check(True, "the password signs in")

        for name, title in [("", "Players"), ("progress", "Progress"), ("economy", "Economy"), ("ads", "Ads"),
                            ("pushes", "Pushes")]:
            browser.navigate(folder + name)
            browser.wait_for("document.readyState === 'complete' && document.querySelector('h1').textContent === %s"
                             % json.dumps(title))
            try:
                browser.wait_for("(%s)" % "document.querySelector('canvas[data-chart]') && "
                                 "document.querySelector('canvas[data-chart]').dataset.drawn === 'true'", timeout=10)
            except TimeoutError:
                pass
            check(canvas_drawn(browser), "%s: the chart is drawn" % title)
            rows = browser.eval("document.querySelectorAll('table tbody tr').length")
            check(rows and rows > 0, "%s: the table has rows (%s)" % (title, rows))
            browser.screenshot(os.path.join(OUT, "console-%s.png" % (name or "players")))
        browser.navigate(folder)
        browser.wait_for("document.readyState === 'complete' && document.querySelector('h1').textContent === 'Players'")
        today_active = browser.eval("[...document.querySelectorAll('table tbody tr')].pop().children[2].textContent")
        check(today_active == "1", "the running game's launch counts as today's active player (%s)" % today_active)

        # A push composed, previewed and confirmed on the page reaches the game's held poll.
        browser.navigate(folder + "pushes")
        browser.wait_for("document.readyState === 'complete' && !!document.querySelector('textarea[name=message]')")
        browser.eval("document.querySelector('textarea[name=message]').value = '小蔓在等你回来'; "
                     "document.querySelector('.composer button').click(); true")
        browser.wait_for("document.readyState === 'complete' && !!document.querySelector('.preview button.send')")
        label = browser.eval("document.querySelector('.preview button.send').textContent")
        check(label == "Send to 1 device", "the preview counts the running game's device (%s)" % label)
        browser.screenshot(os.path.join(OUT, "console-push-preview.png"))
        browser.eval("document.querySelector('.preview button.send').click(); true")
        browser.wait_for("document.readyState === 'complete' && !!document.querySelector('.done')")
        received = game.send({"cmd": "await_push", "ms": 5000}).get("received")
        check(received == 1, "the game received the push (%s)" % received)
        alerts = game.send({"cmd": "alerts"}).get("alerts", [])
        check(any(a.get("message") == "小蔓在等你回来" for a in alerts), "the game shows the message (%s)" % alerts)

        status = browser.eval("fetch(%s, {method: 'POST', headers: {'Content-Type': 'application/x-www-form-urlencoded'}, "
                              "body: 'action=send&message=x'}).then(r => r.status)" % json.dumps(folder + "pushes"))
        check(status == 403, "a form posted without its CSRF token is refused (%s)" % status)

        # Wrong passwords from a fresh browser: five are told so, the sixth waits.
        other = cdp.Browser(width=1280, height=900, scale=1)
        try:
            codes = []
            for i in range(6):
                other.navigate(folder + "login")
                other.wait_for("document.readyState === 'complete' && !!document.querySelector('input[name=password]')")
                codes.append(other.eval(
                    "(() => { const f = document.querySelector('form'); const d = new URLSearchParams(new FormData(f)); "
                    "d.set('password', 'wrong %d'); return fetch(f.action, {method: 'POST', body: d}).then(r => r.status); })()" % i))
            check(codes == [401] * 5 + [429], "the sixth wrong password in a minute waits (%s)" % codes)
        finally:
            other.close()
    finally:
        if browser:
            browser.close()
        if game:
            game.close()
        server.terminate()
        server.wait(timeout=10)
    if failures:
        print("%d failed" % len(failures))
        return 1
    print("console browser test: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
