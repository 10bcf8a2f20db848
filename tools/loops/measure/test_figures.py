"""The figures on synthetic loops whose answers are known."""
import numpy as np
import pytest

import figures
import goals

RATE = figures.RATE
SECONDS = 20  # 0.05 Hz and every test rate below fit a whole number of times


def noise(seconds=SECONDS, seed=1):
    return np.random.default_rng(seed).standard_normal(int(seconds * RATE))


def coloured_noise(exponent, seconds=SECONDS, seed=1):
    """Gaussian noise whose power falls as f^-exponent (0 white, 1 pink, 2 brown), made
    circularly so the loop has no seam."""
    white = np.fft.rfft(noise(seconds, seed))
    f = figures.bin_frequencies(int(seconds * RATE))
    shaping = np.zeros_like(f)
    shaping[1:] = f[1:] ** (-exponent / 2.0)
    return np.fft.irfft(white * shaping, int(seconds * RATE))


def clicks(rate_per_s, height_db, seconds=SECONDS, seed=2):
    """A steady noise bed with 1 ms broadband bursts at a steady rate, each `height_db` above
    the bed's level in its 5 ms frame."""
    x = 0.01 * noise(seconds, seed)
    burst = 0.01 * noise(0.001, seed + 1)
    gain = 10.0 ** (height_db / 20.0) * np.sqrt(5.0)  # 1 ms of burst in a 5 ms frame
    for k in range(int(rate_per_s * seconds)):
        start = int(round((k + 0.5) * RATE / rate_per_s))
        x[start:start + len(burst)] += gain * burst
    return x


def band_slope_per_octave(levels):
    """Least-squares slope of the band levels against octaves, 100 Hz to 10 kHz."""
    points = [(np.log2(c / 1000.0), level) for c, level in zip(figures.BAND_CENTRES, levels)
              if 100.0 <= c <= 10000.0]
    x, y = np.array(points).T
    return np.polyfit(x, y, 1)[0]


@pytest.mark.parametrize("exponent, slope", [(0, 3.0), (1, 0.0), (2, -3.0)])
def test_band_levels_follow_the_noise_colour(exponent, slope):
    # Third-octave bands widen with frequency: white rises 3 dB per octave, pink is flat.
    loop = figures.Loop(coloured_noise(exponent))
    levels = figures.band_levels(loop)
    assert band_slope_per_octave(levels) == pytest.approx(slope, abs=0.3)
    fitted = np.polyfit(np.log2(np.array(figures.BAND_CENTRES[6:26]) / 1000.0),
                        levels[6:26], 1)
    residual = levels[6:26] - np.polyval(fitted, np.log2(np.array(figures.BAND_CENTRES[6:26])
                                                         / 1000.0))
    assert np.abs(residual).max() < 1.0


def test_loop_is_normalised_to_minus_23_lufs_and_reports_its_loudness_before():
    # BS.1770: a full-scale 1 kHz sine on one channel reads -3.01 LUFS.
    t = np.arange(SECONDS * RATE) / RATE
    loop = figures.Loop(np.sin(2 * np.pi * 1000.0 * t))
    assert loop.lufs_before == pytest.approx(-3.01, abs=0.05)
    assert figures.integrated_loudness(loop.k_weighted) == pytest.approx(-23.0, abs=0.01)


@pytest.mark.parametrize("make, centroid, flatness", [
    (lambda t: np.sin(2 * np.pi * 1000.0 * t), (980, 1020), (0.0, 0.01)),
    (lambda t: np.sin(2 * np.pi * 3000.0 * t) + 0.3 * np.sin(2 * np.pi * 500 * t),
     (2700, 3000), (0.0, 0.01)),
    (lambda t: coloured_noise(0), (4900, 5150), (0.5, 0.6)),
])
def test_spectral_centroid_and_flatness(make, centroid, flatness):
    t = np.arange(SECONDS * RATE) / RATE
    c, f = figures.spectral_shape(figures.Loop(make(t)))
    assert centroid[0] <= c <= centroid[1]
    assert flatness[0] <= f <= flatness[1]


def test_quietest_frames_do_not_count_in_the_spectral_medians():
    # A tone with a 4 % share of near-silence at another pitch: those frames are skipped.
    t = np.arange(SECONDS * RATE) / RATE
    x = np.sin(2 * np.pi * 1000.0 * t)
    quiet = t < 0.04 * SECONDS
    x[quiet] = 1e-4 * np.sin(2 * np.pi * 6000.0 * t[quiet])
    centroid, _ = figures.spectral_shape(figures.Loop(x))
    assert centroid == pytest.approx(1000.0, abs=20)


@pytest.mark.parametrize("rate, height_db, at_6, at_10", [
    (4.0, 20.0, 4.0, 4.0),   # loud clicks pass both thresholds
    (9.0, 20.0, 9.0, 9.0),
    (4.0, 8.0, 4.0, 0.0),    # clicks 8 dB up pass 6 dB but not 10
    (0.0, 0.0, 0.0, 0.0),    # a steady bed has no onsets
])
def test_onsets_per_second(rate, height_db, at_6, at_10):
    rates = figures.onset_rates(figures.Loop(clicks(rate, height_db)))
    assert rates[6] == pytest.approx(at_6, abs=0.1)
    assert rates[10] == pytest.approx(at_10, abs=0.1)


def test_onsets_ignore_what_lies_below_1_khz():
    # Thumps at 200 Hz make no onsets however loud; the same rate of clicks does.
    x = clicks(0.0, 0.0)
    t = np.arange(int(0.02 * RATE)) / RATE
    thump = 5.0 * np.sin(2 * np.pi * 200 * t) * np.hanning(len(t))
    for k in range(4 * SECONDS):
        start = int((k + 0.5) * RATE / 4)
        x[start:start + len(t)] += thump
    assert figures.onset_rates(figures.Loop(x))[6] == 0.0


@pytest.mark.parametrize("rate_hz, band", [(0.25, 0), (1.0, 1), (4.0, 2), (12.0, 3)])
def test_envelope_modulation_lands_in_the_band_of_its_rate(rate_hz, band):
    # Noise under (1 + m sin): the normalised envelope's variance is m^2 / 2.
    depth = 0.5
    t = np.arange(SECONDS * RATE) / RATE
    x = noise() * (1.0 + depth * np.sin(2 * np.pi * rate_hz * t))
    energies = figures.envelope_modulation(x, SECONDS)
    assert energies[band] == pytest.approx(10 * np.log10(depth ** 2 / 2), abs=1.0)
    for other, energy in enumerate(energies):
        if other != band:
            assert energy < energies[band] - 15.0


def test_modulation_above_2_khz_sees_only_the_high_part():
    # A swelling low drone under a steady hiss: the whole signal moves, the top does not.
    t = np.arange(SECONDS * RATE) / RATE
    hiss = np.fft.irfft(np.fft.rfft(noise()) * (figures.bin_frequencies(len(t)) > 3000), len(t))
    drone = 3.0 * np.sin(2 * np.pi * 100 * t) * (1.0 + 0.9 * np.sin(2 * np.pi * 1.0 * t))
    loop = figures.Loop(hiss + drone)
    whole = figures.envelope_modulation(loop.signal, SECONDS)
    high = figures.envelope_modulation(loop.band_passed(2000.0), SECONDS)
    assert whole[1] > -10.0
    assert high[1] < -30.0


def test_loudness_range_of_steady_and_stepped_noise():
    steady = figures.Loop(noise())
    assert figures.loudness_range(steady) < 0.3
    stepped = noise()
    stepped[len(stepped) // 2:] *= 0.1  # 20 dB down for half the loop
    assert figures.loudness_range(figures.Loop(stepped)) == pytest.approx(20.0, abs=0.5)


def test_a_loop_shorter_than_the_window_is_tiled():
    # A 1.5 s loop is measured as it plays: repeated, so it is steady.
    short = figures.Loop(noise(1.5))
    assert figures.loudness_range(short) < 0.3
    assert figures.spectral_shape(short)[1] > 0.5


def test_figures_do_not_depend_on_where_the_loop_starts():
    # A loop is a circle: rotating it (by a whole number of window hops, so the windows
    # fall on the same material) must leave every figure as it was, which fails as soon as
    # a window stops at the end instead of wrapping around.
    x = clicks(3.0, 15.0) * (1.0 + 0.8 * np.sin(2 * np.pi * 0.1 *
                                                 np.arange(SECONDS * RATE) / RATE))
    a, b = figures.measure(x), figures.measure(np.roll(x, 7 * RATE))
    for key in ("short_term_loudness_range_lu", "onsets_per_s_6db", "onsets_per_s_10db"):
        assert b[key] == pytest.approx(a[key], abs=1e-6), key
    assert b["spectral_centroid_hz"] == pytest.approx(a["spectral_centroid_hz"], rel=0.01)
    for key in ("band_levels_db", "envelope_modulation_db", "envelope_modulation_above_2khz_db"):
        np.testing.assert_allclose(b[key], a[key], atol=1e-6, err_msg=key)
    assert b["repetition"] == pytest.approx(a["repetition"])


def test_an_onset_across_the_seam_counts_once():
    x = clicks(0.0, 0.0)
    burst = 0.5 * noise(0.004, seed=9)
    x[-len(burst) // 2:] += burst[:len(burst) - len(burst) // 2]
    x[:len(burst) // 2] += burst[len(burst) - len(burst) // 2:]
    assert figures.onset_rates(figures.Loop(x))[6] * SECONDS == pytest.approx(1.0)


def events(seconds, seed):
    """Random thumps and hisses, irregular in time and size: no repetition of their own."""
    rng = np.random.default_rng(seed)
    x = 0.02 * rng.standard_normal(int(seconds * RATE))
    for _ in range(int(3 * seconds)):
        start = int(rng.uniform(0, seconds - 0.5) * RATE)
        length = int(rng.uniform(0.05, 0.4) * RATE)
        x[start:start + length] += rng.uniform(0.1, 1.0) * rng.standard_normal(length) * \
            np.hanning(length)
    return x


@pytest.mark.parametrize("loop, repeats, peak_range", [
    (np.tile(events(6.0, 3), 3), 6.0, (0.8, 1.01)),        # one 6 s pattern three times
    (np.tile(events(9.0, 4), 2) + events(18.0, 5) * 0.3, 9.0, (0.5, 1.01)),  # under a mask
    (events(18.0, 6), None, (0.0, 0.35)),                    # no inner repetition
])
def test_repetition_finds_an_inner_repeat_and_its_lag(loop, repeats, peak_range):
    found = figures.repetition(figures.Loop(loop))
    assert peak_range[0] <= found["peak"] <= peak_range[1]
    if repeats is not None:
        assert found["lag_s"] == pytest.approx(repeats, abs=0.05)


def test_smooth_swells_are_not_taken_for_a_repeat():
    # One slow swell per loop correlates strongly at short lags; that is not a repeat.
    t = np.arange(SECONDS * RATE) / RATE
    x = noise() * (1.2 + np.sin(2 * np.pi * t / SECONDS))
    assert figures.repetition(figures.Loop(x))["peak"] < 0.35


@pytest.mark.parametrize("cutoff_hz", [8000.0, 16000.0])
def test_usable_bandwidth_ends_at_a_low_pass(cutoff_hz):
    x = coloured_noise(1)
    spectrum = np.fft.rfft(x)
    spectrum[figures.bin_frequencies(len(x)) > cutoff_hz] *= 1e-6
    loop = figures.Loop(np.fft.irfft(spectrum, len(x)))
    assert figures.usable_bandwidth(loop) == pytest.approx(cutoff_hz, abs=300)


def test_usable_bandwidth_of_full_band_noise_is_the_nyquist_frequency():
    assert figures.usable_bandwidth(figures.Loop(coloured_noise(0))) == RATE / 2


@pytest.mark.parametrize("rate", [24000, 48000])
def test_resampling_keeps_a_periodic_tone_and_its_level(rate):
    # 20 s holds a whole number of cycles at any of these rates, so the loop stays a loop.
    n = rate * SECONDS
    tone = 0.5 * np.sin(2 * np.pi * 1000.0 * np.arange(n) / rate)
    out = figures.resample(tone, rate)
    assert RATE * SECONDS <= len(out) < RATE * SECONDS * 1.005
    spectrum = np.abs(np.fft.rfft(out))
    peak_hz = np.argmax(spectrum) * RATE / len(out)
    assert peak_hz == pytest.approx(1000.0, rel=1e-3)
    assert np.sqrt(np.mean(out ** 2)) == pytest.approx(0.5 / np.sqrt(2), rel=1e-3)


def test_a_silent_loop_is_measured_and_fails_its_goals():
    # A broken render comes out silent; that must read as missing goals, not crash.
    silent = figures.measure(np.zeros(SECONDS * RATE))
    assert silent["lufs_before_normalising"] == float("-inf")
    assert all(level is None for level in silent["band_levels_db"])
    assert silent["short_term_loudness_range_lu"] == 0.0
    summary = goals.goal_summary(goals.verdicts(silent, {
        "band_levels_db": [0.0] * len(figures.BAND_CENTRES), "usable_up_to_hz": 12700.0,
        "spectral_centroid_hz": 1000.0, "spectral_flatness": 0.1,
        "short_term_loudness_range_lu": 5.0, "onsets_per_s_6db": 3.0, "onsets_per_s_10db": 1.0,
        "envelope_modulation_db": dict.fromkeys(("m0", "m1", "m2", "m3"), -10.0),
        "envelope_modulation_above_2khz_db": dict.fromkeys(("m0", "m1", "m2", "m3"), -10.0)}))
    assert summary["band shape"] is False
    assert summary["loudness range"] is False
    assert summary["modulation"] is False
