# SPDX-License-Identifier: MIT
"""Many children at once: a class of N on mokisaru-web, every child's
socket opened together; prints how long until every first screen had come,
and the memory of the server and of the drills (RSS and PSS, kB).

    many_children.py --binary build/mokisaru-web [--children 1000]
"""

import argparse
import base64
import os
import re
import selectors
import socket
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from webclient import Server, join  # noqa: E402

MAIN_SCREEN = "おわり".encode()


def memory_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        rss = int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))
    with open("/proc/%d/smaps_rollup" % pid) as f:
        pss = int(re.search(r"^Pss:\s+(\d+)", f.read(), re.M).group(1))
    return rss, pss


def upgrade(server, child, cookie):
    s = socket.create_connection(("127.0.0.1", server.port))
    key = base64.b64encode(os.urandom(16)).decode()
    s.sendall(("GET /ws?child=%d HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\nOrigin: %s\r\nCookie: %s\r\n\r\n"
               % (child, key, server.origin, cookie)).encode())
    s.setblocking(False)
    return s


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--children", type=int, default=1000)
    arguments = parser.parse_args()
    n = arguments.children
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "roster"), "w") as f:
            f.write("".join("child %d\n" % i for i in range(n)))
        with open(os.path.join(folder, "conf"), "w") as f:
            f.write("class-code = c\nteacher-secret = t\n")
        server = Server(arguments.binary, "--roster", os.path.join(folder, "roster"), "--config",
                        os.path.join(folder, "conf"), "--records", os.path.join(folder, "records"),
                        "--max-children", str(n), "--max-per-address", "0",
                        "--max-connections", str(n + 10))
        idle = memory_kib(server.process.pid)
        cookie = join(server, "c")
        selector = selectors.DefaultSelector()
        started = time.monotonic()
        received = {}
        for child in range(n):
            s = upgrade(server, child, cookie)
            received[s] = b""
            selector.register(s, selectors.EVENT_READ)
        waiting = set(received)
        deadline = started + 60
        while waiting and time.monotonic() < deadline:
            for key, _ in selector.select(timeout=1):
                chunk = key.fileobj.recv(65536)
                received[key.fileobj] += chunk
                if MAIN_SCREEN in received[key.fileobj]:
                    waiting.discard(key.fileobj)
                    selector.unregister(key.fileobj)
        elapsed = time.monotonic() - started
        with open("/proc/%d/stat" % server.process.pid) as f:
            ticks = sum(int(x) for x in f.read().split(") ")[1].split()[11:13])
        cpu = ticks / os.sysconf("SC_CLK_TCK")
        time.sleep(0.5)
        server_memory = memory_kib(server.process.pid)
        drills = [memory_kib(pid) for pid in server.children()]
        print("children: %d, first screens: %d of %d within %.0f ms (the server's processor time: %.0f ms; "
              "the load average: %.1f)" % (n, n - len(waiting), n, elapsed * 1000, cpu * 1000, os.getloadavg()[0]))
        print("server: %d kB RSS idle; %d kB RSS, %d kB PSS with %d children (%.1f kB a child over idle)"
              % (idle[0], server_memory[0], server_memory[1], n, (server_memory[0] - idle[0]) / n))
        print("drills: %d running, %d kB RSS and %d kB PSS each on average, %d MB PSS in all"
              % (len(drills), sum(d[0] for d in drills) / len(drills), sum(d[1] for d in drills) / len(drills),
                 sum(d[1] for d in drills) / 1024))
        for s in received:
            s.close()
        status = server.stop()
        return 0 if status == 0 and not waiting else 1


if __name__ == "__main__":
    sys.exit(main())
