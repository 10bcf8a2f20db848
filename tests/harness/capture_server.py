"""The analytics host of the test build: a loopback stand-in for the service's capture API that
decodes what the page's client really sends.

The test build sends to http://127.0.0.1:18432 (see the Makefile). Events arrive batched or
one by one, as JSON, gzip (the client's "gzip-js" or the browser's own compression), base64
(beacons) or a form field `data=` holding base64; `decode_events` takes any of them. The server
answers like the service does (200 `{"status": 1}` with CORS headers for the page's origin),
or, when told to, 500 or a dropped connection, so tests can see the app ride out a failing
host. Requests for anything but the capture endpoints (feature flags, remote configuration,
scripts) are kept apart in `unexpected`: the app's client is meant to make none."""

import base64
import binascii
import gzip
import json
import threading
from dataclasses import dataclass, field
from http.server import BaseHTTPRequestHandler
from urllib.parse import parse_qs, urlsplit

from .background_server import BackgroundServer, LoopbackHttpServer
from .wait import WaitTimeout, wait_until

HOST = "127.0.0.1"
PORT = 18432
URL = f"http://{HOST}:{PORT}"
# The service's event intake: the current path, the older ones and the batch endpoint.
CAPTURE_PATHS = {"/e", "/i/v0/e", "/batch", "/capture", "/track"}

# How the server answers capture requests.
ANSWER = "answer"  # 200 {"status": 1}
FAIL = "fail"  # 500
DROP = "drop"  # the connection closes without a response, as if the host were down


class UndecodableBody(ValueError):
    pass


def _json(text):
    try:
        return json.loads(text)
    except ValueError as error:
        raise UndecodableBody(f"not JSON: {text[:80]!r}") from error


def _decode_text(raw):
    """The JSON value inside one request body, whatever wrapping the client chose."""
    if raw[:2] == b"\x1f\x8b":
        raw = gzip.decompress(raw)
    text = raw.decode("utf-8").strip()
    if text.startswith("data="):
        values = parse_qs(text, keep_blank_values=True).get("data")
        if not values:
            raise UndecodableBody("a form without data")
        return _decode_text(values[0].encode())
    if text[:1] in ("[", "{"):
        return _json(text)
    try:
        unwrapped = base64.b64decode(text + "=" * (-len(text) % 4), validate=True)
    except binascii.Error as error:
        raise UndecodableBody(f"neither JSON, gzip, form nor base64: {text[:80]!r}") from error
    return _decode_text(unwrapped)


def decode_events(body, query=""):
    """The events of one capture request body, in the order the client put them.

    `compression` in the query names the wrapping, but the body is recognised by its bytes
    as well: a client that falls back to another form keeps the same query on retries."""
    params = parse_qs(query)
    raw = body
    if params.get("compression", [""])[0].startswith("gzip") and raw[:2] != b"\x1f\x8b":
        raise UndecodableBody("compression=gzip but the body is not gzip")
    value = _decode_text(raw)
    if isinstance(value, dict) and "batch" in value:
        value = value["batch"]
    events = value if isinstance(value, list) else [value]
    if not all(isinstance(event, dict) and "event" in event for event in events):
        raise UndecodableBody(f"not a list of events: {value!r:.200}")
    return events


@dataclass
class Request:
    method: str
    path: str
    query: str
    status: int
    events: list = field(default_factory=list)
    error: str = ""


class CaptureServer:
    """Use as a context manager. `events` holds the decoded events of every answered request,
    in arrival order; `requests` every request with the status it got."""

    def __init__(self, answer=ANSWER):
        self.answer = answer
        self.requests = []
        self._lock = threading.Lock()
        self._served = None

    def set_answer(self, answer):
        self.answer = answer

    @property
    def events(self):
        with self._lock:
            return [event for request in self.requests if request.status == 200
                    for event in request.events]

    @property
    def unexpected(self):
        """Requests for anything but event capture (and its CORS preflights)."""
        with self._lock:
            return [r for r in self.requests
                    if r.method != "OPTIONS" and r.path.rstrip("/") not in CAPTURE_PATHS]

    @property
    def undecodable(self):
        with self._lock:
            return [r for r in self.requests if r.error]

    def named(self, name):
        return [event for event in self.events if event["event"] == name]

    def wait_for_event(self, name, count=1, where=None, timeout=60):
        """Waits until at least `count` events named `name` (and matching `where`, a function
        of the event) have arrived and returns all of them."""
        def matching():
            found = [e for e in self.named(name) if where is None or where(e)]
            return found if len(found) >= count else None

        try:
            return wait_until(matching, timeout=timeout,
                              what=f"{count} analytics event(s) {name!r} at {URL}")
        except WaitTimeout as error:
            raise WaitTimeout(f"{error}; requests seen: {self.summary()}") from None

    def summary(self):
        """One line per request: method, path, status and the events it carried."""
        with self._lock:
            return "; ".join(
                f"{r.method} {r.path}?{r.query} -> {r.status} "
                f"{[e.get('event') for e in r.events]}{' ' + r.error if r.error else ''}"
                for r in self.requests) or "none"

    def wait_for_request(self, status, timeout=60):
        """Waits for a capture request that got `status` (0: dropped) and returns it."""
        def answered():
            with self._lock:
                return next((r for r in self.requests
                             if r.status == status and r.method == "POST"), None)

        return wait_until(answered, timeout=timeout,
                          what=f"a capture request answered with {status}")

    def _record(self, request):
        with self._lock:
            self.requests.append(request)

    def __enter__(self):
        owner = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *_args):
                pass

            def _cors(self):
                # The page's origin is the app's own scheme; the client sends no cookies, but
                # an echoed origin works with and without credentials.
                origin = self.headers.get("Origin")
                if origin:
                    self.send_header("Access-Control-Allow-Origin", origin)
                    self.send_header("Access-Control-Allow-Credentials", "true")
                    self.send_header("Vary", "Origin")

            def _send(self, status, body, content_type="application/json"):
                self.send_response(status)
                self._cors()
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def _body(self):
                length = int(self.headers.get("Content-Length") or 0)
                return self.rfile.read(length) if length else b""

            def do_OPTIONS(self):  # noqa: N802 - the name http.server calls
                parts = urlsplit(self.path)
                owner._record(Request("OPTIONS", parts.path, parts.query, 204))
                self.send_response(204)
                self._cors()
                self.send_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS")
                requested = self.headers.get("Access-Control-Request-Headers")
                if requested:
                    self.send_header("Access-Control-Allow-Headers", requested)
                self.send_header("Access-Control-Max-Age", "600")
                self.send_header("Content-Length", "0")
                self.end_headers()

            def do_GET(self):  # noqa: N802
                parts = urlsplit(self.path)
                owner._record(Request("GET", parts.path, parts.query, 404))
                self._send(404, b'{"detail": "not found"}')

            def do_POST(self):  # noqa: N802
                parts = urlsplit(self.path)
                body = self._body()
                if parts.path.rstrip("/") not in CAPTURE_PATHS:
                    owner._record(Request("POST", parts.path, parts.query, 404))
                    self._send(404, b'{"detail": "not found"}')
                    return
                if owner.answer == DROP:
                    owner._record(Request("POST", parts.path, parts.query, 0))
                    self.close_connection = True
                    return
                if owner.answer == FAIL:
                    owner._record(Request("POST", parts.path, parts.query, 500))
                    self._send(500, b'{"detail": "capture is failing"}')
                    return
                try:
                    events = decode_events(body, parts.query)
                except (UndecodableBody, UnicodeDecodeError, OSError, EOFError) as error:
                    owner._record(Request("POST", parts.path, parts.query, 400, error=str(error)))
                    self._send(400, b'{"detail": "undecodable body"}')
                    return
                owner._record(Request("POST", parts.path, parts.query, 200, events))
                self._send(200, b'{"status": 1}')

        self._served = BackgroundServer(LoopbackHttpServer((HOST, PORT), Handler))
        return self

    def __exit__(self, *_exc):
        self._served.stop()
