#!/usr/bin/env python3
"""Sends sessions to najcas-board from several threads, and checks what it acknowledged.

  load.py submit --url URL[,URL...] --threads N --seconds S --acked FILE --phase P
      Each thread sends distinct sessions (never steered: a game of 0:02.0 each) under a name
      of its own, to the URLs in turn, until S seconds have passed; every run acknowledged
      (201, or 200 for one sent before) is appended to FILE as "ID TENTHS". Prints the count of
      each answer. A refused connection is counted and tried again after a moment.
  load.py check --url URL --acked FILE
      Every run in FILE is on the board with its time; exits 1 naming the first that is not.
  load.py count --acked FILE
      The number of runs in FILE.
"""
import argparse
import collections
import http.client
import json
import sys
import threading
import time
import urllib.parse

KEY = "load-key-0123456789abcdef"


def demo(phase, thread, i):
    end = 600 + thread * 100000 + i
    return (f"najcas-demo 1\nstart 10:{phase % 60:02d}:{phase // 60 % 60:02d}\nrecord none\n"
            f"key 20 a\nkey 200 b\nkey 240 c\nend {end}\n")


def request(url, method, path, body=None, timeout=30):
    u = urllib.parse.urlparse(url)
    conn = http.client.HTTPConnection(u.hostname, u.port, timeout=timeout)
    try:
        headers = {"Content-Type": "application/json"} if body is not None else {}
        conn.request(method, path, body=body, headers=headers)
        r = conn.getresponse()
        return r.status, r.read(), dict(r.getheaders())
    finally:
        conn.close()


def submit(args):
    urls = args.url.split(",")
    deadline = time.monotonic() + args.seconds
    counts = collections.Counter()
    lock = threading.Lock()
    acked = open(args.acked, "a", buffering=1)

    def work(t):
        i = 0
        while time.monotonic() < deadline:
            url = urls[(t + i) % len(urls)]
            body = json.dumps({"name": f"load{args.phase}-{t}", "key": KEY,
                               "demo": demo(args.phase, t, i)})
            try:
                status, data, _ = request(url, "POST", "/api/runs", body.encode())
            except OSError:
                with lock:
                    counts["refused"] += 1
                time.sleep(0.05)
                i += 1
                continue
            with lock:
                counts[status] += 1
                if status in (200, 201):
                    run = json.loads(data)
                    acked.write(f"{run['id']} {run['tenths']}\n")
                elif status == 503:
                    json.loads(data)["error"]  # the refusal is a plain answer
            if status == 503:
                time.sleep(0.05)
            i += 1

    threads = [threading.Thread(target=work, args=(t,)) for t in range(args.threads)]
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    acked.close()
    print(" ".join(f"{k}:{v}" for k, v in sorted(counts.items(), key=str)))


def check(args):
    n = 0
    for line in open(args.acked):
        run_id, tenths = line.split()
        status, data, _ = request(args.url, "GET", f"/api/runs/{run_id}")
        if status != 200:
            print(f"run {run_id} was acknowledged but the board answers {status}")
            sys.exit(1)
        run = json.loads(data)
        if str(run["tenths"]) != tenths:
            print(f"run {run_id}: tenths {run['tenths']}, acknowledged as {tenths}")
            sys.exit(1)
        n += 1
    print(f"checked {n}")


def count(args):
    try:
        print(sum(1 for _ in open(args.acked)))
    except FileNotFoundError:
        print(0)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("what", choices=["submit", "check", "count"])
    p.add_argument("--url")
    p.add_argument("--threads", type=int, default=8)
    p.add_argument("--seconds", type=float, default=5)
    p.add_argument("--acked")
    p.add_argument("--phase", type=int, default=0)
    args = p.parse_args()
    {"submit": submit, "check": check, "count": count}[args.what](args)


if __name__ == "__main__":
    main()
