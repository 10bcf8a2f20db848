"""Reads one period of an encoded loop as a mono float signal at 44.1 kHz."""
import json
import subprocess

import numpy as np

import figures
import scene


def declared_frames(path):
    """The loop's length in frames as the file declares it (the edit list's duration)."""
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                          "stream=duration_ts,sample_rate,channels", "-of", "json", path],
                         check=True, capture_output=True, text=True).stdout
    stream = json.loads(out)["streams"][0]
    return int(stream["duration_ts"]), int(stream["sample_rate"]), int(stream["channels"])


def period(path):
    """One period, frames x channels at the file's own rate: cut at the declared length,
    since ffmpeg decodes up to the end of the last AAC frame."""
    frames, rate, channels = declared_frames(path)
    raw = subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-i", path, "-f", "f32le",
                          "-ac", str(channels), "-ar", str(rate), "-"],
                         check=True, capture_output=True).stdout
    pcm = np.frombuffer(raw, dtype="<f4").reshape(-1, channels)
    if len(pcm) < frames:
        raise ValueError("%s decoded to %d frames, fewer than the %d it declares"
                         % (path, len(pcm), frames))
    return pcm[:frames].astype(np.float64), rate


def mono_period(path):
    """One period mixed to mono at the file's own rate."""
    pcm, rate = period(path)
    return pcm.mean(axis=1), rate


def mono_loop(path):
    """The period resampled to 44.1 kHz, its duration in seconds and the file's rate."""
    mono, rate = mono_period(path)
    return figures.resample(mono, rate), len(mono) / rate, rate


def loop(path):
    """The period at the file's rate (frames x channels), the same resampled to 44.1 kHz, and
    the file's rate."""
    pcm, rate = period(path)
    return pcm, scene.resampled(pcm, rate, figures.RATE), rate
