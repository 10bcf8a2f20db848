"""Services shared by every app of one test run: a PulseAudio daemon whose default sink is a
null sink, the stand-in StatusNotifierWatcher and, when asked for, a compositing window
manager. The X server and the session bus come from the caller (run_e2e.sh wraps pytest in
xvfb-run and dbus-run-session)."""

import contextlib
import os
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

from .wait import wait_until
from .wm import WindowManager

NULL_SINK = "murmel_null"
REQUIRED_ENV = ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")


class SessionError(RuntimeError):
    pass


class Session:
    """Owns the shared services; start() before use, close() at the end (or use `with`)."""

    def __init__(self, root=None, window_manager=False):
        missing = [name for name in REQUIRED_ENV if not os.environ.get(name)]
        if missing:
            raise SessionError(
                f"{', '.join(missing)} not set: run under xvfb-run and dbus-run-session "
                "(tests/run_e2e.sh does both)"
            )
        self.root = Path(root or tempfile.mkdtemp(prefix="murmel-e2e-"))
        self.pulse_dir = self.root / "pulse"
        self.pulse_socket = self.pulse_dir / "native"
        self.locale_dir = self.root / "locales"
        self.processes = []
        self.pulse = None
        self.watcher = None
        self.window_manager = WindowManager(self.root) if window_manager else None

    # The sink's monitor source carries whatever the apps play.
    @property
    def monitor_source(self):
        return NULL_SINK + ".monitor"

    def env(self):
        """Variables every child of the session needs on top of the caller's environment."""
        return {"PULSE_SERVER": f"unix:{self.pulse_socket}", "LOCPATH": str(self.locale_dir)}

    def ensure_locale(self, name):
        """Compiles a locale such as "ko_KR.UTF-8" into the session's LOCPATH folder, so the
        tests need no locales generated system-wide."""
        target = self.locale_dir / name
        if target.exists() or "." not in name:
            return
        source, charmap = name.split(".", 1)
        result = subprocess.run(
            ["localedef", "-i", source, "-f", charmap, str(target)],
            capture_output=True,
            text=True,
        )
        if not target.exists():
            raise SessionError(f"localedef {name} failed: {result.stderr.strip()}")

    def start(self):
        self.locale_dir.mkdir(parents=True, exist_ok=True)
        try:
            self._start_pulseaudio()
            self._start_watcher()
            if self.window_manager:
                self.window_manager.start()
        except BaseException:
            self.close()
            raise
        return self

    def close(self):
        if self.window_manager:
            self.window_manager.stop()
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.processes.clear()

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.close()

    def _start_pulseaudio(self):
        if not shutil.which("pulseaudio"):
            raise SessionError("pulseaudio not installed (apt pulseaudio)")
        self.pulse_dir.mkdir(parents=True, exist_ok=True)
        env = {
            **os.environ,
            "HOME": str(self.root),  # keeps cookie and state files out of the real home
            "XDG_RUNTIME_DIR": str(self.pulse_dir),
            "XDG_CONFIG_HOME": str(self.root / "pulse-config"),
        }
        log = open(self.root / "pulseaudio.log", "wb")
        self.pulse = subprocess.Popen(
            [
                "pulseaudio",
                "--daemonize=no",
                "--exit-idle-time=-1",
                "--disallow-exit",
                "-n",
                "--load",
                f"module-native-protocol-unix socket={self.pulse_socket} auth-anonymous=1",
                "--load",
                f"module-null-sink sink_name={NULL_SINK}",
            ],
            env=env,
            stdin=subprocess.DEVNULL,
            stdout=log,
            stderr=subprocess.STDOUT,
        )
        self.processes.append(self.pulse)
        log.close()
        pactl_env = {**os.environ, **self.env()}

        def ready():
            self._check_alive("pulseaudio")
            return (
                subprocess.run(
                    ["pactl", "set-default-sink", NULL_SINK],
                    env=pactl_env,
                    capture_output=True,
                ).returncode
                == 0
            )

        wait_until(ready, timeout=30, interval=0.1, what="pulseaudio with the null sink")

    @contextlib.contextmanager
    def hung_sound_server(self):
        """The sound server stopped (SIGSTOP) while the `with` lasts: it keeps its socket and
        answers nothing, as a hung one. It goes on (SIGCONT) however the `with` ends."""
        self.pulse.send_signal(signal.SIGSTOP)
        try:
            yield
        finally:
            self.pulse.send_signal(signal.SIGCONT)

    def stop_watcher(self):
        """Takes the stand-in watcher off the bus, as a panel that quits; the app sees its
        name vanish."""
        watcher = self.watcher
        if watcher is None:
            return
        self.processes.remove(watcher)
        self.watcher = None
        watcher.terminate()
        watcher.wait(timeout=10)

    def start_watcher(self):
        """Puts the stand-in watcher (back) on the bus, unless it is there."""
        if self.watcher is None or self.watcher.poll() is not None:
            self._start_watcher()

    def _start_watcher(self):
        watcher = self.watcher = subprocess.Popen(
            [sys.executable, str(Path(__file__).with_name("sni_watcher.py"))],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=open(self.root / "sni-watcher.log", "ab"),
            text=True,
        )
        self.processes.append(watcher)
        line = watcher.stdout.readline().strip()
        if line != "ready":
            raise SessionError(
                f"StatusNotifierWatcher stand-in did not start ({line!r}); "
                f"see {self.root / 'sni-watcher.log'}"
            )

    def ignore_tray_registrations(self, count):
        """Makes the watcher swallow the next `count` item registrations."""
        subprocess.run(
            ["gdbus", "call", "--session", "--dest", "org.kde.StatusNotifierWatcher",
             "--object-path", "/StatusNotifierWatcher",
             "--method", "org.deskview.test.WatcherControl.IgnoreRegistrations", str(count)],
            check=True, capture_output=True,
        )

    def _check_alive(self, name):
        for process in self.processes:
            if process.poll() is not None:
                raise SessionError(
                    f"{name} exited with {process.returncode}; logs in {self.root}"
                )
