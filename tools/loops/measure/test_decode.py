"""Decoding one period of a loop file."""
import os
import subprocess

import numpy as np
import pytest

import decode
import figures

SOUNDS = os.path.join(os.path.dirname(__file__), "..", "..", "..", "ui", "sounds")


def test_a_stereo_file_is_mixed_to_mono_and_resampled(tmp_path):
    rate, frames = 48000, 96000
    t = np.arange(frames) / rate
    left = 0.5 * np.sin(2 * np.pi * 1000.0 * t)
    pcm = np.stack([left, np.zeros(frames)], axis=1).astype("<f4")
    raw, wav = tmp_path / "in.f32", tmp_path / "loop.wav"
    raw.write_bytes(pcm.tobytes())
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "f32le", "-ar", str(rate),
                    "-ac", "2", "-i", str(raw), "-c:a", "pcm_f32le", str(wav)], check=True)
    mono, seconds, file_rate = decode.mono_loop(str(wav))
    assert (seconds, file_rate) == (2.0, 48000)
    assert len(mono) == figures.fast_length(88200)
    assert np.sqrt(np.mean(mono ** 2)) == pytest.approx(0.25 / np.sqrt(2), rel=1e-3)


def test_an_encoded_loop_is_cut_at_its_declared_length():
    # ffmpeg decodes up to the end of the last AAC frame; the loop is the declared part.
    path = os.path.join(SOUNDS, "leaves.m4a")
    frames, rate, _channels = decode.declared_frames(path)
    mono, mono_rate = decode.mono_period(path)
    assert (len(mono), mono_rate) == (frames, rate)
    assert frames / rate == pytest.approx(66.731, abs=1e-3)
