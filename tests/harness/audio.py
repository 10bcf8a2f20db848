"""What the apps play, as a PulseAudio source hears it (the session's null sink monitor).

A Recording runs `parec` in the background and keeps every sample. Samples are placed on the
time.monotonic() clock: the sink plays in real time, so frame n was captured at the stream's
start plus n / rate, and the start is the earliest one that every chunk's arrival allows."""

import math
import os
import subprocess
import threading
import time
from array import array

from .wait import wait_until

RATE = 48000
CHANNELS = 2
SILENCE = 10 ** (-70 / 20)  # RMS below -70 dBFS: nothing is playing
AUDIBLE = 10 ** (-50 / 20)  # RMS above -50 dBFS: something clearly is


def dbfs(rms):
    return 20 * math.log10(rms) if rms > 0 else -math.inf


class Recording:
    """parec on `source` as interleaved float32 frames; use as a context manager."""

    def __init__(self, source, env=None, rate=RATE, channels=CHANNELS):
        self.source = source
        self.env = env
        self.rate = rate
        self.channels = channels
        self._samples = array("f")
        self._lock = threading.Lock()
        self._start = math.inf  # monotonic time of frame 0
        self._process = None
        self._reader = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        self._process = subprocess.Popen(
            ["parec", f"--device={self.source}", "--format=float32le",
             f"--channels={self.channels}", f"--rate={self.rate}", "--raw",
             "--latency-msec=10"],
            env={**os.environ, **(self.env or {})},
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
        )
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        # The first data marks the stream as running; before that no time maps to a frame.
        wait_until(lambda: self._poll_failure() or self.frame_count() > 0, timeout=30,
                   what=f"parec to deliver audio from {self.source}")
        return self

    def stop(self):
        if self._process and self._process.poll() is None:
            self._process.terminate()
            try:
                self._process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
        if self._reader:
            self._reader.join(timeout=5)

    def _poll_failure(self):
        if self._process.poll() is not None:
            error = self._process.stderr.read().decode(errors="replace").strip()
            raise AssertionError(f"parec exited with {self._process.returncode}: {error}")
        return False

    def _read(self):
        frame_bytes = 4 * self.channels
        pending = b""
        stream = self._process.stdout
        while True:
            chunk = os.read(stream.fileno(), 16384)
            arrived = time.monotonic()
            if not chunk:
                return
            pending += chunk
            whole = len(pending) - len(pending) % frame_bytes
            if not whole:
                continue
            block, pending = pending[:whole], pending[whole:]
            with self._lock:
                self._samples.frombytes(block)
                frames = len(self._samples) // self.channels
                self._start = min(self._start, arrived - frames / self.rate)

    # Reading what was recorded.
    def frame_count(self):
        with self._lock:
            return len(self._samples) // self.channels

    def recorded_until(self):
        """The monotonic time up to which samples are in, or -inf before any arrived."""
        with self._lock:
            frames = len(self._samples) // self.channels
            return self._start + frames / self.rate if frames else -math.inf

    def wait_until_recorded(self, moment, timeout=30):
        wait_until(lambda: self._poll_failure() or self.recorded_until() >= moment,
                   timeout=timeout, what=f"audio up to {moment - time.monotonic():+.2f}s from now")

    def samples(self, begin, end):
        """Interleaved samples captured between two monotonic times (clipped to what exists)."""
        with self._lock:
            frames = len(self._samples) // self.channels
            first = max(0, min(frames, round((begin - self._start) * self.rate)))
            last = max(first, min(frames, round((end - self._start) * self.rate)))
            return self._samples[first * self.channels:last * self.channels]

    def level(self, begin, end):
        """RMS of all channels between two monotonic times; 0 when nothing was captured."""
        block = self.samples(begin, end)
        return math.sqrt(sum(s * s for s in block) / len(block)) if block else 0.0

    def levels(self, begin, end, window=0.05):
        """(window start, RMS) for consecutive windows from begin up to end."""
        result = []
        moment = begin
        while moment + window <= end + 1e-9:
            result.append((moment, self.level(moment, moment + window)))
            moment += window
        return result

    def onset(self, begin, end, threshold=AUDIBLE, window=0.01):
        """The start of the first window after begin whose RMS reaches threshold, or None."""
        for moment, rms in self.levels(begin, end, window):
            if rms >= threshold:
                return moment
        return None

    def wait_audible(self, after, timeout=30, threshold=AUDIBLE, hold=0.2):
        """Waits until the sound after `after` has held at least threshold for `hold`
        seconds; returns the monotonic time it started."""

        def probe():
            self._poll_failure()
            now = self.recorded_until()
            start = self.onset(after, now, threshold)
            if start is None or now < start + hold:
                return None
            return start if self.level(start, start + hold) >= threshold else None

        return wait_until(probe, timeout=timeout, interval=0.05,
                          what=f"sound above {dbfs(threshold):.0f} dBFS on {self.source}")

    def jumps(self, begin, end):
        """Absolute sample-to-sample changes of each channel between two monotonic times."""
        block = self.samples(begin, end)
        per_channel = []
        for channel in range(self.channels):
            values = block[channel::self.channels]
            per_channel.append([abs(b - a) for a, b in zip(values, values[1:])])
        return per_channel


def percentile(values, fraction):
    ordered = sorted(values)
    if not ordered:
        raise ValueError("percentile of nothing")
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]
