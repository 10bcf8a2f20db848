"""Compares a loop's figures with those of a real recording of its kind and gives verdicts.

The targets are one recording each; two real recordings of one kind differ too, so each
goal is a range around the target that such recordings share, not the target itself.
"""
import math

import figures

BAND_SHAPE_LIMIT_DB = 7.0
REPETITION_LIMIT = 0.35
# Loudness range: within a factor 1.6 either way, or 2 LU, whichever is wider.
LOUDNESS_RANGE_FACTOR, LOUDNESS_RANGE_SLACK_LU = 1.6, 2.0
# Onsets: within a factor 2 either way, or one per second, whichever is wider.
ONSET_FACTOR, ONSET_SLACK = 2.0, 1.0
# Modulation: within 6 dB, and any two depths below -25 dB count as alike (a 5 % ripple of
# the envelope is not heard as movement, so how far below that it lies does not matter).
MODULATION_SLACK_DB, MODULATION_INAUDIBLE_DB = 6.0, -25.0
MODULATION_KEYS = ("m0", "m1", "m2", "m3")


def compared_bands(loop_levels, loop_usable_hz, target):
    """Indices of the bands both can be compared in: from 40 Hz up to the lower usable
    bandwidth (a loop's band must lie wholly below its cut-off), where both have a level."""
    out = []
    for i, centre in enumerate(figures.BAND_CENTRES):
        if centre < figures.LOWEST_BAND_HZ or centre > target["usable_up_to_hz"] + 1.0:
            continue
        if centre * 2.0 ** (1.0 / 6.0) > loop_usable_hz:
            continue
        if loop_levels[i] is None or target["band_levels_db"][i] is None:
            continue
        out.append(i)
    return out


def band_shape(loop_levels, loop_usable_hz, target):
    """RMS of the level-matched (mean removed) band differences, and the differences."""
    bands = compared_bands(loop_levels, loop_usable_hz, target)
    diffs = [loop_levels[i] - target["band_levels_db"][i] for i in bands]
    if not diffs:
        return None, {}
    mean = sum(diffs) / len(diffs)
    matched = [d - mean for d in diffs]
    rms = math.sqrt(sum(d * d for d in matched) / len(matched))
    return rms, {figures.BAND_CENTRES[i]: d for i, d in zip(bands, matched)}


def _range(target, factor, slack):
    return max(0.0, min(target / factor, target - slack)), max(target * factor, target + slack)


def within(value, low, high):
    return value is not None and low <= value <= high


def modulation_alike(value, target):
    if value is None or target is None:
        return False
    if value < MODULATION_INAUDIBLE_DB and target < MODULATION_INAUDIBLE_DB:
        return True
    return abs(value - target) <= MODULATION_SLACK_DB


def verdicts(measured, target):
    """Rows (name, loop value, target value, goal text, met) for one loop. With no target
    (music) only the repetition goal applies."""
    rows = []
    repeat = measured["repetition"]
    if target is not None:
        rms, _ = band_shape(measured["band_levels_db"], measured["usable_up_to_hz"], target)
        rows.append(("band shape, RMS dB", rms, None, "<= %g" % BAND_SHAPE_LIMIT_DB,
                     rms is not None and rms <= BAND_SHAPE_LIMIT_DB))
        rows.append(("spectral centroid Hz", measured["spectral_centroid_hz"],
                     target["spectral_centroid_hz"], "", None))
        rows.append(("spectral flatness", measured["spectral_flatness"],
                     target["spectral_flatness"], "", None))
        key = "short_term_loudness_range_lu"
        low, high = _range(target[key], LOUDNESS_RANGE_FACTOR, LOUDNESS_RANGE_SLACK_LU)
        rows.append(("loudness range LU", measured[key], target[key],
                     "%.1f-%.1f" % (low, high), within(measured[key], low, high)))
        for db in figures.ONSET_THRESHOLDS_DB:
            key = "onsets_per_s_%ddb" % db
            low, high = _range(target[key], ONSET_FACTOR, ONSET_SLACK)
            rows.append(("onsets/s at %d dB" % db, measured[key], target[key],
                         "%.1f-%.1f" % (low, high), within(measured[key], low, high)))
        for key, label in (("envelope_modulation_db", "modulation"),
                           ("envelope_modulation_above_2khz_db", "modulation >2k")):
            for (low, high), name, value in zip(figures.MODULATION_BANDS_HZ, MODULATION_KEYS,
                                                measured[key]):
                wanted = target[key][name]
                rows.append(("%s %g-%g Hz dB" % (label, low, high), value, wanted,
                             "+-%g" % MODULATION_SLACK_DB, modulation_alike(value, wanted)))
    rows.append(("repetition peak", repeat["peak"], None, "< %g" % REPETITION_LIMIT,
                 repeat["peak"] < REPETITION_LIMIT))
    return [(n, v, t, g, None if met is None else bool(met)) for n, v, t, g, met in rows]


# The listener figures (scene.py): key, row name (which is also the goal's name), unit.
SCENE_FIGURES = (("seam_db", "seam", "dB"), ("floor_db", "floor", "dB"),
                 ("median_share", "median share", ""), ("swells_per_min", "swells", "/min"),
                 ("channels", "channels", ""), ("correlation", "correlation", ""),
                 ("low_correlation", "low correlation", "40-300 Hz"),
                 ("steady_tones", "steady tones", ""), ("dc_db", "DC", "dB"),
                 ("loop_seconds", "loop length", "s"))


def scene_goals_for(sid, table):
    """The listener goals of one loop: those for every loop ('*'), then its own."""
    out = dict(table.get("*", {}))
    out.update(table.get(sid, {}))
    return out


def _range_text(low, high):
    if low is None:
        return "<= %g" % high
    if high is None:
        return ">= %g" % low
    return "%g" % low if low == high else "%g-%g" % (low, high)


def scene_verdicts(scene, wanted):
    """Rows (name, value, None, goal text, met) for the listener figures: every figure is
    shown, those with a goal in `wanted` ({key: [low, high]}) are judged."""
    rows = []
    for key, name, unit in SCENE_FIGURES:
        value = len(scene["steady_tones_hz"]) if key == "steady_tones" else scene[key]
        label = name + (" " + unit if unit else "")
        if key not in wanted:
            rows.append((label, value, None, "", None))
            continue
        low, high = wanted[key]
        met = value is not None and (low is None or value >= low) and (
            high is None or value <= high)
        rows.append((label, value, None, _range_text(low, high), met))
    return rows


def goal_summary(rows):
    """Met or not per goal: band shape, loudness range, onsets, modulation, repetition and
    the listener goals."""
    groups = {"band shape": "band shape", "loudness range": "loudness range",
              "onsets": "onsets", "modulation": "modulation", "repetition": "repetition"}
    groups.update({name: name for _key, name, _unit in SCENE_FIGURES})
    summary = {}
    for name, _value, _target, _goal, met in rows:
        if met is None:
            continue
        group = next(g for prefix, g in groups.items() if name.startswith(prefix))
        summary[group] = summary.get(group, True) and met
    return summary


def regressions(met_now, baseline):
    """Goals the baseline lists as met ({id: [goal, ...]}) that are not met now
    ({id: {goal: met}}). A loop the baseline lists but that was not measured is skipped."""
    lost = []
    for sid, names in sorted(baseline.items()):
        if sid not in met_now:
            continue
        for name in names:
            if not met_now[sid].get(name, False):
                lost.append("%s: %s no longer within goal" % (sid, name))
    return lost
