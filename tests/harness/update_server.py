"""The update endpoint of the test build: a loopback HTTP server for the manifest and the
release packages, with a gate to hold the manifest back and a throttle for the packages.

The test build reads its manifest from http://127.0.0.1:18431/api/update (see the Makefile)."""

import hashlib
import shutil
import subprocess
import tempfile
import threading
import time
from dataclasses import dataclass
from http.server import BaseHTTPRequestHandler
from pathlib import Path

from .background_server import BackgroundServer, LoopbackHttpServer

HOST = "127.0.0.1"
PORT = 18431
MANIFEST_PATH = "/api/update"
RELEASES_PATH = "/releases/"
BASE_URL = f"http://{HOST}:{PORT}{RELEASES_PATH.rstrip('/')}"
REPO = Path(__file__).resolve().parents[2]
MAKE_RELEASE = REPO / "tools" / "release" / "make-release.sh"


@dataclass
class Release:
    version: str
    package: Path  # the .tar.gz
    manifest: bytes  # update.json as make-release.sh wrote it
    executable: bytes  # the murmel inside the package

    @property
    def executable_sha256(self):
        return hashlib.sha256(self.executable).hexdigest()


def stamp_version(executable, old, new):
    """The executable's bytes with its version text replaced (same length, NUL-delimited, as
    the compiler lays out the string constant)."""
    if len(old) != len(new):
        raise ValueError(f"{new!r} must be as long as {old!r} to stamp it in place")
    needle = b"\0" + old.encode() + b"\0"
    if needle not in executable:
        raise ValueError(f"the executable holds no version text {old!r}")
    return executable.replace(needle, b"\0" + new.encode() + b"\0")


def make_release(binary, running_version, version, secret_key, public_key, out_dir):
    """A release of version made with tools/release/make-release.sh from a copy of binary
    stamped with that version, signed with secret_key."""
    out_dir = Path(out_dir)
    executable = stamp_version(Path(binary).read_bytes(), running_version, version)
    with tempfile.TemporaryDirectory() as build:
        # A build folder without a CMake cache: the version comes from --version.
        (Path(build) / "murmel").write_bytes(executable)
        (Path(build) / "murmel").chmod(0o755)
        subprocess.run(
            [str(MAKE_RELEASE), "--build-dir", build, "--secret-key", str(secret_key),
             "--public-key", str(public_key), "--base-url", BASE_URL, "--out", str(out_dir),
             "--version", version, "--notes", "End-to-end test release"],
            check=True, capture_output=True, text=True, stdin=subprocess.DEVNULL,
        )
    package = out_dir / f"murmel-{version}-linux-x86_64.tar.gz"
    return Release(version, package, (out_dir / "update.json").read_bytes(), executable)


def tampered_copy(package, out_dir):
    """The package with one byte changed in its middle: same length, signature no longer holds."""
    data = bytearray(Path(package).read_bytes())
    data[len(data) // 2] ^= 0xFF
    target = Path(out_dir) / Path(package).name
    target.write_bytes(bytes(data))
    return target


def manifest_for(version, package_name="murmel-none-linux-x86_64.tar.gz"):
    """A manifest offering version with a package nobody downloads (no newer version cases)."""
    return (
        '{"version": "%s", "platforms": {"linux-x86_64": '
        '{"url": "%s/%s", "signature": "unused"}}}' % (version, BASE_URL, package_name)
    ).encode()


class UpdateServer:
    """Serves one manifest and the package files of one folder. Use as a context manager.

    hold_manifest(): manifest requests wait until release_manifest() (for a page that must be
    listening before the startup check answers). throttle(chunk, pause): packages go out in
    chunks of that many bytes with that pause between them, so the app's progress shows."""

    def __init__(self, manifest, packages_dir=None):
        self.manifest = manifest
        self.packages_dir = Path(packages_dir) if packages_dir else None
        self.requests = []
        self._manifest_gate = threading.Event()
        self._manifest_gate.set()
        self._chunk = 1 << 20
        self._pause = 0.0
        self._served = None

    def hold_manifest(self):
        self._manifest_gate.clear()

    def release_manifest(self):
        self._manifest_gate.set()

    def throttle(self, chunk, pause):
        self._chunk, self._pause = max(1, int(chunk)), pause

    def paths(self):
        return [path for _method, path in self.requests]

    def __enter__(self):
        owner = self

        class Handler(BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *_args):
                pass

            def do_GET(self):  # noqa: N802 - the name http.server calls
                owner.requests.append(("GET", self.path))
                if self.path == MANIFEST_PATH:
                    owner._manifest_gate.wait(timeout=60)
                    self._send(200, owner.manifest, "application/json")
                elif self.path.startswith(RELEASES_PATH) and owner.packages_dir:
                    name = self.path[len(RELEASES_PATH):]
                    file = owner.packages_dir / name
                    if "/" in name or not file.is_file():
                        self._send(404, b"not found", "text/plain")
                    else:
                        self._send(200, file.read_bytes(), "application/gzip", throttled=True)
                else:
                    self._send(404, b"not found", "text/plain")

            def _send(self, status, body, content_type, throttled=False):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                step = owner._chunk if throttled else len(body) or 1
                try:
                    for start in range(0, len(body), step):
                        self.wfile.write(body[start:start + step])
                        self.wfile.flush()
                        if throttled and owner._pause and start + step < len(body):
                            time.sleep(owner._pause)
                except (BrokenPipeError, ConnectionResetError):
                    pass  # the app gave up on this download

        self._served = BackgroundServer(LoopbackHttpServer((HOST, PORT), Handler))
        return self

    def __exit__(self, *_exc):
        self._manifest_gate.set()
        self._served.stop()


RELEASE_FILES = ".release-files"


def copy_tree(source_binary, tree, as_release=True):
    """Installs source_binary as tree/murmel, in a folder of its own. as_release: with the file
    list a release package leaves, so that an update may replace the folder."""
    tree = Path(tree)
    tree.mkdir(parents=True)
    shutil.copy2(source_binary, tree / "murmel")
    if as_release:
        (tree / RELEASE_FILES).write_text("deskview release files 1\nmurmel\n")
    return tree / "murmel"
