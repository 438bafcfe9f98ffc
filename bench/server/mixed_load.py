#!/usr/bin/python3
"""The game's mixed load through one address (nginx in front of several velmora-server instances),
for bench/server/failover.sh: each client registers a player, inits, takes its deal token and uses
items one after another, claiming a share reward now and then, for SECONDS seconds.

Every acknowledged write goes to OUT: registered players (`player UID`), uses (`use UID TXID`) and
share grants (`share UID TYPE`), so that the database can be checked against what the clients were
told. Every failed request (not a 200 with the expected result, or no answer) goes there too as
`fail TIME ENDPOINT WHAT`, and the last line is `total REQUESTS FAILED`. Loopback only.

usage: mixed_load.py PORT CLIENTS SECONDS OUT
"""
import http.client
import json
import sys
import threading
import time

BOUNDARY = "MPFD-failover"
BASE = "/side/velmora/"


def body(fields):
    parts = []
    for name, value in fields:
        parts.append(f'--{BOUNDARY}\r\nContent-Disposition: form-data; name="{name}"\r\n\r\n{value}')
    return ("\r\n\r\n" + "\r\n".join(parts) + f"\r\n--{BOUNDARY}--\r\n").encode()


class Client:
    def __init__(self, port, number, until, log, lock):
        self.port, self.number, self.until, self.log, self.lock = port, number, until, log, lock
        self.conn = None
        self.requests = self.failed = 0

    def write(self, line):
        with self.lock:
            self.log.write(line + "\n")

    def post(self, path, fields):
        """The answer as JSON, or None after recording the failure."""
        self.requests += 1
        try:
            if self.conn is None:
                self.conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=15)
            self.conn.request("POST", BASE + path, body(fields),
                              {"Content-Type": f"multipart/form-data; boundary={BOUNDARY}"})
            r = self.conn.getresponse()
            data = r.read()
            if r.status != 200:
                what = f"status {r.status}"
            else:
                answer = json.loads(data)
                if answer.get("result") in ("success", "duplicate") or "deal_token" in answer:
                    if r.getheader("Connection", "").lower() == "close":
                        self.conn.close()
                        self.conn = None
                    return answer
                what = "result " + json.dumps(answer, ensure_ascii=True)
        except (OSError, http.client.HTTPException, ValueError) as e:
            what = type(e).__name__
            if self.conn is not None:
                self.conn.close()
            self.conn = None
        self.failed += 1
        self.write(f"fail {time.time():.3f} {path} {what}")
        return None

    def run(self):
        while time.time() < self.until:
            a = self.post("user/register.php", [("app_ver", "1"), ("platform", "Android"), ("model", "bench"),
                                                ("platform_ver", "14")])
            if not a:
                continue
            uid, token = a["profile"]["uid"], a["profile"]["token"]
            self.write(f"player {uid}")
            session = [("token", token), ("uid", uid)]
            self.post("user/init.php", session + [("app_ver", "1"), ("platform", "Android"), ("device_id", "b")])
            deal, n = None, 0
            for step in range(40):
                if time.time() >= self.until:
                    break
                if deal is None:
                    a = self.post("item/get_item.php", session + [("product_id", "2")])
                    deal = a.get("deal_token") if a else None
                    continue
                if step % 10 == 9:
                    kind = f"bench{step}"
                    a = self.post("incentive/share.php", session + [("type", kind)])
                    if a and a["result"] == "success":
                        self.write(f"share {uid} {kind}")
                    continue
                n += 1
                tx = f"c{self.number}u{uid}n{n}"
                a = self.post("item/consume_unmanaged.php", session + [("product_id", "-1"), ("transaction_id", tx),
                                                                        ("deal_token", deal)])
                if a and a["result"] == "success":
                    self.write(f"use {uid} {tx}")
                    deal = a["next_deal_token"]
                else:
                    deal = None  # ask again, as the game does at the next charge screen


def main():
    port, clients, seconds, out = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
    until = time.time() + seconds
    lock = threading.Lock()
    with open(out, "w") as log:
        workers = [Client(port, i, until, log, lock) for i in range(clients)]
        threads = [threading.Thread(target=w.run) for w in workers]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        log.write(f"total {sum(w.requests for w in workers)} {sum(w.failed for w in workers)}\n")


if __name__ == "__main__":
    main()
