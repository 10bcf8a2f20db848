"""The harness's session with PipeWire's PulseAudio server in place of PulseAudio: pipewire,
wireplumber and pipewire-pulse in a runtime folder of their own, the null sink `murmel_null`
made through the PulseAudio protocol and set as the default, as the harness does with
PulseAudio. Apps reach it through the same PULSE_SERVER socket."""

import os
import subprocess

from harness.session import NULL_SINK, Session, SessionError
from harness.wait import wait_until

SERVERS = ("pipewire", "wireplumber", "pipewire-pulse")


class PipeWireSession(Session):
    def __init__(self, root=None):
        super().__init__(root)
        # pipewire-pulse listens on $XDG_RUNTIME_DIR/pulse/native.
        self.runtime_dir = self.root / "pipewire"
        self.pulse_dir = self.runtime_dir / "pulse"
        self.pulse_socket = self.pulse_dir / "native"

    def _start_pulseaudio(self):
        self.runtime_dir.mkdir(parents=True, exist_ok=True)
        self.runtime_dir.chmod(0o700)
        env = {
            **os.environ,
            "HOME": str(self.root),  # keeps state and configuration out of the real home
            "XDG_RUNTIME_DIR": str(self.runtime_dir),
            "XDG_CONFIG_HOME": str(self.root / "pipewire-config"),
            "XDG_STATE_HOME": str(self.root / "pipewire-state"),
        }
        env.pop("PULSE_SERVER", None)
        for server in SERVERS:
            log = open(self.root / f"{server}.log", "wb")
            self.processes.append(subprocess.Popen(
                [server], env=env, stdin=subprocess.DEVNULL, stdout=log,
                stderr=subprocess.STDOUT))
            log.close()
        pactl_env = {**os.environ, **self.env()}

        def pactl(*args):
            self._check_alive("the PipeWire servers")
            return subprocess.run(["pactl", *args], env=pactl_env, capture_output=True,
                                  text=True)

        wait_until(lambda: pactl("info").returncode == 0, timeout=30, interval=0.1,
                   what="pipewire-pulse to answer")
        made = pactl("load-module", "module-null-sink", f"sink_name={NULL_SINK}")
        if made.returncode != 0:
            raise SessionError(f"pipewire-pulse made no null sink: {made.stderr.strip()}")
        wait_until(lambda: pactl("set-default-sink", NULL_SINK).returncode == 0
                   and pactl("get-default-sink").stdout.strip() == NULL_SINK,
                   timeout=30, interval=0.1, what="the null sink as PipeWire's default")
