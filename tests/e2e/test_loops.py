"""Every shipped loop as the app's own web view decodes it: the catalogue length, sound at both
ends, and no click or drop-out where the loop wraps."""

import json
from pathlib import Path

import pytest

MEASURE_SCRIPT = Path(__file__).resolve().parents[2] / "tools" / "loops" / "check" / "decode.js"

# id: (sample rate, seconds) of each loop file.
CATALOGUE = {
    "stream": (44100, 113.453),
    "fire": (44100, 125.434),
    "rain": (44100, 149.908),
    "wind": (44100, 73.468),
    "waves": (44100, 98.685),
    "forest": (24000, 115.200),
    "night": (24000, 172.587),
    "thunder": (44100, 157.338),
    "train": (48000, 66.539),
    "flight": (24000, 60.075),
    "keyboard": (44100, 185.435),
    "glass-fruit": (44100, 8.034),
    "cafe": (48000, 131.029),
    "pink-noise": (44100, 41.192),
    "white-noise": (44100, 90.023),
    "brown-noise": (44100, 90.023),
    "leaves": (48000, 66.731),
    "dripping": (48000, 89.856),
}
EDGE_FLOOR = 10 ** (-60 / 20)  # the first and last 50 ms stay within 60 dB of the whole
WRAP_LULL_DB = 3  # the 50 ms at the wrap stay within 3 dB of the loop's 1st-percentile 50 ms

# WebDriver runs the text as a function body: the measuring script's functions, then the call.
DECODE = """
const [url, rate, done] = arguments;
decodeLoop(url, rate, false).then(
    (result) => done(JSON.stringify(result)),
    (error) => done(JSON.stringify({ error: String(error) })));
"""


@pytest.fixture(scope="module")
def decoded(session, tmp_path_factory):
    """All loops decoded in one app, so the suite starts the app once."""
    from harness import page as page_module
    from harness.app import App, build_setting

    if build_setting("MURMEL_AUTOMATION", "OFF").upper() not in ("ON", "TRUE", "1"):
        pytest.skip("the build has no WebDriver automation (cmake -DMURMEL_AUTOMATION=ON)")
    folder = tmp_path_factory.mktemp("loops")
    app = App(session, folder, automation=True)
    app.start()
    driver, page = page_module.attach(app, folder / "webdriver.log")
    script = MEASURE_SCRIPT.read_text() + DECODE
    results = {}
    try:
        for sound, (rate, _seconds) in CATALOGUE.items():
            reply = page.session.execute_async(
                script, f"/sounds/{sound}.m4a", rate, timeout=120
            )
            results[sound] = json.loads(reply)
    finally:
        driver.close()
        app.stop()
    return results


@pytest.mark.parametrize("sound", list(CATALOGUE))
def test_loop_decodes_seamlessly_in_the_app(decoded, sound):
    rate, seconds = CATALOGUE[sound]
    result = decoded[sound]
    assert "error" not in result, result.get("error")
    assert result["sampleRate"] == rate
    assert abs(result["frames"] - round(seconds * rate)) <= 1, result["frames"]
    for channel in result["channels"]:
        assert channel["seamJump"] <= channel["p999"], channel
        assert channel["rmsHead"] >= channel["rmsAll"] * EDGE_FLOOR, channel
        assert channel["rmsTail"] >= channel["rmsAll"] * EDGE_FLOOR, channel
    assert result["wrap"]["wrapDb"] >= result["wrap"]["quietDb"] - WRAP_LULL_DB, result["wrap"]
