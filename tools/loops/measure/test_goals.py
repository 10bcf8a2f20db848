"""Verdicts against the figures of a real recording."""
import pytest

import figures
import goals

CENTRES = figures.BAND_CENTRES


def target(levels, usable_hz=12700.0, **overrides):
    base = {
        "band_levels_db": levels,
        "usable_up_to_hz": usable_hz,
        "spectral_centroid_hz": 1000.0,
        "spectral_flatness": 0.1,
        "short_term_loudness_range_lu": 10.0,
        "onsets_per_s_6db": 4.0,
        "onsets_per_s_10db": 0.2,
        "envelope_modulation_db": {"m0": -10.0, "m1": -12.0, "m2": -30.0, "m3": -40.0},
        "envelope_modulation_above_2khz_db": {"m0": -10.0, "m1": -12.0, "m2": -14.0,
                                              "m3": -16.0},
    }
    base.update(overrides)
    return base


def measured(levels, usable_hz=22050.0, **overrides):
    base = {
        "band_levels_db": levels,
        "usable_up_to_hz": usable_hz,
        "spectral_centroid_hz": 1200.0,
        "spectral_flatness": 0.2,
        "short_term_loudness_range_lu": 10.0,
        "onsets_per_s_6db": 4.0,
        "onsets_per_s_10db": 0.2,
        "envelope_modulation_db": [-10.0, -12.0, -30.0, -40.0],
        "envelope_modulation_above_2khz_db": [-10.0, -12.0, -14.0, -16.0],
        "repetition": {"peak": 0.1, "lag_s": 3.0, "band_hz": [40.0, 250.0]},
    }
    base.update(overrides)
    return base


def flat(level=0.0):
    return [level] * len(CENTRES)


def test_band_shape_ignores_a_level_offset_and_measures_the_shape():
    assert goals.band_shape(flat(-40.0), 22050.0, target(flat(5.0)))[0] == pytest.approx(0.0)
    # One band 10 dB up among n: level-matched, the RMS is 10 * sqrt(n - 1) / n.
    levels = flat()
    levels[CENTRES.index(1000.0)] = 10.0
    rms, diffs = goals.band_shape(levels, 22050.0, target(flat()))
    n = len(diffs)
    assert rms == pytest.approx(10.0 * (n - 1) ** 0.5 / n)
    assert max(diffs, key=diffs.get) == 1000.0


@pytest.mark.parametrize("loop_usable, target_usable, lowest, highest", [
    (22050.0, 12700.0, 49.6, 12699.2),   # the recording's bandwidth limits
    (22050.0, 10000.0, 49.6, 8000.0),
    (12000.0, 16000.0, 49.6, 10079.4),   # a 24 kHz loop: its 12.7 kHz band is cut in half
])
def test_bands_compared_run_from_40_hz_to_the_lower_bandwidth(loop_usable, target_usable,
                                                               lowest, highest):
    bands = goals.compared_bands(flat(), loop_usable, target(flat(), target_usable))
    assert CENTRES[bands[0]] == pytest.approx(lowest, abs=0.1)
    assert CENTRES[bands[-1]] == pytest.approx(highest, abs=0.1)


def test_bands_without_a_level_are_left_out():
    levels = target(flat())["band_levels_db"][:]
    levels[CENTRES.index(1000.0)] = None
    bands = goals.compared_bands(flat(), 22050.0, target(levels))
    assert CENTRES.index(1000.0) not in bands


def rows_by_name(rows):
    return {name: met for name, _v, _t, _g, met in rows}


@pytest.mark.parametrize("overrides, failing", [
    ({}, set()),
    ({"short_term_loudness_range_lu": 5.0}, {"loudness range LU"}),        # under 10/1.6
    ({"short_term_loudness_range_lu": 16.0}, set()),
    ({"onsets_per_s_6db": 9.0}, {"onsets/s at 6 dB"}),                     # over twice 4
    ({"onsets_per_s_10db": 1.1}, set()),                                   # within one more
    ({"envelope_modulation_db": [-17.0, -12.0, -30.0, -40.0]}, {"modulation 0.05-0.5 Hz dB"}),
    # Both deeper than -25 dB: too faint a ripple to tell apart, however far apart.
    ({"envelope_modulation_db": [-10.0, -12.0, -50.0, -26.0]}, set()),
    ({"envelope_modulation_db": [-10.0, -12.0, -20.0, -40.0]}, {"modulation 2-8 Hz dB"}),
    ({"repetition": {"peak": 0.5, "lag_s": 4.0, "band_hz": [40.0, 250.0]}},
     {"repetition peak"}),
])
def test_verdicts(overrides, failing):
    rows = rows_by_name(goals.verdicts(measured(flat(), **overrides), target(flat())))
    assert {name for name, met in rows.items() if met is False} == failing
    assert rows["spectral centroid Hz"] is None  # shown, not judged


def test_band_shape_verdict_at_the_limit():
    levels = [(-1) ** i * 7.0 for i in range(len(CENTRES))]  # alternating +-7: RMS about 7
    rms, _ = goals.band_shape(levels, 22050.0, target(flat()))
    met = rows_by_name(goals.verdicts(measured(levels), target(flat())))["band shape, RMS dB"]
    assert met == (rms <= goals.BAND_SHAPE_LIMIT_DB)


def test_music_without_a_target_is_judged_on_repetition_only():
    rows = goals.verdicts(measured(flat()), None)
    assert [name for name, *_ in rows] == ["repetition peak"]
    assert goals.goal_summary(rows) == {"repetition": True}


def test_goal_summary_groups_the_rows():
    rows = goals.verdicts(measured(flat(), onsets_per_s_10db=5.0), target(flat()))
    assert goals.goal_summary(rows) == {"band shape": True, "loudness range": True,
                                        "onsets": False, "modulation": True,
                                        "repetition": True}


def test_regressions_name_goals_that_were_met_and_are_not_now():
    now = {"rain": {"band shape": False, "onsets": True}, "fire": {"onsets": True}}
    baseline = {"rain": ["band shape", "onsets"], "fire": ["onsets"], "wind": ["onsets"]}
    assert goals.regressions(now, baseline) == ["rain: band shape no longer within goal"]
