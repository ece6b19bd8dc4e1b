# SPDX-License-Identifier: MIT
"""The nginx site of dist/nginx, adapted to a temporary folder and loopback
ports with a certificate of its own, in front of mokisaru-web: the class
code's cookie comes Secure through TLS, a drill's socket is upgraded
through the proxy from the proxy's origin and refused from another, and a
dropped page resumes its drill through it, and codes tried one after the
other are slowed. Exits 77 (skipped) where nginx
or openssl is missing."""

import argparse
import json
import os
import re
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from webclient import Server, WebSocket, request  # noqa: E402

SITE = os.path.join(HERE, "..", "..", "dist", "nginx", "mokisaru-web.conf")
NGINX = shutil.which("nginx") or ("/usr/sbin/nginx" if os.access("/usr/sbin/nginx", os.X_OK) else None)
BINARY = None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Proxy:
    """The site, as the page reaches it: over TLS on its own port."""

    def __init__(self, port):
        self.port = port
        self.origin = "https://127.0.0.1:%d" % port
        self.context = ssl.create_default_context()
        self.context.check_hostname = False
        self.context.verify_mode = ssl.CERT_NONE

    def connect(self):
        raw = socket.create_connection(("127.0.0.1", self.port), timeout=10)
        return self.context.wrap_socket(raw, server_hostname="127.0.0.1")


def adapted_site(folder, port, redirect_port, upstream_port):
    """The example with this test's ports, certificate and name."""
    with open(SITE) as f:
        site = f.read()
    replacements = [
        (r"listen 443 ssl;", "listen 127.0.0.1:%d ssl;" % port),
        (r"listen 80;", "listen 127.0.0.1:%d;" % redirect_port),
        (r"\n\s*listen \[::\]:\d+( ssl)?;", ""),
        (r"/etc/ssl/certs/mokisaru\.school\.example\.pem", os.path.join(folder, "cert.pem")),
        (r"/etc/ssl/private/mokisaru\.school\.example\.key", os.path.join(folder, "key.pem")),
        (r"proxy_pass http://127\.0\.0\.1:8080;", "proxy_pass http://127.0.0.1:%d;" % upstream_port),
    ]
    for pattern, replacement in replacements:
        site, count = re.subn(pattern, replacement.replace("\\", "\\\\"), site)
        assert count > 0, "the example has changed: no %s" % pattern
    return site


class BehindNginx(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="mokisaru-nginx-")
        os.chmod(cls.folder, 0o755)
        f = cls.folder
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-keyout", os.path.join(f, "key.pem"),
                        "-out", os.path.join(f, "cert.pem")], check=True, capture_output=True)
        with open(os.path.join(f, "roster.txt"), "w") as out:
            out.write("たろう\nはなこ\n")
        with open(os.path.join(f, "class.conf"), "w") as out:
            out.write("class-code = 1234\nteacher-secret = t\n")
        port = free_port()
        cls.proxy = Proxy(port)
        cls.server = Server(BINARY, "--roster", os.path.join(f, "roster.txt"), "--config",
                            os.path.join(f, "class.conf"), "--records", os.path.join(f, "records.sqlite"),
                            "--origin", cls.proxy.origin, "--secure-cookies", "--max-per-address=0")
        with open(os.path.join(f, "site.conf"), "w") as out:
            out.write(adapted_site(f, port, free_port(), cls.server.port))
        with open(os.path.join(f, "nginx.conf"), "w") as out:
            out.write("daemon off;\nworker_processes 1;\npid %s/nginx.pid;\nerror_log %s/error.log;\n"
                      "events {}\nhttp {\n  access_log off;\n"
                      "  client_body_temp_path %s/body;\n  proxy_temp_path %s/proxy;\n"
                      "  fastcgi_temp_path %s/fastcgi;\n  uwsgi_temp_path %s/uwsgi;\n  scgi_temp_path %s/scgi;\n"
                      "  include %s/site.conf;\n}\n" % ((f,) * 8))
        cls.nginx = subprocess.Popen([NGINX, "-p", f, "-c", os.path.join(f, "nginx.conf"), "-e",
                                      os.path.join(f, "error.log")], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE)
        deadline = time.monotonic() + 10
        while True:
            try:
                cls.proxy.connect().close()
                break
            except OSError:
                if cls.nginx.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError("nginx did not start: %s" % cls.nginx.stderr.read())
                time.sleep(0.05)

        # Joined once: the proxy lets only a few codes through in a row.
        status, headers, _ = request(cls.proxy, "POST", "/join", {}, b"code=1234")
        cls.joined = (status, headers.get("set-cookie", ""))

    @classmethod
    def tearDownClass(cls):
        cls.nginx.terminate()
        cls.nginx.wait(timeout=10)
        status = cls.server.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)
        assert status == 0, status

    def cookie(self):
        status, set_cookie = self.joined
        self.assertEqual(status, 303)
        self.assertTrue(set_cookie.endswith("; Secure"), set_cookie)
        return set_cookie.split(";")[0]

    def test_a_drill_through_the_proxy_resumed_through_it(self):
        cookie = self.cookie()
        ws, refused = WebSocket.open(self.proxy, "/ws?child=1", cookie)
        self.assertIsNone(refused)
        token = json.loads(ws.receive()[1])["resume"]
        ws.screen_until("おわり".encode())
        ws.close()
        time.sleep(0.3)
        ws, refused = WebSocket.open(self.proxy, "/ws?child=1&resume=" + token, cookie)
        self.assertIsNone(refused)
        self.assertEqual(json.loads(ws.receive()[1])["resume"], token)
        screen = ws.screen_until("おわり".encode())
        self.assertIn(b"\x1b[?1006h", screen)
        ws.close()

    def test_codes_tried_one_after_the_other_are_slowed(self):
        statuses = [request(self.proxy, "POST", "/join", {}, b"code=%04d" % i)[0] for i in range(10)]
        self.assertEqual(statuses[0], 403)
        self.assertIn(429, statuses, "the proxy lets a code be guessed at full speed")

    def test_the_proxys_origin_only(self):
        cookie = self.cookie()
        for origin in ["http://127.0.0.1:%d" % self.server.port, self.proxy.origin.replace("https", "http")]:
            ws, refused = WebSocket.open(self.proxy, "/ws?child=0", cookie, origin)
            self.assertEqual(refused[0], 403, origin)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    arguments, rest = parser.parse_known_args()
    BINARY = os.path.abspath(arguments.binary)
    if not NGINX or not shutil.which("openssl"):
        print("skipped: nginx or openssl is not installed (apt-get install nginx-light openssl)")
        sys.exit(77)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
