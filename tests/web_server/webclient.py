# SPDX-License-Identifier: MIT
"""A small HTTP and WebSocket client for the server's tests, on plain
sockets: what a browser sends, and what a hostile client might."""

import base64
import os
import re
import socket
import struct
import subprocess
import time


class Server:
    """mokisaru-web on a free loopback port; ended (and checked to leave no
    process behind) by stop()."""

    def __init__(self, binary, *arguments):
        self.process = subprocess.Popen([binary, "--port", "0", *arguments], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().strip()
        match = re.fullmatch(r"http://127\.0\.0\.1:(\d+)/", line)
        if not match:
            self.process.kill()
            raise RuntimeError("no address line: %r %s" % (line, self.process.stderr.read()))
        self.port = int(match.group(1))
        self.origin = "http://127.0.0.1:%d" % self.port

    def children(self):
        """The server's child processes' ids."""
        try:
            with open("/proc/%d/task/%d/children" % (self.process.pid, self.process.pid)) as f:
                return [int(p) for p in f.read().split()]
        except FileNotFoundError:
            return []

    def rss_kib(self):
        with open("/proc/%d/status" % self.process.pid) as f:
            return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))

    def stop(self):
        """Ends the server as systemd would; its status."""
        self.process.terminate()
        try:
            return self.process.wait(timeout=15)
        finally:
            if self.process.poll() is None:
                self.process.kill()

    def connect(self):
        s = socket.create_connection(("127.0.0.1", self.port), timeout=10)
        return s


def request(server, method, target, headers=None, body=b""):
    """One request on its own connection: (status, headers, body)."""
    s = server.connect()
    try:
        send_request(s, method, target, headers, body)
        return read_response(s)
    finally:
        s.close()


def send_request(s, method, target, headers=None, body=b""):
    lines = ["%s %s HTTP/1.1" % (method, target), "Host: 127.0.0.1"]
    for name, value in (headers or {}).items():
        lines.append("%s: %s" % (name, value))
    if body:
        lines.append("Content-Length: %d" % len(body))
    s.sendall(("\r\n".join(lines) + "\r\n\r\n").encode() + body)


def read_response(s):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = s.recv(65536)
        if not chunk:
            raise ConnectionError("closed before a response: %r" % data)
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split()[1])
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers.setdefault(name.strip().lower(), value.strip())
    length = int(headers.get("content-length", "0"))
    while len(rest) < length:
        chunk = s.recv(65536)
        if not chunk:
            break
        rest += chunk
    return status, headers, rest[:length]


def join(server, code=None):
    """The class cookie ("name=value"), given the code (none for the demo)."""
    if code is None:
        return None
    status, headers, _ = request(server, "POST", "/join", {"Content-Type": "application/x-www-form-urlencoded"},
                                 ("code=" + code).encode())
    assert status == 303, status
    return headers["set-cookie"].split(";")[0]


class WebSocket:
    """A drill's socket, as the page opens it."""

    def __init__(self, s, leftover=b""):
        self.s = s
        self.buffer = leftover

    @staticmethod
    def open(server, target, cookie=None, origin=None):
        """(WebSocket, None) or (None, (status, headers, body)) when refused."""
        s = server.connect()
        key = base64.b64encode(os.urandom(16)).decode()
        headers = {"Upgrade": "websocket", "Connection": "Upgrade", "Sec-WebSocket-Key": key,
                   "Sec-WebSocket-Version": "13"}
        origin = server.origin if origin is None else origin
        if origin:
            headers["Origin"] = origin
        if cookie:
            headers["Cookie"] = cookie
        send_request(s, "GET", target, headers)
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = s.recv(65536)
            if not chunk:
                raise ConnectionError("closed during the upgrade")
            data += chunk
        head, _, rest = data.partition(b"\r\n\r\n")
        status = int(head.split()[1])
        if status != 101:
            s.close()
            return None, (status, head.decode(), rest)
        return WebSocket(s, rest), None

    def send(self, payload, opcode=2):
        mask = os.urandom(4)
        n = len(payload)
        if n < 126:
            header = struct.pack("!BB", 0x80 | opcode, 0x80 | n)
        elif n < 65536:
            header = struct.pack("!BBH", 0x80 | opcode, 0x80 | 126, n)
        else:
            header = struct.pack("!BBQ", 0x80 | opcode, 0x80 | 127, n)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        self.s.sendall(header + mask + masked)

    def _take(self, n):
        while len(self.buffer) < n:
            chunk = self.s.recv(65536)
            if not chunk:
                raise ConnectionError("closed")
            self.buffer += chunk
        taken, self.buffer = self.buffer[:n], self.buffer[n:]
        return taken

    def receive(self):
        """(opcode, payload) of the next frame; pings are answered."""
        while True:
            first, second = self._take(2)
            n = second & 0x7F
            if n == 126:
                n = struct.unpack("!H", self._take(2))[0]
            elif n == 127:
                n = struct.unpack("!Q", self._take(8))[0]
            payload = self._take(n)
            opcode = first & 0x0F
            if opcode == 9:
                self.send(payload, 10)
                continue
            return opcode, payload

    def close_code(self, timeout=10):
        """The code of the server's close frame, reading past other frames."""
        self.s.settimeout(timeout)
        while True:
            opcode, payload = self.receive()
            if opcode == 8:
                return struct.unpack("!H", payload[:2])[0] if len(payload) >= 2 else None

    def screen_until(self, text, timeout=10):
        """Output bytes until `text` (bytes) has come; the output so far."""
        deadline = time.monotonic() + timeout
        out = b""
        while text not in out:
            self.s.settimeout(max(0.01, deadline - time.monotonic()))
            opcode, payload = self.receive()
            if opcode == 2:
                out += payload
                # The drill asks where the cursor is, as a terminal answers.
                if b"\x1b[6n" in payload:
                    self.send(b"\x1b[1;1R")
            elif opcode == 8:
                raise ConnectionError("closed while waiting for %r" % text)
        return out

    def close(self):
        self.s.close()
