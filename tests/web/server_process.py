"""velmora-server for the browser tests: started on a free loopback port, its address read off the
first line of its log."""
import os
import re
import subprocess
import time


def start(bin_dir, home, args):
    """Runs velmora-server with `args` (after --listen), logging into HOME/server.log; returns the
    process and the address it listens on."""
    log = open(os.path.join(home, "server.log"), "w+")
    proc = subprocess.Popen([os.path.join(bin_dir, "velmora-server"), "--listen", "127.0.0.1:0"] + list(args),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log)
    deadline = time.time() + 20
    while time.time() < deadline:
        log.seek(0)
        m = re.search(r'"event":"listening","address":"([^"]+)"', log.read())
        if m:
            return proc, m.group(1)
        if proc.poll() is not None:
            break
        time.sleep(0.1)
    log.seek(0)
    raise RuntimeError("velmora-server did not start:\n" + log.read())
