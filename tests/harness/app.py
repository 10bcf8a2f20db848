"""One run of the application binary with private XDG folders and captured output."""

import os
import re
import signal
import subprocess
import time
from pathlib import Path

from .tray import Tray, item_of_pid
from .wait import wait_until
from .webdriver import free_port

DEFAULT_IDENTIFIER = "app.murmel.desktop"
PRODUCT_NAME = "Murmel"


def binary_path():
    path = os.environ.get("MURMEL_BINARY")
    if not path:
        raise RuntimeError("MURMEL_BINARY is not set (tests/run_e2e.sh sets it)")
    return Path(path).resolve()


def build_setting(name, default=None, binary=None):
    """A cache variable of the build that made the binary (CMakeCache.txt beside it)."""
    cache = (binary or binary_path()).parent / "CMakeCache.txt"
    if cache.exists():
        pattern = re.compile(rf"^{re.escape(name)}:[A-Z]+=(.*)$")
        for line in cache.read_text(errors="replace").splitlines():
            match = pattern.match(line)
            if match:
                return match.group(1)
    return default


class App:
    """The app process. Folders live under root; output goes to files there."""

    def __init__(self, session, root, lang="en_US.UTF-8", env=None, automation=False,
                 arguments=()):
        self.session = session
        self.arguments = list(arguments)  # the command line after the binary
        self.root = Path(root)
        self.lang = lang
        self.binary = binary_path()
        self.identifier = build_setting("MURMEL_IDENTIFIER", DEFAULT_IDENTIFIER, self.binary)
        self.extra_env = dict(env or {})
        # The remote inspector address WebKitWebDriver attaches to (see webdriver.py).
        self.inspector_address = f"127.0.0.1:{free_port()}" if automation else None
        self.process = None
        self.started_at = None  # time.monotonic() when the process was spawned
        self._tray = None

    # Folders and files of this run.
    @property
    def data_home(self):
        return self.root / "data"

    @property
    def state_home(self):
        return self.root / "state"

    @property
    def config_home(self):
        return self.root / "config"

    @property
    def cache_home(self):
        return self.root / "cache"

    @property
    def runtime_dir(self):
        return self.root / "runtime"

    @property
    def data_dir(self):
        return self.data_home / self.identifier

    @property
    def log_file(self):
        return self.state_home / self.identifier / "logs" / f"{PRODUCT_NAME}.log"

    @property
    def autostart_file(self):
        return self.config_home / "autostart" / f"{self.identifier}.desktop"

    @property
    def stdout_file(self):
        return self.root / "stdout.txt"

    @property
    def stderr_file(self):
        return self.root / "stderr.txt"

    def environment(self):
        env = {
            **os.environ,
            **self.session.env(),
            "HOME": str(self.root / "home"),
            "XDG_DATA_HOME": str(self.data_home),
            "XDG_STATE_HOME": str(self.state_home),
            "XDG_CONFIG_HOME": str(self.config_home),
            "XDG_CACHE_HOME": str(self.cache_home),
            "XDG_RUNTIME_DIR": str(self.runtime_dir),
            "LANG": self.lang,
            "LC_ALL": self.lang,
            "GDK_BACKEND": "x11",
            "NO_AT_BRIDGE": "1",
        }
        if self.inspector_address:
            env["WEBKIT_INSPECTOR_SERVER"] = self.inspector_address
        env.pop("LANGUAGE", None)  # would override LANG for gettext and WebKit
        env.update(self.extra_env)
        return env

    def start(self):
        self.session.ensure_locale(self.lang)
        for folder in (self.root / "home", self.data_home, self.state_home, self.config_home,
                       self.cache_home, self.runtime_dir):
            folder.mkdir(parents=True, exist_ok=True)
        self.runtime_dir.chmod(0o700)
        with open(self.stdout_file, "wb") as out, open(self.stderr_file, "wb") as err:
            self.started_at = time.monotonic()
            self.process = subprocess.Popen(
                [str(self.binary), *self.arguments],
                env=self.environment(),
                cwd=self.root,
                stdin=subprocess.DEVNULL,
                stdout=out,
                stderr=err,
                # A group of its own, so its helper processes go with it on kill; not a session
                # of its own, which the scheduler would weigh against the rest of the run.
                process_group=0,
            )
        return self

    @property
    def pid(self):
        return self.process.pid

    def running(self):
        return self.process is not None and self.process.poll() is None

    def stdout(self):
        return self.stdout_file.read_text(errors="replace") if self.stdout_file.exists() else ""

    def stderr(self):
        return self.stderr_file.read_text(errors="replace") if self.stderr_file.exists() else ""

    def output_tail(self, lines=30):
        def tail(text):
            return "\n".join(text.splitlines()[-lines:])

        return f"--- stdout ---\n{tail(self.stdout())}\n--- stderr ---\n{tail(self.stderr())}"

    def assert_running(self):
        if not self.running():
            raise AssertionError(
                f"the app exited with {self.process.returncode}\n{self.output_tail()}"
            )

    def tray(self, timeout=60):
        """The app's tray item once it has registered with the watcher."""
        if self._tray is None:

            def registered():
                self.assert_running()
                return item_of_pid(self.pid)

            bus_name, path = wait_until(registered, timeout=timeout, interval=0.1,
                                        what="the tray item to register")
            self._tray = Tray(bus_name, path)
        return self._tray

    def wait_exit(self, timeout=30):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(
                f"the app did not exit within {timeout}s\n{self.output_tail()}"
            ) from None

    def stop(self):
        """Ends the process (if still running) and its process group; returns the status."""
        if self.process is None:
            return None
        if self.process.poll() is None:
            self._signal_group(signal.SIGTERM)
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self._signal_group(signal.SIGKILL)
                self.process.wait()
        # WebKit helper processes may outlive the UI process for a moment.
        self._signal_group(signal.SIGKILL)
        return self.process.returncode

    def _signal_group(self, sig):
        try:
            os.killpg(self.process.pid, sig)
        except ProcessLookupError:
            pass
