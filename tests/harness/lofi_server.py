"""The lo-fi host of the test build: an HTTPS server on 127.0.0.1:18433 for the playlist, the
fallback song and the songs of the sets.

The test build fetches https://127.0.0.1:18433/lofi/playlist.json and falls back to
https://127.0.0.1:18433/fallback.mp3 (see the Makefile). The certificate is made for the run
(`LofiMedia`); the app trusts it when `MURMEL_TEST_TLS_CERT` names it, which only automation
builds read (`LofiServer.app_env`).

Songs are MP3 files of one sine tone each, with a pitch of their own (`SONGS`), so a test can
tell from the sink which one plays. `/songs/missing.mp3` answers 404 and `/songs/stall.mp3`
sends its headers and the first part of its body, then nothing more while the server runs.
The playlist is scripted: `serve_playlist(503, 500, MANIFEST)` answers the first request with
503, the second with 500 and every later one with the manifest; an answer may also be raw
bytes (a bad body), and chosen answers can be held back until the test releases them. Every
request is kept with its arrival time (`time.monotonic()`, and when a playlist answer went
out), so a test waits for a request count instead of sleeping and then reads the gaps. With
`cors = False` the server answers as a host that sends no `Access-Control-Allow-Origin`."""

import json
import re
import shutil
import ssl
import subprocess
import threading
import time
from dataclasses import dataclass
from http.server import BaseHTTPRequestHandler
from pathlib import Path
from urllib.parse import urlsplit

from .background_server import BackgroundServer, LoopbackHttpServer
from .wait import WaitTimeout, wait_until

HOST = "127.0.0.1"
PORT = 18433
URL = f"https://{HOST}:{PORT}"
PLAYLIST_PATH = "/lofi/playlist.json"
FALLBACK_PATH = "/fallback.mp3"
CERT_ENV = "MURMEL_TEST_TLS_CERT"

# Song name -> (tone in Hz, seconds). Long enough that no song ends by itself while a test looks
# at it; "short" is there for the end of a song. Pitches lie far apart for the zero-crossing
# estimate of the tests.
SONGS = {
    "fallback": (262, 20),
    "one": (330, 20),
    "two": (440, 20),
    "three": (550, 20),
    "four": (660, 20),
    "five": (770, 20),
    "short": (880, 2),
    "stall": (990, 20),
}
MISSING = "missing"  # a song the server does not have: 404
STALL = "stall"  # sent up to STALL_FRACTION of its bytes, then the connection hangs
STALL_FRACTION = 0.5


def song_url(name):
    return f"{URL}/songs/{name}.mp3"


def lofi_set(set_id, title, *songs, artist="Murmel Tests", duration=None):
    """One playlist entry whose sources are the named songs of this server."""
    entry = {"id": set_id, "title": title, "artist": artist,
             "sources": [song_url(name) for name in songs]}
    if duration is not None:
        entry["duration"] = duration
    return entry


class LofiMedia:
    """The certificate and the songs of one run, made once (openssl and ffmpeg)."""

    def __init__(self, folder):
        self.folder = Path(folder)
        self.certificate = self.folder / "cert.pem"
        self.key = self.folder / "key.pem"
        self.songs = {}

    def make(self):
        for tool in ("openssl", "ffmpeg"):
            if shutil.which(tool) is None:
                raise RuntimeError(f"{tool} is missing (make deps installs it)")
        self.folder.mkdir(parents=True, exist_ok=True)
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
             "-subj", f"/CN={HOST}", "-addext", f"subjectAltName=IP:{HOST}",
             "-keyout", str(self.key), "-out", str(self.certificate)],
            check=True, capture_output=True, timeout=60)
        for name, (frequency, seconds) in SONGS.items():
            path = self.folder / f"{name}.mp3"
            # With an ID3 tag the web view's player reads the file's end before anything
            # else; the stalling song has no end, so it goes without, and its first part
            # gets as far as the player (which still never starts a song whose download
            # has stopped).
            untagged = ["-id3v2_version", "0"] if name == STALL else []
            subprocess.run(
                ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                 "-f", "lavfi", "-i", f"sine=frequency={frequency}:sample_rate=44100:"
                                      f"duration={seconds}",
                 "-ac", "2", "-c:a", "libmp3lame", "-b:a", "96k", *untagged, str(path)],
                check=True, capture_output=True, timeout=120)
            self.songs[name] = path.read_bytes()
        return self


@dataclass
class Request:
    path: str
    at: float  # time.monotonic() when it arrived
    status: int  # 0: held open without an end (the stalling song)
    range: str = ""
    host: str = ""  # the Host header: which name of the server was asked
    answered: float = None  # time.monotonic() when the answer went out (None: not yet)


class _TlsServer(LoopbackHttpServer):
    """TLS per connection in the connection's own thread, so a slow or refusing client holds
    up nothing else."""

    def __init__(self, address, handler, context, on_refused):
        super().__init__(address, handler)
        self.context = context
        self.on_refused = on_refused

    def finish_request(self, request, client_address):
        try:
            connection = self.context.wrap_socket(request, server_side=True)
        except OSError:  # the client did not accept the certificate, or went away
            self.on_refused()
            return
        try:
            super().finish_request(connection, client_address)
        finally:
            connection.close()


class LofiServer:
    """Use as a context manager over a made `LofiMedia`."""

    def __init__(self, media):
        self.media = media
        self.requests = []
        self._lock = threading.Lock()
        self._playlist_answers = [json.dumps(
            [lofi_set("default", "Default Set", "one", "two", "three")]).encode()]
        self._playlist_served = 0
        self._held = {}  # playlist request number (from 1) -> set when it may be answered
        self.refused_handshakes = 0
        self.cors = True
        self._closing = threading.Event()
        self._served = None

    @property
    def app_env(self):
        """What the app's environment needs to trust this server."""
        return {CERT_ENV: str(self.media.certificate)}

    def serve_playlist(self, *answers):
        """The answers to the coming playlist requests in order; the last one repeats.

        An int is an error status, bytes are sent as they are, anything else as JSON."""
        if not answers:
            raise ValueError("serve_playlist needs at least one answer")
        encoded = [a if isinstance(a, (int, bytes)) else json.dumps(a).encode() for a in answers]
        with self._lock:
            self._playlist_answers = encoded
            self._playlist_served = 0

    def hold_playlist(self, *numbers):
        """The playlist requests with these numbers (counting from 1) arrive and are recorded
        but get their answer only after `release_playlist(number)`."""
        with self._lock:
            self._held = {number: threading.Event() for number in numbers}

    def release_playlist(self, number):
        with self._lock:
            self._held[number].set()

    def _next_playlist_answer(self):
        """(the answer, the event it waits for or None) for the next playlist request."""
        with self._lock:
            answer = self._playlist_answers[min(self._playlist_served,
                                                len(self._playlist_answers) - 1)]
            self._playlist_served += 1
            return answer, self._held.get(self._playlist_served)

    # Reading what was asked for.
    def requested(self, path):
        with self._lock:
            return [r for r in self.requests if r.path == path]

    def wait_for_requests(self, path, count, timeout=60):
        """The requests for `path` once at least `count` of them arrived."""
        try:
            return wait_until(lambda: (found := self.requested(path)) and len(found) >= count
                              and found, timeout=timeout, what=f"{count} request(s) for {path}")
        except WaitTimeout as error:
            raise WaitTimeout(f"{error}; seen: {self.summary()}") from None

    def summary(self):
        with self._lock:
            start = self.requests[0].at if self.requests else 0
            return "; ".join(f"+{r.at - start:.2f}s {r.path} {r.range} -> {r.status}"
                             for r in self.requests) or "none"

    def _refused(self):
        with self._lock:
            self.refused_handshakes += 1

    def _record(self, request):
        with self._lock:
            self.requests.append(request)

    def __enter__(self):
        owner = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *_args):
                pass

            def _head(self, status, content_type, length, extra=()):
                self.send_response(status)
                # The page's origin is the app's own scheme; media loads need no CORS.
                origin = self.headers.get("Origin")
                if origin and owner.cors:
                    self.send_header("Access-Control-Allow-Origin", origin)
                    self.send_header("Vary", "Origin")
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(length))
                self.send_header("Cache-Control", "no-store")
                for name, value in extra:
                    self.send_header(name, value)
                self.end_headers()

            def _send(self, status, body, content_type="application/json"):
                self._head(status, content_type, len(body))
                self.wfile.write(body)

            def do_GET(self):  # noqa: N802 - the name http.server calls
                path = urlsplit(self.path).path
                arrived = time.monotonic()
                byte_range = self.headers.get("Range", "")
                if path == PLAYLIST_PATH:
                    answer, release = owner._next_playlist_answer()
                    status = answer if isinstance(answer, int) else 200
                    request = Request(path, arrived, status, host=self._host())
                    owner._record(request)
                    while release and not release.wait(0.1):
                        if owner._closing.is_set():
                            return
                    try:
                        self._send(status, b'{"error": "scripted failure"}' if status != 200
                                   else answer)
                        request.answered = time.monotonic()
                    except OSError:  # the app gave up waiting (its fetch timed out)
                        self.close_connection = True
                    return
                song = self._song_name(path)
                data = owner.media.songs.get(song) if song else None
                if data is None:
                    owner._record(Request(path, arrived, 404, byte_range, self._host()))
                    self._send(404, b"not found", "text/plain")
                    return
                if song == STALL:
                    owner._record(Request(path, arrived, 0, byte_range, self._host()))
                    self._stall(data)
                    return
                self._send_song(path, arrived, data, byte_range)

            def _host(self):
                return self.headers.get("Host", "")

            @staticmethod
            def _song_name(path):
                if path == FALLBACK_PATH:
                    return "fallback"
                match = re.fullmatch(r"/songs/([a-z]+)\.mp3", path)
                return match.group(1) if match else None

            def _send_song(self, path, arrived, data, byte_range):
                # The media element reads with ranges (to probe, to seek); one range suffices.
                match = re.fullmatch(r"bytes=(\d*)-(\d*)", byte_range.strip())
                if not match or (not match.group(1) and not match.group(2)):
                    owner._record(Request(path, arrived, 200, byte_range, self._host()))
                    self._head(200, "audio/mpeg", len(data), [("Accept-Ranges", "bytes")])
                    self.wfile.write(data)
                    return
                first, last = match.groups()
                if first:
                    begin, end = int(first), min(int(last) if last else len(data) - 1,
                                                 len(data) - 1)
                else:  # the last N bytes
                    begin, end = max(0, len(data) - int(last)), len(data) - 1
                if begin >= len(data) or begin > end:
                    owner._record(Request(path, arrived, 416, byte_range, self._host()))
                    self._head(416, "audio/mpeg", 0, [("Content-Range", f"bytes */{len(data)}")])
                    return
                owner._record(Request(path, arrived, 206, byte_range, self._host()))
                self._head(206, "audio/mpeg", end - begin + 1,
                           [("Accept-Ranges", "bytes"),
                            ("Content-Range", f"bytes {begin}-{end}/{len(data)}")])
                self.wfile.write(data[begin:end + 1])

            def _stall(self, data):
                # Promises the whole file, sends its first part, then holds the connection
                # open without sending more.
                self._head(200, "audio/mpeg", len(data), [("Accept-Ranges", "bytes")])
                try:
                    self.wfile.write(data[:int(len(data) * STALL_FRACTION)])
                except OSError:  # the player let go of the song
                    return
                owner._closing.wait()
                self.close_connection = True

        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.media.certificate, self.media.key)
        self._served = BackgroundServer(_TlsServer((HOST, PORT), Handler, context, self._refused))
        return self

    def __exit__(self, *_exc):
        self._closing.set()
        self._served.stop()
