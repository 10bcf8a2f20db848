"""The listener figures on synthetic loops whose answers are known."""
import numpy as np
import pytest

import goals
import scene

RATE = 24000
SECONDS = 60


def noise(seconds=SECONDS, seed=1, channels=None):
    rng = np.random.default_rng(seed)
    shape = (int(seconds * RATE),) if channels is None else (int(seconds * RATE), channels)
    return rng.standard_normal(shape)


def swelling(count, depth_db, seconds=SECONDS):
    """Noise whose level rises and falls `count` times a loop by `depth_db`."""
    t = np.arange(int(seconds * RATE)) / RATE
    level_db = depth_db / 2.0 * np.sin(2 * np.pi * count * t / seconds)
    return noise(seconds) * 10.0 ** (level_db / 20.0)


def test_floor_and_seam_find_a_hole_at_the_wrap_and_nowhere_else():
    steady = noise()
    floor, seam = scene.quiet_levels(steady, RATE)
    assert floor == pytest.approx(-0.5, abs=0.5)  # 50 ms of noise varies by a fraction of a dB
    assert seam == pytest.approx(0.5, abs=0.6)
    holed = steady.copy()
    gap = int(0.15 * RATE)
    holed[:gap] *= 0.01  # 150 ms at -40 dB, straddling the wrap
    holed[-gap:] *= 0.01
    floor, seam = scene.quiet_levels(holed, RATE)
    assert seam < -20.0
    # a loop that is quiet one time in ten has a floor that deep
    quiet_tenth = steady * np.where(np.arange(len(steady)) % (RATE * 10) < RATE, 0.1, 1.0)
    assert scene.quiet_levels(quiet_tenth, RATE)[0] == pytest.approx(-20.0, abs=1.0)


@pytest.mark.parametrize("count, depth_db, swells, share", [
    (0, 0.0, 0, 1.0),      # steady: no swell, always at its median
    (20, 12.0, 20, 0.35),  # 20 swells of 12 dB: near the median about a third of the time
    (20, 2.0, 0, 1.0),     # swells under 3 dB do not count
    (60, 12.0, 0, 1.0),    # a swell a second is smoothed away by the 1 s level
])
def test_swells_and_the_time_near_the_median(count, depth_db, swells, share):
    levels = scene.smoothed_level(swelling(count, depth_db), RATE)
    assert len(scene.swell_peaks(levels)) == pytest.approx(swells, abs=2)
    assert scene.median_share(levels) == pytest.approx(share, abs=0.1)


def test_of_two_swells_closer_than_one_and_a_half_seconds_the_higher_counts():
    hops = int(60 / scene.SMOOTH_HOP_S)
    levels = np.zeros(hops)
    levels[::20] = 6.0  # a 6 dB peak every second
    levels[::40] = 7.0  # every other one a little higher
    assert scene.swell_peaks(levels) == list(range(0, hops, 40))


@pytest.mark.parametrize("shared, lows_shared, whole, low", [
    (1.0, 1.0, 1.0, 1.0),
    (0.0, 0.0, 0.0, 0.0),
    (0.5, 0.5, 0.5, 0.5),
    (0.0, 1.0, None, 1.0),  # independent channels over one low bed: the lows agree
])
def test_channel_correlation_overall_and_in_the_lows(shared, lows_shared, whole, low):
    n = SECONDS * RATE
    common, own = noise(), noise(seed=2, channels=2)
    pcm = np.sqrt(shared) * common[:, None] + np.sqrt(1 - shared) * own
    spectrum = np.fft.rfft(pcm, axis=0)
    f = np.fft.rfftfreq(n, 1.0 / RATE)
    lows = (f >= 40) & (f < 300)
    if lows_shared == 1.0:
        bed = np.fft.rfft(noise(seed=3))
        spectrum[lows] = bed[lows, None]
    pcm = np.fft.irfft(spectrum, n, axis=0)
    measured = scene.measure(pcm, RATE)
    if whole is not None:
        assert measured["correlation"] == pytest.approx(whole, abs=0.03)
    assert measured["low_correlation"] == pytest.approx(low, abs=0.03)


def test_mono_has_no_correlation_and_one_channel():
    measured = scene.measure(noise(), RATE)
    assert measured["channels"] == 1
    assert measured["correlation"] is None and measured["low_correlation"] is None


@pytest.mark.parametrize("tone_db, gated, found", [
    (25.0, False, [2200.0]),  # a whistle 25 dB over the noise all the time
    (10.0, False, []),        # too faint to stand out
    (25.0, True, []),         # loud, but only a third of the time
])
def test_steady_tones(tone_db, gated, found):
    t = np.arange(SECONDS * RATE) / RATE
    bed = noise()
    # a tone's power in a 0.2 s frame's bin against the noise's power per bin
    amplitude = np.sqrt(2.0 * 10.0 ** (tone_db / 10.0) / (0.2 * RATE) * 2.7)
    tone = amplitude * np.sin(2 * np.pi * 2200.0 * t)
    if gated:
        tone *= (t % 3.0) < 1.0
    tones = scene.steady_tones(bed + tone, RATE)
    assert tones == pytest.approx(found, abs=10.0)


def test_dc_and_rumble():
    bed = noise(channels=2)
    bed[:, 1] += 10.0 ** (-30 / 20.0)  # one channel 30 dB off centre
    t = np.arange(len(bed)) / RATE
    bed[:, 0] += np.sqrt(2) * 0.1 * np.sin(2 * np.pi * 10.0 * t)  # 10 Hz at -20 dB
    dc, rumble = scene.offset_levels(bed, RATE)
    assert dc == pytest.approx(-30.0, abs=0.5)
    # the sine and the noise's own 5-20 Hz share (15 Hz of 12 kHz)
    assert rumble == pytest.approx(10 * np.log10((0.01 + 15 / 12000) / 1.01), abs=0.2)


def test_scene_goals_judge_ranges_and_let_a_loop_override_every_loop():
    table = {"*": {"seam_db": [-3.0, None], "dc_db": [None, -49.0]},
             "rain": {"channels": [2, 2], "seam_db": [-1.0, None]}}
    figures = {"seam_db": -2.0, "floor_db": -10.0, "median_share": 0.5, "swells_per_min": 3.0,
               "channels": 1, "correlation": None, "low_correlation": None,
               "steady_tones_hz": [], "dc_db": -60.0, "loop_seconds": 70.0}
    judged = {name: met for name, _v, _t, _g, met in
              goals.scene_verdicts(figures, goals.scene_goals_for("rain", table))}
    assert judged["seam dB"] is False  # rain's own -1 dB, not the -3 dB for every loop
    assert judged["channels"] is False
    assert judged["DC dB"] is True
    assert judged["floor dB"] is None  # shown, not judged
    other = goals.scene_verdicts(figures, goals.scene_goals_for("wind", table))
    assert dict((n, m) for n, _v, _t, _g, m in other)["seam dB"] is True
