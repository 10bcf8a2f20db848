"""Figures that describe how a loop sounds, measured on a mono signal at 44.1 kHz.

A loop is periodic, so everything here is circular: filtering is done in the frequency
domain over the whole loop (exactly the steady state of the filter running around the
loop forever), and windows that run past the end continue at the start. A loop shorter
than a window is tiled.
"""
import numpy as np

RATE = 44100
TARGET_LUFS = -23.0

BAND_CENTRES = [1000.0 * 2.0 ** (k / 3.0) for k in range(-15, 13)]  # 31.5 Hz .. 16 kHz
LOWEST_BAND_HZ = 40.0
SPECTRAL_FRAME = 2048
SPECTRAL_RANGE_HZ = (40.0, 10000.0)
QUIET_FRAMES_SKIPPED = 0.05
SHORT_TERM_WINDOW_S = 3.0
SHORT_TERM_HOP_S = 1.0
ENVELOPE_FRAME_S = 0.005
ONSET_FLOOR_HZ = 1000.0
ONSET_MEDIAN_S = 0.5
ONSET_THRESHOLDS_DB = (6, 10)
MODULATION_BANDS_HZ = ((0.05, 0.5), (0.5, 2.0), (2.0, 8.0), (8.0, 20.0))
MODULATION_HIGH_FLOOR_HZ = 2000.0
REPETITION_FRAME_S = 0.02
REPETITION_BANDS_HZ = ((40.0, 250.0), (250.0, 1000.0), (1000.0, 4000.0), (4000.0, 16000.0))
# A band this far below the loudest one carries no pattern worth judging, only codec noise.
REPETITION_BAND_FLOOR_DB = -30.0


FAST_FACTORS = (2, 3, 5, 7, 11)


def fast_length(n):
    """The smallest length >= n with no prime factor above 11 (numpy transforms those fast;
    a long loop with a large prime factor takes ten times as long)."""
    m = n
    while True:
        rest = m
        for p in FAST_FACTORS:
            while rest % p == 0:
                rest //= p
        if rest == 1:
            return m
        m += 1


def resample(signal, rate, new_rate=RATE):
    """Resamples one period of a periodic signal by truncating or zero-padding its spectrum:
    exact for a loop, and no filter transient at the seam. The new length is rounded up to
    one that transforms fast; the few samples more stretch the loop by under 0.3 %, and
    `Loop` keeps the true duration for the figures per second."""
    n = len(signal)
    m = fast_length(int(round(n * new_rate / rate)))
    spectrum = np.fft.rfft(signal)
    bins = m // 2 + 1
    out = np.zeros(bins, dtype=complex)
    keep = min(bins, len(spectrum))
    out[:keep] = spectrum[:keep]
    if m % 2 == 0:
        out[-1] = out[-1].real  # the Nyquist bin of a real signal is real
    return np.fft.irfft(out, m) * (m / n)


def _biquad_response(b, a, freqs, rate):
    z = np.exp(-2j * np.pi * np.asarray(freqs) / rate)
    return (b[0] + b[1] * z + b[2] * z * z) / (a[0] + a[1] * z + a[2] * z * z)


def k_weighting(freqs, rate=RATE):
    """Complex response of the BS.1770 K-weighting filter (shelf and high-pass) at any rate."""
    f0, gain_db, q = 1681.974450955533, 3.999843853973347, 0.7071752369554196
    k = np.tan(np.pi * f0 / rate)
    vh = 10.0 ** (gain_db / 20.0)
    vb = vh ** 0.4996667741545416
    a0 = 1.0 + k / q + k * k
    shelf = _biquad_response(
        [(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0],
        [1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0], freqs, rate)
    f0, q = 38.13547087602444, 0.5003270373238773
    k = np.tan(np.pi * f0 / rate)
    a0 = 1.0 + k / q + k * k
    highpass = _biquad_response([1.0, -2.0, 1.0],
                                [1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0],
                                freqs, rate)
    return shelf * highpass


def bin_frequencies(length, rate=RATE):
    return np.fft.rfftfreq(length, 1.0 / rate)


def filtered(spectrum, length, gain):
    """The loop filtered circularly: its spectrum times a response, back in time."""
    return np.fft.irfft(spectrum * gain, length)


def window_means(values, starts, width):
    """Mean of `values` over [start, start + width) for each start, read around the circle."""
    n = len(values)
    starts = np.asarray(starts, dtype=np.int64)
    sums = np.concatenate(([0.0], np.cumsum(np.resize(values, n + width), dtype=np.float64)))
    return (sums[starts + width] - sums[starts]) / width


def even_starts(length, hop):
    """Window starts spread evenly around the loop, about `hop` samples apart."""
    count = max(1, int(round(length / hop)))
    return np.round(np.arange(count) * (length / count)).astype(np.int64)


def frame_powers(signal, frame_s):
    """Mean square of consecutive frames of about frame_s that tile the loop exactly."""
    n = len(signal)
    count = max(1, int(round(n * 1.0 / (frame_s * RATE))))
    edges = np.round(np.linspace(0, n, count + 1)).astype(np.int64)
    sums = np.concatenate(([0.0], np.cumsum(signal * signal, dtype=np.float64)))
    return (sums[edges[1:]] - sums[edges[:-1]]) / np.diff(edges)


def _gated_loudness(powers):
    """BS.1770 integrated loudness of 400 ms block powers (absolute and relative gates)."""
    loud = -0.691 + 10.0 * np.log10(np.maximum(powers, 1e-30))
    kept = powers[loud > -70.0]
    if len(kept) == 0:
        return float("-inf")
    relative_gate = -0.691 + 10.0 * np.log10(kept.mean()) - 10.0
    kept = powers[(loud > -70.0) & (loud > relative_gate)]
    return float(-0.691 + 10.0 * np.log10(kept.mean()))


class Loop:
    """One period of a loop at 44.1 kHz with its spectrum, normalised to -23 LUFS. `seconds`
    is the loop's true duration when resampling stretched it a little."""

    def __init__(self, signal, seconds=None):
        signal = np.asarray(signal, dtype=np.float64)
        self.length = len(signal)
        self.seconds = seconds if seconds is not None else self.length / RATE
        self.freqs = bin_frequencies(self.length)
        spectrum = np.fft.rfft(signal)
        weighted = filtered(spectrum, self.length, k_weighting(self.freqs))
        self.lufs_before = integrated_loudness(weighted)
        gain = 10.0 ** ((TARGET_LUFS - self.lufs_before) / 20.0) if np.isfinite(
            self.lufs_before) else 1.0
        self.spectrum = spectrum * gain
        self.signal = signal * gain
        self.k_weighted = weighted * gain

    def band_passed(self, low_hz, high_hz=None):
        keep = (self.freqs >= low_hz) & ((self.freqs < high_hz) if high_hz else True)
        return filtered(self.spectrum, self.length, keep)


def integrated_loudness(k_weighted):
    powers = window_means(k_weighted * k_weighted, even_starts(len(k_weighted), 0.1 * RATE),
                          int(0.4 * RATE))
    return _gated_loudness(powers)


def band_levels(loop):
    """Level in dB of every third-octave band (None where the band holds no energy)."""
    power = np.abs(loop.spectrum) ** 2
    levels = []
    for centre in BAND_CENTRES:
        low, high = centre * 2.0 ** (-1.0 / 6.0), centre * 2.0 ** (1.0 / 6.0)
        total = power[(loop.freqs >= low) & (loop.freqs < high)].sum()
        levels.append(10.0 * np.log10(total / loop.length ** 2) if total > 0 else None)
    return levels


def usable_bandwidth(loop, resolution_hz=250.0):
    """Upper edge of the loop's content. A codec's low-pass (or the Nyquist frequency of a
    loop made at a lower rate) leaves a floor far below the content that runs up to the top
    of the spectrum; the content ends where the spectrum last stands 10 dB above that floor.
    With no such floor (30 dB under the loudest part) the content reaches the top."""
    power = np.abs(loop.spectrum) ** 2
    per_bin = max(1, int(resolution_hz * loop.length / RATE))
    count = len(power) // per_bin
    density = 10.0 * np.log10(power[:count * per_bin].reshape(count, per_bin).mean(axis=1)
                              + 1e-30)
    floor = np.median(density[-max(1, int(1000.0 / resolution_hz)):])
    if floor > density.max() - 30.0:
        return RATE / 2.0
    content = np.nonzero(density > floor + 10.0)[0]
    return float((content[-1] + 1) * per_bin * RATE / loop.length)


def spectral_shape(loop):
    """Medians of the spectral centroid and flatness over 2048-sample frames (Hann), from
    40 Hz to 10 kHz, leaving out the quietest 5 % of frames."""
    starts = even_starts(loop.length, SPECTRAL_FRAME)
    window = np.hanning(SPECTRAL_FRAME)
    freqs = bin_frequencies(SPECTRAL_FRAME)
    band = (freqs >= SPECTRAL_RANGE_HZ[0]) & (freqs <= SPECTRAL_RANGE_HZ[1])
    f = freqs[band]
    tiled = np.resize(loop.signal, loop.length + SPECTRAL_FRAME)
    centroids, flatness, energies = [], [], []
    for chunk in np.array_split(starts, max(1, len(starts) // 512)):
        frames = tiled[chunk[:, None] + np.arange(SPECTRAL_FRAME)] * window
        p = np.abs(np.fft.rfft(frames, axis=1))[:, band] ** 2 + 1e-30
        total = p.sum(axis=1)
        energies.append(total)
        centroids.append((p * f).sum(axis=1) / total)
        flatness.append(np.exp(np.log(p).mean(axis=1)) / p.mean(axis=1))
    energies, centroids, flatness = map(np.concatenate, (energies, centroids, flatness))
    kept = energies >= np.quantile(energies, QUIET_FRAMES_SKIPPED)
    return float(np.median(centroids[kept])), float(np.median(flatness[kept]))


def loudness_range(loop):
    """90th minus 10th percentile of the short-term loudness (3 s windows, 1 s apart), in LU.
    No relative gate: a quiet stretch between thunder rolls is part of the sound."""
    k2 = loop.k_weighted * loop.k_weighted
    powers = window_means(k2, even_starts(loop.length, SHORT_TERM_HOP_S * RATE),
                          int(SHORT_TERM_WINDOW_S * RATE))
    loud = -0.691 + 10.0 * np.log10(np.maximum(powers, 1e-30))
    loud = loud[loud > -70.0]
    if len(loud) == 0:
        return 0.0
    return float(np.percentile(loud, 90) - np.percentile(loud, 10))


def _circular_running_median(values, width):
    """Median of the `width` values centred on each, read around the circle (and around it
    again for a loop shorter than the width)."""
    half = width // 2
    padded = np.resize(np.roll(values, half), len(values) + 2 * half)
    return np.median(np.lib.stride_tricks.sliding_window_view(padded, 2 * half + 1), axis=1)


def onset_rates(loop):
    """Onsets per second at each threshold: 5 ms frames of the signal above 1 kHz that rise
    above the running median of the surrounding 0.5 s by the threshold (each rise counts
    once, however many frames it stays up)."""
    levels = 10.0 * np.log10(frame_powers(loop.band_passed(ONSET_FLOOR_HZ), ENVELOPE_FRAME_S)
                             + 1e-30)
    median = _circular_running_median(levels, int(round(ONSET_MEDIAN_S / ENVELOPE_FRAME_S)))
    rates = {}
    for threshold in ONSET_THRESHOLDS_DB:
        above = levels > median + threshold
        rises = int(np.count_nonzero(above & ~np.roll(above, 1)))
        rates[threshold] = rises / loop.seconds
    return rates


def envelope_modulation(signal, seconds):
    """Energy of the mean-normalised 5 ms RMS envelope in each modulation band, in dB: the
    share of the envelope's variance that fluctuates at those rates."""
    envelope = np.sqrt(frame_powers(signal, ENVELOPE_FRAME_S))
    mean = envelope.mean()
    if mean <= 0:
        return [None] * len(MODULATION_BANDS_HZ)
    spectrum = np.fft.rfft(envelope / mean - 1.0)
    n = len(envelope)
    variance = 2.0 * np.abs(spectrum) ** 2 / n ** 2
    variance[0] = 0.0
    if n % 2 == 0:
        variance[-1] /= 2.0
    freqs = np.arange(len(spectrum)) / seconds
    out = []
    for low, high in MODULATION_BANDS_HZ:
        energy = variance[(freqs >= low) & (freqs < high)].sum()
        out.append(10.0 * np.log10(energy) if energy > 0 else None)
    return out


def repetition(loop):
    """Strongest repeat of the loop's band envelopes at a lag shorter than the loop.

    Per band, the circular autocorrelation of the 20 ms RMS envelope (mean removed); its
    peak past the first zero crossing (inside that lies the envelope's own smoothness, not a
    repeat), up to half the loop (the autocorrelation of a circle is symmetric). Returns
    the highest such peak over the bands, its lag and its band."""
    best = {"peak": 0.0, "lag_s": None, "band_hz": None}
    envelopes = []
    for low, high in REPETITION_BANDS_HZ:
        power = frame_powers(loop.band_passed(low, high), REPETITION_FRAME_S)
        envelopes.append((low, high, power.mean(), np.sqrt(power)))
    loudest = max(e[2] for e in envelopes)
    frame_s = loop.seconds / len(envelopes[0][3])
    for low, high, mean_power, envelope in envelopes:
        if mean_power <= 0 or 10.0 * np.log10(mean_power / loudest) < REPETITION_BAND_FLOOR_DB:
            continue
        x = envelope - envelope.mean()
        spectrum = np.fft.rfft(x)
        r = np.fft.irfft(np.abs(spectrum) ** 2, len(x))
        if r[0] <= 0:
            continue
        r = r / r[0]
        half = len(r) // 2
        crossings = np.nonzero(r[1:half + 1] <= 0.0)[0]
        if len(crossings) == 0:
            continue
        first = crossings[0] + 1
        lag = first + int(np.argmax(r[first:half + 1]))
        if r[lag] > best["peak"]:
            best = {"peak": float(r[lag]), "lag_s": lag * frame_s, "band_hz": [low, high]}
    return best


def measure(signal, seconds=None):
    """Every figure of one loop (mono, 44.1 kHz, one period) as a dict."""
    loop = Loop(signal, seconds)
    centroid, flatness = spectral_shape(loop)
    onsets = onset_rates(loop)
    return {
        "seconds": loop.seconds,
        "lufs_before_normalising": loop.lufs_before,
        "band_levels_db": band_levels(loop),
        "usable_up_to_hz": usable_bandwidth(loop),
        "spectral_centroid_hz": centroid,
        "spectral_flatness": flatness,
        "short_term_loudness_range_lu": loudness_range(loop),
        "onsets_per_s_6db": onsets[6],
        "onsets_per_s_10db": onsets[10],
        "envelope_modulation_db": envelope_modulation(loop.signal, loop.seconds),
        "envelope_modulation_above_2khz_db": envelope_modulation(
            loop.band_passed(MODULATION_HIGH_FLOOR_HZ), loop.seconds),
        "repetition": repetition(loop),
    }
