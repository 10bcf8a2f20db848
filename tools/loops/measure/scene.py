"""What a listener hears of a loop as a whole: where it sits between the ears, how deep its
quiet goes, whether it swells, whether a tone or an offset runs under it, and its seam.

Measured on one period at the file's own rate and level, `pcm` frames x channels; like the
other figures everything is read around the circle.
"""
import numpy as np

import figures

LEVEL_WINDOW_S = 0.05
LEVEL_HOP_S = 0.005
FLOOR_PERCENTILE = 1.0
SMOOTH_WINDOW_S = 1.0
SMOOTH_HOP_S = 0.05
MEDIAN_BAND_DB = 2.0
SWELL_PROMINENCE_DB = 3.0
SWELL_SPACING_S = 1.5
LOW_BAND_HZ = (40.0, 300.0)
RUMBLE_BAND_HZ = (5.0, 20.0)
TONE_FRAME_S = 0.2
TONE_ABOVE_DB = 15.0
TONE_NEIGHBOURS_SHARE, TONE_NEIGHBOURS_MIN_HZ = 0.1, 20.0
TONE_SHARE = 0.5
# below, the edge of the median; above, where codecs cut off
TONE_RANGE_HZ = (40.0, 12000.0)


def _window_levels(power, width, hop):
    """dB level of the mean of `power` over windows of `width` samples starting every `hop`
    around the circle."""
    n = len(power)
    sums = np.concatenate(([0.0], np.cumsum(np.resize(power, n + width), dtype=np.float64)))
    starts = np.arange(0, n, max(1, hop))
    return 10.0 * np.log10((sums[starts + width] - sums[starts]) / width + 1e-30), starts


def _band(x, rate, low_hz, high_hz):
    """x filtered circularly to [low_hz, high_hz)."""
    spectrum = np.fft.rfft(x, axis=0)
    f = np.fft.rfftfreq(len(x), 1.0 / rate)
    keep = (f >= low_hz) & (f < high_hz)
    return np.fft.irfft(spectrum * keep[:, None] if x.ndim > 1 else spectrum * keep, len(x),
                        axis=0)


def correlation(left, right):
    """Pearson correlation of the two channels (None if either is silent)."""
    left = left - left.mean()
    right = right - right.mean()
    norm = np.sqrt((left * left).sum() * (right * right).sum())
    return float((left * right).sum() / norm) if norm > 0 else None


def quiet_levels(mono, rate):
    """The loop's floor (its 1st-percentile 50 ms level under the median 50 ms level) and
    its seam (the 50 ms level centred on the wrap over that 1st percentile), both in dB."""
    power = mono * mono
    width = int(round(LEVEL_WINDOW_S * rate))
    levels, _ = _window_levels(power, width, int(round(LEVEL_HOP_S * rate)))
    quiet = np.percentile(levels, FLOOR_PERCENTILE)
    wrap = _window_levels(np.roll(power, width // 2), width, len(power))[0][0]
    return float(quiet - np.median(levels)), float(wrap - quiet)


def smoothed_level(mono, rate):
    """1 s level of the mono sum every 50 ms around the circle, in dB."""
    width = int(round(SMOOTH_WINDOW_S * rate))
    levels, _ = _window_levels(mono * mono, width, int(round(SMOOTH_HOP_S * rate)))
    return levels


def median_share(levels):
    """Share of the time the level lies within 2 dB of its median."""
    return float(np.mean(np.abs(levels - np.median(levels)) <= MEDIAN_BAND_DB))


def swell_peaks(levels, hop_s=SMOOTH_HOP_S):
    """Indices of the swells of a circular level curve: local peaks that stand at least 3 dB
    above the deeper of the two lowest points that separate them from higher ground on
    either side (topographic prominence), the higher of two peaks closer than 1.5 s kept."""
    n = len(levels)
    tiled = np.concatenate((levels, levels, levels))
    peaks = []
    for i in range(n):
        here = levels[i]
        if not (here >= levels[i - 1] and here > levels[(i + 1) % n]):
            continue
        cols = []
        for step in (-1, 1):
            lowest = here
            for k in range(1, n):
                v = tiled[n + i + step * k]
                if v > here:
                    break
                lowest = min(lowest, v)
            cols.append(lowest)
        if here - max(cols) >= SWELL_PROMINENCE_DB:
            peaks.append(i)
    spacing = SWELL_SPACING_S / hop_s
    kept = []
    for i in sorted(peaks, key=lambda p: -levels[p]):
        if all(min(abs(i - j), n - abs(i - j)) >= spacing for j in kept):
            kept.append(i)
    return sorted(kept)


def neighbourhood_bins(k, size, rate):
    """Half-width in bins of the neighbourhood a tone at bin k is judged against."""
    hz = max(TONE_NEIGHBOURS_MIN_HZ, TONE_NEIGHBOURS_SHARE * k * rate / size)
    return max(2, int(round(hz * size / rate)))


def steady_tones(mono, rate):
    """Frequencies (Hz) of the tones that stand more than 15 dB over the spectrum around
    them (the median of the bins within a tenth of their frequency, at least 20 Hz) in more
    than half of the 0.2 s frames."""
    size = int(round(TONE_FRAME_S * rate))
    count = len(mono) // size
    if count == 0:
        return []
    frames = mono[:count * size].reshape(count, size) * np.hanning(size)
    spectra = 10.0 * np.log10(np.abs(np.fft.rfft(frames, axis=1)) ** 2 + 1e-30)
    f = np.fft.rfftfreq(size, 1.0 / rate)
    # the median of the bins around each (within a tenth of its frequency, at least 20 Hz),
    # taken at centres half a neighbourhood apart and drawn between
    bins = np.arange(spectra.shape[1])
    centres, c = [], 0
    while c < len(bins):
        centres.append(c)
        c += max(1, neighbourhood_bins(c, size, rate) // 2)
    medians = np.stack([np.median(spectra[:, max(0, c - w):c + w + 1], axis=1)
                        for c in centres for w in [neighbourhood_bins(c, size, rate)]], axis=1)
    background = np.stack([np.interp(bins, centres, row) for row in medians])
    peak = (spectra > background + TONE_ABOVE_DB)
    peak[:, 1:-1] &= (spectra[:, 1:-1] >= spectra[:, :-2]) & (spectra[:, 1:-1] >= spectra[:, 2:])
    # a tone drifting by a bin between frames still counts as the same tone
    near = peak.copy()
    near[:, 1:] |= peak[:, :-1]
    near[:, :-1] |= peak[:, 1:]
    share = near.mean(axis=0)
    in_range = (f >= TONE_RANGE_HZ[0]) & (f <= TONE_RANGE_HZ[1])
    held = np.nonzero((share > TONE_SHARE) & in_range)[0]
    tones = []
    for k in held:  # one frequency per run of neighbouring bins, the most persistent
        if tones and k - tones[-1][-1] <= 2:
            tones[-1].append(k)
        else:
            tones.append([k])
    return [float(f[max(run, key=lambda b: share[b])]) for run in tones]


def offset_levels(pcm, rate):
    """DC (the worst channel's mean over its RMS) and rumble (5-20 Hz RMS over the RMS),
    in dB."""
    rms = np.sqrt((pcm * pcm).mean(axis=0)) + 1e-30
    dc = 20.0 * np.log10(np.abs(pcm.mean(axis=0)) / rms + 1e-30).max()
    rumble = _band(pcm, rate, *RUMBLE_BAND_HZ)
    rumble_db = 20.0 * np.log10(np.sqrt((rumble * rumble).mean(axis=0)) / rms + 1e-30).max()
    return float(dc), float(rumble_db)


def resampled(pcm, rate, new_rate):
    """Each channel of a period resampled (figures.resample), frames x channels."""
    return np.stack([figures.resample(pcm[:, c], rate, new_rate) for c in range(pcm.shape[1])],
                    axis=1)


def measure(pcm, rate, fast=None, fast_rate=None):
    """Every listener figure of one period (frames x channels at the file's rate). `fast`
    is the same period resampled to a length that transforms fast (exact for a loop, a few
    samples longer) at `fast_rate`, for the band figures; made here when not given."""
    pcm = np.asarray(pcm, dtype=np.float64)
    if pcm.ndim == 1:
        pcm = pcm[:, None]
    if fast is None:
        fast, fast_rate = resampled(pcm, rate, rate), rate
    mono = pcm.mean(axis=1)
    floor, seam = quiet_levels(mono, rate)
    levels = smoothed_level(mono, rate)
    seconds = len(pcm) / rate
    dc, rumble = offset_levels(fast, fast_rate)
    result = {
        "channels": pcm.shape[1],
        "loop_seconds": seconds,
        "floor_db": floor,
        "seam_db": seam,
        "median_share": median_share(levels),
        "swells_per_min": len(swell_peaks(levels)) * 60.0 / seconds,
        "steady_tones_hz": steady_tones(mono, rate),
        "dc_db": dc,
        "rumble_db": rumble,
        "correlation": None,
        "low_correlation": None,
    }
    if pcm.shape[1] == 2:
        result["correlation"] = correlation(pcm[:, 0], pcm[:, 1])
        low = _band(fast, fast_rate, *LOW_BAND_HZ)
        result["low_correlation"] = correlation(low[:, 0], low[:, 1])
    return result
