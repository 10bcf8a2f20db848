"""The level at the wrap against the loop's ordinary quiet, as the decode checks measure it."""
import json
import os
import subprocess

import numpy as np
import pytest

MEASURE = os.path.join(os.path.dirname(__file__), "measure-pcm.js")
RATE = 8000
SECONDS = 60  # a 0.3 s hole is half a percent of it


def wrap_lull_db(channels):
    """50 ms level at the wrap minus the 1st-percentile 50 ms level, from measure-pcm.js."""
    pcm = np.stack(channels, axis=1).astype("<f4")
    out = subprocess.run(["node", MEASURE, "/dev/stdin", str(len(channels)), str(RATE)],
                         input=pcm.tobytes(), capture_output=True, check=True)
    wrap = json.loads(out.stdout)["wrap"]
    return wrap["wrapDb"] - wrap["quietDb"]


def noise(seed, hole=None):
    """Steady noise; `hole` = (from, to) in seconds is 30 dB down (wrapping past the end
    when from > to)."""
    x = np.random.default_rng(seed).normal(0, 0.1, SECONDS * RATE)
    if hole:
        t = np.arange(len(x)) / RATE
        start, end = hole
        inside = (t >= start) & (t < end) if start < end else (t >= start) | (t < end)
        x[inside] *= 10 ** (-30 / 20)
    return x


ACROSS_WRAP = (SECONDS - 0.15, 0.15)


def opposed_across_wrap(seed):
    """Two channels of independent noise, but across the wrap the right one is the left
    one inverted: each channel keeps its level, their sum falls silent."""
    left, right = noise(seed), noise(seed + 1)
    t = np.arange(len(left)) / RATE
    inside = (t >= ACROSS_WRAP[0]) | (t < ACROSS_WRAP[1])
    right[inside] = -left[inside]
    return [left, right]


@pytest.mark.parametrize("case, channels, hole_at_wrap", [
    ("steady noise", [noise(1)], False),
    ("a 0.3 s hole across the wrap", [noise(2, ACROSS_WRAP)], True),
    ("the hole in both channels", [noise(3, ACROSS_WRAP), noise(4, ACROSS_WRAP)], True),
    ("the same hole in the middle of the loop", [noise(5, (29.85, 30.15))], False),
    ("channels cancelling across the wrap", opposed_across_wrap(6), True),
])
def test_a_hole_shows_only_where_it_meets_the_wrap(case, channels, hole_at_wrap):
    lull = wrap_lull_db(channels)
    if hole_at_wrap:
        assert lull < -20, case
    else:
        assert lull > -2, case
