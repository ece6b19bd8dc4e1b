# SPDX-License-Identifier: MIT
"""mokisaru-web on a free loopback port, spoken to as browsers and hostile
clients speak: the class code and its cookie, the refusals, the caps and
bounds, a kept drill resumed and one ended, the teacher's page, the drills'
fixed arguments and environment, memory, and no process left behind.
Each check names what failed; the script exits 1 if any did."""

import argparse
import gzip
import json
import os
import socket
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from webclient import Server, WebSocket, join, read_response, request, send_request  # noqa: E402

BINARY = None
MAIN_SCREEN = "おわり".encode()
ROSTER = """# 1ねん 1くみ
たろう

はなこ
<i>ゆうと&</i>
"""


def wait_for(condition, timeout=10):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def alive(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(") ")[1][0] != "Z"
    except FileNotFoundError:
        return False


def under_address_sanitizer(server):
    with open("/proc/%d/maps" % server.process.pid) as f:
        return "libasan" in f.read()


class ClassServer(unittest.TestCase):
    """A class with a roster, a code and a teacher's secret."""

    def start(self, *options, roster_text=ROSTER):
        self.folder = tempfile.TemporaryDirectory()
        roster = os.path.join(self.folder.name, "roster.txt")
        config = os.path.join(self.folder.name, "class.conf")
        self.records = os.path.join(self.folder.name, "records.sqlite")
        with open(roster, "w") as f:
            f.write(roster_text)
        with open(config, "w") as f:
            f.write("# the class's secrets\nclass-code = sakura 12\nteacher-secret = s3cret\n")
        self.server = Server(BINARY, "--roster", roster, "--config", config, "--records", self.records, *options)
        self.drills = set()

    def setUp(self):
        self.start()

    def tearDown(self):
        status = self.server.stop()
        self.assertEqual(status, 0, "the server's exit status")
        left = [pid for pid in self.drills if alive(pid)]
        self.assertEqual(left, [], "drills left behind")
        self.folder.cleanup()

    def cookie(self):
        return join(self.server, "sakura 12")

    def play(self, child, cookie=None, resume=None):
        """A drill's socket with its hello read and its first screen shown."""
        target = "/ws?child=%d" % child + ("&resume=" + resume if resume else "")
        ws, refused = WebSocket.open(self.server, target, cookie or self.cookie())
        self.assertIsNone(refused, "refused: %r" % (refused,))
        opcode, hello = ws.receive()
        self.assertEqual(opcode, 1)
        hello = json.loads(hello)
        self.assertEqual((hello["type"], hello["cols"], hello["rows"]), ("hello", 80, 25))
        screen = ws.screen_until(MAIN_SCREEN)
        self.drills.update(self.server.children())
        return ws, hello["resume"], screen


class TheClass(ClassServer):
    def test_the_code_gives_a_strict_cookie_and_the_roster(self):
        status, _, body = request(self.server, "GET", "/")
        self.assertEqual(status, 200)
        self.assertIn('action="/join"'.encode(), body)
        for code in ["sakura", "sakura 123", "", "%zz"]:
            status, headers, body = request(self.server, "POST", "/join",
                                            {"Content-Type": "application/x-www-form-urlencoded"},
                                            ("code=" + code).encode())
            self.assertEqual(status, 403, code)
            self.assertNotIn("set-cookie", headers, code)
        status, headers, _ = request(self.server, "POST", "/join", {}, b"code=sakura+12")
        self.assertEqual(status, 303)
        self.assertEqual(headers["location"], "/class")
        cookie = headers["set-cookie"]
        self.assertRegex(cookie, r"^mokisaru_class=[0-9a-f]{32}; HttpOnly; SameSite=Strict; Path=/$")

        status, headers, _ = request(self.server, "GET", "/class")
        self.assertEqual((status, headers["location"]), (303, "/"))
        status, headers, body = request(self.server, "GET", "/class", {"Cookie": cookie.split(";")[0]})
        self.assertEqual(status, 200)
        page = body.decode()
        for i, name in enumerate(["たろう", "はなこ", "&lt;i&gt;ゆうと&amp;&lt;/i&gt;"]):
            self.assertIn('<a href="/play?child=%d">%s</a>' % (i, name), page)
        self.assertNotIn("<i>", page)
        self.assertIn("frame-ancestors 'none'", headers["content-security-policy"])

    def test_refusals(self):
        cookie = self.cookie()
        cases = [
            ("another origin", "/ws?child=0", cookie, "http://127.0.0.1.evil.example", 403),
            ("no origin at all", "/ws?child=0", cookie, "", 403),
            ("the origin's scheme", "/ws?child=0", cookie, self.server.origin.replace("http:", "https:"), 403),
            ("no cookie", "/ws?child=0", None, None, 403),
            ("a cookie never issued", "/ws?child=0", "mokisaru_class=" + "0" * 32, None, 403),
            ("no such child", "/ws?child=3", cookie, None, 404),
            ("a child by another spelling", "/ws?child=01", cookie, None, 404),
            ("a negative child", "/ws?child=-1", cookie, None, 404),
            ("no child", "/ws", cookie, None, 404),
            ("another address", "/wss?child=0", cookie, None, 403),
        ]
        for what, target, with_cookie, origin, status in cases:
            with self.subTest(what):
                ws, refused = WebSocket.open(self.server, target, with_cookie, origin)
                self.assertIsNone(ws)
                self.assertEqual(refused[0], status)
        self.assertEqual(self.server.children(), [], "a refused socket started a drill")

        for target in ["/assets/../CMakeLists.txt", "/../../etc/passwd", "/web/server/main.cpp", "/assets/",
                       "/play.html/", "/%2e%2e/etc/passwd", "/teacher/../etc/passwd"]:
            with self.subTest(target):
                status, _, body = request(self.server, "GET", target, {"Cookie": cookie})
                self.assertEqual(status, 404, target)
                self.assertNotIn(b"root:", body)
        status, _, _ = request(self.server, "GET", "/play?child=7", {"Cookie": cookie})
        self.assertEqual(status, 404)
        status, _, _ = request(self.server, "DELETE", "/", {"Cookie": cookie})
        self.assertEqual(status, 405)

    def test_the_drills_page_for_a_child_of_the_roster_gzipped_and_revalidated(self):
        cookie = self.cookie()
        status, headers, _ = request(self.server, "GET", "/play?child=0")
        self.assertEqual((status, headers["location"]), (303, "/"), "no cookie")
        for target in ["/play", "/play?child=3", "/play?child=x", "/play?children=0"]:
            self.assertEqual(request(self.server, "GET", target, {"Cookie": cookie})[0], 404, target)
        status, headers, plain = request(self.server, "GET", "/play?child=2", {"Cookie": cookie})
        self.assertEqual(status, 200)
        self.assertEqual(headers["content-type"], "text/html; charset=utf-8")
        self.assertEqual(headers["cache-control"], "no-cache")
        self.assertNotIn("content-encoding", headers)
        status, headers, packed = request(self.server, "GET", "/play?child=2",
                                          {"Cookie": cookie, "Accept-Encoding": "gzip, deflate, br"})
        self.assertEqual(headers["content-encoding"], "gzip")
        self.assertEqual(gzip.decompress(packed), plain)
        status, _, body = request(self.server, "GET", "/play?child=2",
                                  {"Cookie": cookie, "If-None-Match": headers["etag"]})
        self.assertEqual((status, body), (304, b""))

    def test_an_oversized_message_closes_the_socket(self):
        ws, _, _ = self.play(0)
        ws.send(b"\x1b[" * 2048)  # 4096 bytes: the most a message may hold
        ws.send(b"x" * 4097)
        # Read late, as a busy browser does: the close still comes by the
        # handshake, not lost to a reset of a connection cut short.
        time.sleep(0.5)
        self.assertEqual(ws.close_code(), 1009)
        ws.send(b"\x03\xf1", opcode=8)
        ws.s.settimeout(5)
        self.assertEqual(ws.s.recv(10), b"", "the server closes after the handshake")

    def test_headers_are_bounded_in_size_and_time(self):
        status, _, _ = request(self.server, "GET", "/", {"X-Filler": "a" * 9000})
        self.assertEqual(status, 431)
        s = self.server.connect()
        s.settimeout(20)
        started = time.monotonic()
        s.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n")  # and never the rest
        self.assertEqual(s.recv(100), b"", "a slow client is dropped")
        self.assertLess(time.monotonic() - started, 15)

    def test_the_drill_has_fixed_arguments_and_environment(self):
        ws, _, _ = self.play(2)
        [pid] = self.server.children()
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            argv = f.read().split(b"\0")[:-1]
        with open("/proc/%d/environ" % pid, "rb") as f:
            environment = sorted(f.read().split(b"\0")[:-1])
        self.assertEqual(argv[1:], ["--name=<i>ゆうと&</i>".encode(), ("--records=" + self.records).encode()])
        self.assertEqual(os.path.basename(argv[0]), b"mokisaru")
        self.assertEqual(environment, [b"LANG=C.UTF-8", b"TERM=xterm-256color"])
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().split(") ")[1].split()
        self.assertEqual(fields[3], str(pid), "the drill leads a session of its own")
        self.assertEqual(sorted(os.listdir("/proc/%d/fd" % pid)), ["0", "1", "2"] + sorted(
            fd for fd in os.listdir("/proc/%d/fd" % pid) if int(fd) > 2 and self._is_own(pid, fd)))

    @staticmethod
    def _is_own(pid, fd):
        """The drill's own descriptors (its tty, its pipes), not the server's sockets."""
        return not os.readlink("/proc/%d/fd/%s" % (pid, fd)).startswith("socket:")

    def test_a_drill_ending_tells_the_page(self):
        ws, _, _ = self.play(0)
        [pid] = self.server.children()
        ws.send(b"\x03")  # Ctrl+C ends the drill, after a key
        ws.screen_until(b"*Break*")
        ws.send(b"\r")
        messages = []
        while True:
            opcode, payload = ws.receive()
            if opcode == 1:
                messages.append(json.loads(payload))
            if opcode == 8:
                self.assertEqual(payload[:2], b"\x03\xe8", "a normal close")
                break
        self.assertEqual(messages, [{"type": "ended"}])
        self.assertTrue(wait_for(lambda: not alive(pid)))

    def test_one_child_one_drill(self):
        cookie = self.cookie()
        first, token, _ = self.play(0, cookie)
        ws, refused = WebSocket.open(self.server, "/ws?child=0", cookie)
        self.assertEqual(refused[0], 409, "a second page for the same child")
        ws, refused = WebSocket.open(self.server, "/ws?child=0&resume=" + "0" * 32, cookie)
        self.assertEqual(refused[0], 409, "a wrong token")
        status, _, body = request(self.server, "GET", "/play?child=0", {"Cookie": cookie})
        self.assertEqual(status, 409, "the page itself says so")
        self.assertIn("もう ひらいています".encode(), body)
        self.assertEqual(len(self.server.children()), 1)


class Resuming(ClassServer):
    def setUp(self):
        self.start("--grace-seconds", "2")

    def test_a_dropped_page_gets_its_drill_back_whole_with_its_modes(self):
        cookie = self.cookie()
        ws, token, _ = self.play(1, cookie)
        [pid] = self.server.children()
        ws.close()
        time.sleep(0.5)
        again, same_token, screen = self.play(1, cookie, resume=token)
        self.assertEqual(same_token, token)
        self.assertEqual(self.server.children(), [pid], "the same drill")
        for mode in [b"\x1b[?1000h", b"\x1b[?1006h", b"\x1b[?2004h", b"\x1b[?25l"]:
            self.assertIn(mode, screen)
            self.assertLess(screen.index(mode), screen.index(MAIN_SCREEN), mode)

    def test_a_page_that_resumes_before_the_drop_is_seen_takes_the_drill_over(self):
        cookie = self.cookie()
        old, token, _ = self.play(1, cookie)
        new, _, _ = self.play(1, cookie, resume=token)
        self.assertEqual(old.close_code(), 1000)
        self.assertEqual(len(self.server.children()), 1)

    def test_the_drill_ends_as_a_closed_terminal_after_the_grace(self):
        ws, token, _ = self.play(0)
        [pid] = self.server.children()
        ws.close()
        self.assertTrue(alive(pid), "kept during the grace")
        self.assertTrue(wait_for(lambda: not alive(pid), timeout=10), "ended after it")
        ws, refused = WebSocket.open(self.server, "/ws?child=0&resume=" + token, self.cookie())
        self.assertIsNotNone(ws, "a page coming too late starts afresh")

    def test_a_fresh_page_ends_the_kept_drill(self):
        cookie = self.cookie()
        ws, token, _ = self.play(0, cookie)
        [pid] = self.server.children()
        ws.close()
        time.sleep(0.3)
        self.play(0, cookie)
        self.assertTrue(wait_for(lambda: not alive(pid)))
        # The ended drill is reaped a moment after it has gone.
        self.assertTrue(wait_for(lambda: len(self.server.children()) == 1), self.server.children())


class SlowTablet(ClassServer):
    """A drill that writes without end (yes(1) in the drill's place) to a
    page that reads nothing."""

    def setUp(self):
        self.firehose = tempfile.NamedTemporaryFile("w", suffix=".sh", delete=False)
        self.firehose.write("#!/bin/sh\nexec yes mokisaru\n")
        self.firehose.close()
        os.chmod(self.firehose.name, 0o755)
        self.start("--program", self.firehose.name)

    def tearDown(self):
        super().tearDown()
        os.unlink(self.firehose.name)

    def test_a_slow_page_slows_its_own_drill_only(self):
        cookie = self.cookie()
        idle = self.server.rss_kib()
        s = self.server.connect()
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        stalled = WebSocket(s)
        send_request(s, "GET", "/ws?child=0", {"Upgrade": "websocket", "Connection": "Upgrade",
                                                "Sec-WebSocket-Key": "dGhlIHNhbXBsZSBub25jZQ==",
                                                "Sec-WebSocket-Version": "13", "Origin": self.server.origin,
                                                "Cookie": cookie})
        self.assertTrue(wait_for(lambda: len(self.server.children()) == 1))
        self.drills.update(self.server.children())
        time.sleep(2)
        # (AddressSanitizer keeps what is freed for a while: no figure there.)
        if not under_address_sanitizer(self.server):
            self.assertLess(self.server.rss_kib() - idle, 1024, "the drill's output piles up in the server")
        started = time.monotonic()
        self.assertEqual(request(self.server, "GET", "/class", {"Cookie": cookie})[0], 200)
        self.assertLess(time.monotonic() - started, 0.5, "the others wait for the slow page")
        # Read at last, the output flows again.
        s.settimeout(5)
        self.assertIn(b"HTTP/1.1 101", stalled._take(200))
        stalled._take(128 * 1024)  # slowly, through the small window


class Caps(ClassServer):
    def setUp(self):
        self.start("--max-children", "1", "--max-per-address", "4")

    def test_children_per_class(self):
        cookie = self.cookie()
        self.play(0, cookie)
        ws, refused = WebSocket.open(self.server, "/ws?child=1", cookie)
        self.assertEqual(refused[0], 503)
        status, _, body = request(self.server, "GET", "/play?child=1", {"Cookie": cookie})
        self.assertEqual(status, 503, "the page itself says so")
        self.assertIn("いっぱい".encode(), body)

    def test_connections_per_address(self):
        held = [self.server.connect() for _ in range(4)]
        time.sleep(0.2)
        s = self.server.connect()
        s.settimeout(5)
        status, _, body = read_response(s)
        self.assertEqual(status, 503)
        self.assertIn("いっぱい".encode(), body)
        for h in held:
            h.close()
        self.assertTrue(wait_for(lambda: request(self.server, "GET", "/")[0] == 200))


class Teacher(ClassServer):
    def test_the_teachers_page_is_behind_its_secret(self):
        status, _, body = request(self.server, "GET", "/teacher")
        self.assertEqual(status, 200)
        self.assertIn(b'type="password"', body)
        status, headers, _ = request(self.server, "POST", "/teacher", {}, b"secret=sakura+12")
        self.assertEqual(status, 403, "the class code is not the teacher's secret")
        status, _, _ = request(self.server, "GET", "/teacher/report.csv", {"Cookie": self.cookie()})
        self.assertEqual(status, 303, "nor is the class's cookie")
        status, headers, _ = request(self.server, "POST", "/teacher", {}, b"secret=s3cret")
        self.assertEqual(status, 303)
        teacher = headers["set-cookie"].split(";")[0]
        self.assertTrue(teacher.startswith("mokisaru_teacher="))

        playing = self.play(1)  # noqa: F841 (held open)
        status, _, body = request(self.server, "GET", "/teacher", {"Cookie": teacher})
        self.assertEqual(status, 200)
        page = body.decode()
        self.assertRegex(page, r"<td>はなこ</td><td>\d\d:\d\d から</td><td>0</td>")
        self.assertIn("<td>&lt;i&gt;ゆうと&amp;&lt;/i&gt;</td><td></td>", page)
        self.assertIn("今日まだ記録のない人: たろう、はなこ、&lt;i&gt;ゆうと&amp;&lt;/i&gt;</p>", page)
        status, headers, _ = request(self.server, "GET", "/teacher/report.csv", {"Cookie": teacher})
        self.assertEqual(status, 200)
        self.assertEqual(headers["content-type"], "text/csv; charset=utf-8")
        self.assertIn("attachment", headers["content-disposition"])


class Demo(unittest.TestCase):
    def test_the_demo_needs_no_code_and_stays_on_loopback(self):
        server = Server(BINARY, "--demo")
        try:
            status, headers, _ = request(server, "GET", "/")
            self.assertEqual((status, headers["location"]), (303, "/class"))
            status, _, body = request(server, "GET", "/class")
            self.assertIn("さくら".encode(), body)
            ws, refused = WebSocket.open(server, "/ws?child=3")
            self.assertIsNone(refused)
            ws.receive()
            ws.screen_until(MAIN_SCREEN)
            listening = [line.split()[1] for line in open("/proc/net/tcp").read().splitlines()[1:]
                         if line.split()[3] == "0A"]
            self.assertIn("0100007F:%04X" % server.port, listening)
        finally:
            self.assertEqual(server.stop(), 0)
            self.assertEqual(server.children(), [])


class Memory(ClassServer):
    CHILDREN = 50

    def setUp(self):
        self.start(roster_text="".join("child %d\n" % i for i in range(self.CHILDREN)))

    def test_the_server_takes_little_memory_per_child(self):
        if under_address_sanitizer(self.server):
            self.skipTest("AddressSanitizer's shadow memory is no figure")
        cookie = self.cookie()
        sockets = [self.play(0, cookie)[0]]
        one = self.server.rss_kib()
        sockets += [self.play(i, cookie)[0] for i in range(1, self.CHILDREN)]
        many = self.server.rss_kib()
        print("server RSS: %d kB with 1 child, %d kB with %d" % (one, many, self.CHILDREN), file=sys.stderr)
        self.assertLessEqual(one, 6 * 1024 + 16)
        self.assertLessEqual(many, 6 * 1024 + self.CHILDREN * 16)
        for ws in sockets:
            ws.close()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    arguments, rest = parser.parse_known_args()
    BINARY = os.path.abspath(arguments.binary)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
