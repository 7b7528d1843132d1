"""The tracking agent against hostile servers and settings files: its token stays with its
origin, every request ends, it stops on SIGTERM whatever the server does, says when access is
refused, and never crashes, blocks or writes control characters on bad input."""

import http.server
import json
import os
import random
import signal
import ssl
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from .test_agent import TRACKER

TOKEN = "agt_sturdy0123456789"


class Hostile(http.server.BaseHTTPRequestHandler):
    """Answers each path as `server.plan[path]` says; records every request it sees."""

    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length:
            self.rfile.read(length)
        path = self.path.partition("?")[0]
        with self.server.lock:
            self.server.seen.append((self.command, path, self.headers.get("Authorization")))
        plan = self.server.plan.get(path, (404, {}, b"{}"))
        if plan == "trickle":
            # Headers at once, then one byte of body every few seconds, for ever.
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            try:
                while not self.server.ending.wait(3):
                    self.wfile.write(b" ")
                    self.wfile.flush()
            except OSError:
                pass
            self.close_connection = True
            return
        status, headers, body = plan
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    do_GET = do_POST = handle_any


class HostileServer:
    def __init__(self, context=None):
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Hostile)
        self.httpd.daemon_threads = True
        if context:
            self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        self.httpd.plan, self.httpd.seen = {}, []
        self.httpd.lock, self.httpd.ending = threading.Lock(), threading.Event()
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    @property
    def plan(self):
        return self.httpd.plan

    def seen(self, path=None):
        with self.httpd.lock:
            return [s for s in self.httpd.seen if path is None or s[1] == path]

    def stop(self):
        self.httpd.ending.set()
        self.httpd.shutdown()
        self.httpd.server_close()


def answer(status, data=None, headers=None):
    return status, headers or {}, json.dumps(data if data is not None else {}).encode()


def redirect(status, location):
    return status, {"Location": location}, b""


class AgentCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="orda-agent-sturdy-")
        self.config = os.path.join(self.dir, "config.json")
        self.servers = []

    def tearDown(self):
        for s in self.servers:
            s.stop()
        subprocess.run(["rm", "-rf", self.dir])

    def server(self, context=None):
        s = HostileServer(context)
        self.servers.append(s)
        return s

    def env(self, **extra):
        env = {k: v for k, v in os.environ.items() if not k.startswith("ORDAZ_") and k != "DISPLAY"}
        env.update(ORDAZ_CONFIG=self.config, PYTHONDONTWRITEBYTECODE="1", ORDAZ_TAKT="1")
        env.update(extra)
        return env

    def settings(self, server, token=TOKEN):
        with open(self.config, "w") as f:
            json.dump({"server": server, "token": token}, f)
        os.chmod(self.config, 0o600)

    def verbinden(self, address, token=TOKEN, **env):
        return subprocess.run([sys.executable, TRACKER, "verbinden", address, "--neuer-token", "--ohne-app"],
                              input=token + "\n", capture_output=True, text=True, timeout=60,
                              env=self.env(**env))

    def run_agent(self, seconds, **env):
        """`tracker.py run` for up to `seconds`; (exit status or None if still running, output)."""
        out = tempfile.TemporaryFile(dir=self.dir)
        proc = subprocess.Popen([sys.executable, TRACKER, "run"], env=self.env(**env), stdin=subprocess.DEVNULL,
                                stdout=out, stderr=subprocess.STDOUT)
        try:
            code = proc.wait(seconds)
        except subprocess.TimeoutExpired:
            code = None
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        with out:
            out.seek(0)
            return code, out.read().decode("utf-8", "replace")

    def wait_for(self, done, seconds=15):
        end = time.monotonic() + seconds
        while time.monotonic() < end and not done():
            time.sleep(0.05)
        return done()


def self_signed(folder):
    """A certificate for 127.0.0.1 that the agent trusts through SSL_CERT_FILE."""
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key, "-out", cert], check=True, capture_output=True, timeout=60)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    return cert, context


class TokenStaysWithItsOrigin(AgentCase):
    """A redirect to another origin is not followed: the token never reaches it."""

    def test_redirects_to_another_port_get_no_token(self):
        own, other = self.server(), self.server()
        base, elsewhere = "http://127.0.0.1:%d" % own.port, "http://127.0.0.1:%d" % other.port
        for path in ("/api/agent/pruefen", "/api/agent/bericht"):
            other.plan[path] = answer(200, {"ok": True})
        self.settings(base)
        for status in (301, 302, 303, 307, 308):
            with self.subTest(status=status):
                for path in ("/api/agent/pruefen", "/api/agent/bericht"):
                    own.plan[path] = redirect(status, elsewhere + path)
                done = self.verbinden(base)
                self.assertEqual(done.returncode, 1, done.stdout)
                self.assertIn("Nicht umgestellt: Quellhof leitet an eine andere Adresse weiter (%d)" % status,
                              done.stdout)
                code, out = self.run_agent(2.5)
                self.assertIsNone(code, out)  # a redirect is an error worth retrying, not an end
                self.assertIn("Quellhof antwortet %d und leitet weiter" % status, out)
                self.assertGreaterEqual(len(own.seen("/api/agent/bericht")), 2)
        self.assertEqual(other.seen(), [], "nothing reached the other origin")

    def test_redirect_within_the_origin_is_followed(self):
        own = self.server()
        base = "http://127.0.0.1:%d" % own.port
        own.plan["/api/agent/pruefen"] = redirect(302, "/neu/pruefen")
        own.plan["/neu/pruefen"] = answer(200, {"ok": True})
        done = self.verbinden(base)
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertEqual(own.seen("/neu/pruefen"), [("GET", "/neu/pruefen", "Bearer " + TOKEN)])

    def test_https_redirect_to_plain_http_gets_no_token(self):
        cert, context = self_signed(self.dir)
        secure, plain = self.server(context), self.server()
        base = "https://127.0.0.1:%d" % secure.port
        for path in ("/api/agent/pruefen", "/api/agent/bericht"):
            plain.plan[path] = answer(200, {"ok": True})
            secure.plan[path] = redirect(302, "http://127.0.0.1:%d%s" % (plain.port, path))
        self.settings(base)
        done = self.verbinden(base, SSL_CERT_FILE=cert)
        self.assertEqual(done.returncode, 1, done.stdout)
        self.assertIn("leitet an eine andere Adresse weiter", done.stdout)
        code, out = self.run_agent(2.5, SSL_CERT_FILE=cert)
        self.assertIn("leitet weiter", out)
        self.assertEqual(len(secure.seen("/api/agent/pruefen")), 1, "the TLS server was reached")
        self.assertEqual(plain.seen(), [])


class EveryRequestEnds(AgentCase):
    def test_connect_to_a_trickling_server_ends_at_its_deadline(self):
        own = self.server()
        own.plan["/api/agent/pruefen"] = "trickle"
        started = time.monotonic()
        done = self.verbinden("http://127.0.0.1:%d" % own.port, ORDAZ_FRIST="2")
        took = time.monotonic() - started
        self.assertEqual(done.returncode, 1)
        self.assertIn("Nicht umgestellt: Quellhof hat nicht innerhalb von 2 s geantwortet.", done.stdout)
        self.assertLess(took, 6)
        self.assertFalse(os.path.exists(self.config))

    def test_sigterm_while_connecting_says_so(self):
        # The app ends a connect that outlasts its own deadline with SIGTERM.
        own = self.server()
        own.plan["/api/agent/pruefen"] = "trickle"
        proc = subprocess.Popen([sys.executable, TRACKER, "verbinden", "http://127.0.0.1:%d" % own.port,
                                 "--neuer-token", "--ohne-app"], env=self.env(ORDAZ_FRIST="60"),
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                text=True)
        proc.stdin.write(TOKEN + "\n")
        proc.stdin.close()
        self.assertTrue(self.wait_for(lambda: own.seen("/api/agent/pruefen")))
        started = time.monotonic()
        proc.send_signal(signal.SIGTERM)
        proc.wait(10)
        out = proc.stdout.read()
        proc.stdout.close()
        self.assertLess(time.monotonic() - started, 2)
        self.assertEqual(proc.returncode, 1)
        self.assertIn("Nicht umgestellt: Abgebrochen, bevor Quellhof geantwortet hat.", out)

    def test_run_ends_within_two_seconds_of_sigterm_whatever_the_server_does(self):
        own = self.server()
        base = "http://127.0.0.1:%d" % own.port
        self.settings(base)
        # (name, what the server does, whether the agent is in the middle of a request)
        cases = [("trickling reply", "trickle"), ("silent between reports", answer(200, {}))]
        for name, plan in cases:
            with self.subTest(name):
                own.plan["/api/agent/bericht"] = plan
                seen = len(own.seen("/api/agent/bericht"))
                out = tempfile.TemporaryFile(dir=self.dir)
                proc = subprocess.Popen([sys.executable, TRACKER, "run"], env=self.env(ORDAZ_TAKT="600"),
                                        stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
                try:
                    self.assertTrue(self.wait_for(lambda: len(own.seen("/api/agent/bericht")) > seen))
                    time.sleep(0.5)
                    started = time.monotonic()
                    proc.send_signal(signal.SIGTERM)
                    self.assertEqual(proc.wait(5), 0)
                    self.assertLess(time.monotonic() - started, 2)
                finally:
                    if proc.poll() is None:
                        proc.kill()
                        proc.wait()
                with out:
                    out.seek(0)
                    self.assertIn("Beendet.", out.read().decode())

    def test_a_trickling_report_is_given_up_and_the_next_one_follows(self):
        own = self.server()
        self.settings("http://127.0.0.1:%d" % own.port)
        own.plan["/api/agent/bericht"] = "trickle"
        code, out = self.run_agent(4.5, ORDAZ_FRIST="1")
        self.assertIsNone(code, out)
        self.assertIn("Quellhof hat nicht innerhalb von 1 s geantwortet", out)
        self.assertGreaterEqual(len(own.seen("/api/agent/bericht")), 2)


class RefusedAccess(AgentCase):
    def test_refused_token_ends_the_agent_with_status_3(self):
        own = self.server()
        self.settings("http://127.0.0.1:%d" % own.port)
        for status in (401, 403):
            with self.subTest(status=status):
                own.plan["/api/agent/bericht"] = answer(status, {"error": "Zugang\r\nweg"})
                code, out = self.run_agent(10)
                self.assertEqual(code, 3, out)
                self.assertIn("Quellhof antwortet %d (Zugang abgelehnt; bitte in der App neu verbinden)." % status,
                              out)
                self.assertTrue(os.path.exists(self.config), "the settings stay for reconnecting")

    def test_other_errors_keep_it_running(self):
        own = self.server()
        self.settings("http://127.0.0.1:%d" % own.port)
        own.plan["/api/agent/bericht"] = answer(500)
        code, out = self.run_agent(2.5)
        self.assertIsNone(code, out)
        self.assertIn("Quellhof antwortet 500", out)


class BadSettings(AgentCase):
    def test_unusable_settings_end_with_a_clear_line(self):
        base = "http://127.0.0.1:9"

        def fifo(path):
            os.mkfifo(path, 0o600)

        def folder(path):
            os.mkdir(path)

        def device(path):
            os.symlink("/dev/zero", path)

        def writes(text):
            def make(path):
                with open(path, "w") as f:
                    f.write(text)
            return make

        settings = lambda **d: writes(json.dumps({"server": base, "token": TOKEN, **d}))
        cases = [
            ("FIFO", fifo, "keine gewöhnliche Datei"),
            ("folder", folder, "keine gewöhnliche Datei"),
            ("device", device, "keine gewöhnliche Datei"),
            ("missing", lambda path: None, "keine Einstellungsdatei"),
            ("nested 10^5 deep", writes("[" * 100000 + "]" * 100000), "zu groß"),
            ("nested 5000 deep", writes("[" * 5000 + "]" * 5000), "zu tief verschachtelt"),
            ("oversized", settings(pad="x" * 40000), "zu groß"),
            ("not JSON", writes("{server"), "kein JSON"),
            ("not an object", writes("[]"), "kein JSON-Objekt"),
            ("token with CR/LF", settings(token="agt_a\r\nX-Injected: 1"), "Zugang in der Einstellungsdatei"),
            ("token with NUL", settings(token="agt_\0"), "Zugang in der Einstellungsdatei"),
            ("empty token", settings(token=""), "Zugang in der Einstellungsdatei"),
            ("plain http elsewhere", settings(server="http://quellhof.example"), "Adresse"),
        ]
        for name, make, reason in cases:
            with self.subTest(name):
                if os.path.lexists(self.config):
                    subprocess.run(["rm", "-rf", self.config])
                make(self.config)
                started = time.monotonic()
                code, out = self.run_agent(10)
                self.assertLess(time.monotonic() - started, 5)
                self.assertEqual(code, 2, out)
                lines = out.splitlines()
                self.assertEqual(len(lines), 1, out)
                self.assertIn("Nicht verbunden: ", lines[0])
                self.assertIn(reason, lines[0])
                self.assertNotIn("X-Injected", out)
                self.assertNotIn("Traceback", out)


class ServerTextsStayOnOneLine(AgentCase):
    def test_error_text_from_the_server_is_cleaned_and_cut(self):
        own = self.server()
        evil = "Gesperrt\r\n2026-01-01 00:00:00 Verbunden mit evil\x1b[2J\u202e" + "x" * 60000
        own.plan["/api/agent/pruefen"] = answer(403, {"error": evil})
        done = self.verbinden("http://127.0.0.1:%d" % own.port)
        self.assertEqual(done.returncode, 1)
        lines = done.stdout.splitlines()
        self.assertEqual(len(lines), 1, done.stdout[:300])
        self.assertTrue(lines[0].startswith("Nicht umgestellt: Gesperrt  2026-01-01"), lines[0][:100])
        self.assertLessEqual(len(lines[0]), 600)
        for bad in ("\x1b", "\u202e", "\r"):
            self.assertNotIn(bad, lines[0])


def load_tracker():
    import importlib.util
    spec = importlib.util.spec_from_file_location("orda_tracker", TRACKER)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def random_value(rng, depth=0):
    """A random JSON value biased towards what a settings file or a reply holds."""
    kinds = ["str", "int", "float", "bool", "null"] + (["list", "dict"] * 2 if depth < 6 else [])
    kind = rng.choice(kinds)
    if kind == "str":
        alphabet = ["a", "Z", "_", "0", " ", "\r", "\n", "\0", "\x1b", "\u202e", "ä", "\U0001f600", "/", ":"]
        return "".join(rng.choice(alphabet) for _ in range(rng.randrange(0, 12)))
    if kind == "int":
        return rng.choice([0, -1, 1, 2 ** 63, -(2 ** 70), rng.randrange(-1000, 1000)])
    if kind == "float":
        return rng.choice([0.5, -1e308, 1e308, float("nan"), float("inf")])
    if kind == "bool":
        return rng.random() < 0.5
    if kind == "null":
        return None
    if kind == "list":
        return [random_value(rng, depth + 1) for _ in range(rng.randrange(0, 4))]
    keys = ["server", "token", "ok", "error", "frage", "", "x"]
    return {rng.choice(keys): random_value(rng, depth + 1) for _ in range(rng.randrange(0, 4))}


def random_document(rng, good_server):
    """Bytes of a settings file or reply: mostly near-valid JSON, then mangled or deep."""
    choice = rng.random()
    if choice < 0.3:
        doc = {"server": rng.choice([good_server, good_server + "/", "https://h", random_value(rng)]),
               "token": rng.choice([TOKEN, TOKEN + "\n", "", random_value(rng)])}
        if rng.random() < 0.3:
            doc["ok"] = random_value(rng)
        raw = json.dumps(doc)
    elif choice < 0.6:
        raw = json.dumps(random_value(rng))
    elif choice < 0.7:
        depth = rng.choice([10, 900, 1100, 5000, 20000])
        open_, close = rng.choice([("[", "]"), ('{"a":', "}")])
        raw = open_ * depth + "1" + close * depth
    else:
        raw = json.dumps(random_value(rng))
    data = bytearray(raw.encode("utf-8"))
    for _ in range(rng.choice([0, 0, 1, 3])):  # a few bytes cut, changed or inserted
        if not data:
            break
        at = rng.randrange(len(data))
        op = rng.randrange(3)
        if op == 0:
            del data[at:]
        elif op == 1:
            data[at] = rng.randrange(256)
        else:
            data.insert(at, rng.randrange(256))
    return bytes(data)


class RandomInput(unittest.TestCase):
    """Random settings files and replies: decoded into a checked value or refused, never a crash."""

    def setUp(self):
        self.seed = int(os.environ.get("ORDAZ_SEED") or random.randrange(1 << 30))
        self.rng = random.Random(self.seed)
        self.tracker = load_tracker()
        self.dir = tempfile.mkdtemp(prefix="orda-agent-random-")

    def tearDown(self):
        subprocess.run(["rm", "-rf", self.dir])

    def test_settings_decoding(self):
        t = self.tracker
        good = "http://127.0.0.1:8765"
        path = os.path.join(self.dir, "config.json")
        accepted = 0
        for i in range(1500):
            raw = random_document(self.rng, good)
            with open(path, "wb") as f:
                f.write(raw)
            try:
                server, token = t.einstellungen_lesen(path)
            except t.Unbrauchbar as e:
                self.assertTrue(str(e), "seed %d case %d" % (self.seed, i))
                self.assertEqual(t.sauber(str(e)), str(e), "refusals name no outside text")
                continue
            except Exception as e:  # noqa: BLE001 - any other exception is the fault looked for
                self.fail("seed %d case %d: %r for %r" % (self.seed, i, e, raw[:200]))
            accepted += 1
            self.assertEqual(t.ziel(server), server)
            self.assertTrue(t.token_passt(token))
            self.assertFalse(any(c in token for c in "\r\n\0 "))
        self.assertGreater(accepted, 0, "seed %d: some files are good" % self.seed)

    def test_reply_decoding_and_log_text(self):
        t = self.tracker
        for i in range(2000):
            raw = random_document(self.rng, "https://h")
            try:
                antwort = t.antwort_lesen(self.rng.choice([200, 401, 500]), raw[: t.MAX_REPLY])
            except Exception as e:  # noqa: BLE001
                self.fail("seed %d case %d: %r for %r" % (self.seed, i, e, raw[:200]))
            self.assertIsInstance(antwort.data, dict)
            text = raw.decode("utf-8", "replace")
            line = t.sauber(text)
            self.assertLessEqual(len(line), t.MAX_ZEILE)
            self.assertFalse(t._STEUERZEICHEN.search(line), "seed %d case %d" % (self.seed, i))
            self.assertEqual(len(line.splitlines()), 1 if line else 0)


class RandomReplies(AgentCase):
    """The real connect command against random replies: one clear line, never a traceback."""

    def test_connect_against_random_replies(self):
        seed = int(os.environ.get("ORDAZ_SEED") or random.randrange(1 << 30))
        rng = random.Random(seed)
        own = self.server()
        base = "http://127.0.0.1:%d" % own.port
        for i in range(25):
            status = rng.choice([200, 200, 200, 201, 204, 400, 401, 403, 500])
            body = random_document(rng, base)
            own.plan["/api/agent/pruefen"] = (status, {}, body)
            done = self.verbinden(base)
            context = "seed %d case %d: %d %r -> %r" % (seed, i, status, body[:100], done.stdout[:200])
            self.assertNotIn("Traceback", done.stdout + done.stderr, context)
            try:
                ok = status == 200 and json.loads(body.decode("utf-8")).get("ok") is True
            except (ValueError, AttributeError, RecursionError):
                ok = False
            if ok:
                self.assertEqual(done.returncode, 0, context)
                os.unlink(self.config)
            else:
                self.assertEqual(done.returncode, 1, context)
                self.assertEqual(len(done.stdout.splitlines()), 1, context)
                self.assertTrue(done.stdout.startswith("Nicht umgestellt: "), context)
                self.assertFalse(os.path.exists(self.config), context)


if __name__ == "__main__":
    unittest.main()
