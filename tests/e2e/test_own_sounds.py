"""The user's own sounds in the real app: `murmel import` copies generated files of every format
Debian's GStreamer decodes into the data folder, the page's bridge lists them, the mixer plays
one at the catalogue's loudness after its original is gone, files that are no sound are refused
with their reasons and change nothing, and the list is there again at the next start."""

import hashlib
import json
import re
import shutil
import subprocess
import time
import wave
from array import array

import pytest

from harness import screen, xwin
from harness.audio import RATE
from harness.wait import wait_equal, wait_until
from test_player import BAR, button, park_pointer, pressed, seeding, stored_settings
from test_preferences import click_button, start
from test_remote import finished


def generate(folder):
    """A WAV and a FLAC made with sox, and the WAV encoded with gst-launch as each lossy
    format this machine's plugins encode: {name: path}."""
    folder.mkdir(parents=True, exist_ok=True)
    wav = folder / "Pink rain.wav"
    flac = folder / "Brown river.flac"
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", str(wav),
                    "synth", "12", "pinknoise", "gain", "-30"], check=True)
    subprocess.run(["sox", "-n", "-r", "48000", "-c", "1", str(flac),
                    "synth", "8", "brownnoise", "gain", "-12"], check=True)
    files = {"wav": wav, "flac": flac}
    encoders = {
        "ogg": "audioconvert ! vorbisenc ! oggmux",
        "opus": "audioconvert ! audioresample ! opusenc ! oggmux",
        "mp3": "audioconvert ! lamemp3enc ! id3v2mux",
        "m4a": "audioconvert ! avenc_aac ! mp4mux",
    }
    for extension, chain in encoders.items():
        out = folder / f"Encoded {extension}.{extension}"
        command = (f"gst-launch-1.0 -q filesrc location=\"{wav}\" ! wavparse ! {chain} ! "
                   f"filesink location=\"{out}\"")
        if subprocess.run(command, shell=True, capture_output=True).returncode == 0:
            files[extension] = out
    return files


def murmel_import(app, *paths):
    done = finished(app, str(app.binary), "import", *[str(p) for p in paths])
    return done.returncode, done.stdout, done.stderr


def copies(app):
    folder = app.data_dir / "sounds"
    return sorted(p.name for p in folder.iterdir()) if folder.exists() else []


def integrated_loudness(samples, path):
    """EBU R128 integrated loudness of interleaved stereo float samples, as ffmpeg measures it."""
    pcm = array("h", (max(-32768, min(32767, round(s * 32767))) for s in samples))
    with wave.open(str(path), "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(pcm.tobytes())
    measured = subprocess.run(["ffmpeg", "-nostats", "-hide_banner", "-i", str(path), "-af",
                               "ebur128", "-f", "null", "-"], capture_output=True, text=True)
    found = re.findall(r"I:\s+(-?[\d.]+) LUFS", measured.stderr)
    assert found, measured.stderr
    return float(found[-1])


def played_loudness(page, recording, sound_id, src, tmp_path):
    """Plays one loop alone at gain 1 for a few seconds; its loudness on the sink."""
    page.invoke("mixer|load", {"id": sound_id, "src": src})
    sent = time.monotonic()
    page.invoke("mixer|play", {"id": sound_id, "gain": 1})
    start = recording.wait_audible(after=sent)
    recording.wait_until_recorded(start + 6.5)
    page.invoke("mixer|stop", {"id": sound_id})
    return integrated_loudness(recording.samples(start + 0.5, start + 6.5),
                               tmp_path / f"{sound_id}.wav")


def test_imported_sounds_are_copied_listed_played_at_the_catalogues_level_and_kept(
        launch, recording, tmp_path):
    running = launch(page=True)
    app, page = running.app, running.page
    files = generate(tmp_path / "music")
    for required in ("wav", "flac", "ogg", "opus", "mp3", "m4a"):
        assert required in files, f"this machine's GStreamer cannot make {required} files"

    status, out, err = murmel_import(app, files["wav"])
    assert (status, out, err) == (0, "Added 1 sound\n", ""), (status, out, err)
    # The rest in one command, the WAV again among them: one sound per content.
    rest = [files[kind] for kind in ("flac", "ogg", "opus", "mp3", "m4a")]
    status, out, err = murmel_import(app, *rest, files["wav"])
    assert status == 0, err
    assert out == "Added 5 sounds\nPink rain is already in your sounds\n", out

    listed = page.invoke("sounds|list")
    names = [sound["name"] for sound in listed["sounds"]]
    assert names == ["Pink rain", "Brown river", "Encoded ogg", "Encoded opus", "Encoded mp3",
                     "Encoded m4a"], names
    assert all(re.fullmatch(r"custom-[0-9a-f]{12}", s["id"]) for s in listed["sounds"])
    stored = json.loads((app.data_dir / "sounds.json").read_text())
    assert sorted(s["file"] for s in stored["sounds"]) == copies(app)
    for sound in stored["sounds"]:
        assert sound["id"] == "custom-" + sound["sha256"][:12]
    flac = next(s for s in stored["sounds"] if s["name"] == "Brown river")
    assert flac["file"].endswith(".flac")
    assert (app.data_dir / "sounds" / flac["file"]).read_bytes() == files["flac"].read_bytes()
    assert abs(flac["durationSeconds"] - 8) < 0.05

    # Files that are no sound: their reasons, and nothing changed.
    before = ((app.data_dir / "sounds.json").read_bytes(), copies(app))
    text = tmp_path / "music" / "notes.mp3"
    text.write_text("These are my notes, not a sound.\n" * 20)
    empty = tmp_path / "music" / "empty.wav"
    empty.write_bytes(b"")
    status, out, err = murmel_import(app, text, empty)
    assert status == 1, (out, err)
    assert out == ""
    lines = err.splitlines()
    assert len(lines) == 2, err
    assert lines[0].startswith("notes.mp3: Not a sound file"), err
    assert lines[1] == "empty.wav is empty", err
    assert ((app.data_dir / "sounds.json").read_bytes(), copies(app)) == before
    assert page.invoke("sounds|list") == listed

    # The original gone, the copy plays, as loud as a built-in loop at the same volume.
    wav_sound = next(s for s in listed["sounds"] if s["name"] == "Pink rain")
    files["wav"].unlink()
    own = played_loudness(page, recording, wav_sound["id"], "own:" + wav_sound["id"], tmp_path)
    builtin = played_loudness(page, recording, "rain", "/sounds/rain.m4a", tmp_path)
    assert abs(own - builtin) <= 3, f"own sound {own} LUFS, rain {builtin} LUFS"

    # The next start (the same data folder) has them all.
    app.stop()
    running.driver.close()
    running.driver = None

    def same_data(next_app):
        shutil.copytree(app.data_home, next_app.data_home)

    again = launch(page=True, prepare=same_data)
    assert again.page.invoke("sounds|list") == listed
    figures = again.page.invoke("mixer|load", {"id": flac["id"], "src": "own:" + flac["id"]})
    assert figures["channels"] == 1
    assert figures["frames"] == 8 * 44100 - 11025, figures


def test_an_import_with_none_running_starts_murmel_and_adds_the_sound(launch, tmp_path):
    files = generate(tmp_path / "music")
    running = launch(page=True, arguments=["import", str(files["flac"])])
    page = running.page
    listed = wait_until(lambda: (found := page.invoke("sounds|list"))["sounds"] and found,
                        timeout=60, what="the started app's import")
    assert [s["name"] for s in listed["sounds"]] == ["Brown river"]
    assert "Added 1 sound" in running.app.stdout()


# --- the page and the shell together ---------------------------------------------------------

OWN_LIST = "section[aria-labelledby=own-sounds-title] ul"
BUILT_IN_PAGES = 6  # 18 sounds, 3 on each of the bar's pages

VALUES_IN = "return [...document.querySelectorAll(arguments[0])].map((e) => e.value);"
LABELS_IN = """
return [...document.querySelectorAll(arguments[0])].map((e) => e.getAttribute('aria-label'));
"""

# Types a new name into a controlled field the way typing does, then leaves it.
RENAME = """
const [label, name] = arguments;
const input = document.querySelector(`input[aria-label="${label}"]`);
if (!input) return false;
input.focus();
Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, name);
input.dispatchEvent(new Event('input', { bubbles: true }));
input.blur();
return true;
"""


def own_names_in_preferences(page):
    return page.execute(VALUES_IN, f"{OWN_LIST} input")


def bar_tiles(page):
    """The labels of the sound tiles on the bar's page."""
    labels = page.execute(LABELS_IN, f"{BAR} button")
    if "Previous sounds" not in labels or "Next sounds" not in labels:
        return []
    return labels[labels.index("Previous sounds") + 1:labels.index("Next sounds")]


def sha256(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def content_id(path):
    return "custom-" + sha256(path)[:12]


def imported_then_started(launch, files, **settings):
    """Imports the WAV and the FLAC in a first run, then starts again on the same data folder
    with these settings stored."""
    first = launch()
    status, out, err = murmel_import(first.app, files["wav"], files["flac"])
    assert (status, out, err) == (0, "Added 2 sounds\n", "")
    first.app.stop()

    def same_data(app):
        shutil.copytree(first.app.data_home, app.data_home)
        seeding(**settings)(app)

    return start(launch, prepare=same_data)


def test_imported_sounds_show_in_preferences_and_the_bar_play_rename_and_remove(
        launch, recording, tmp_path):
    files = generate(tmp_path / "music")
    wav_id, flac_id = content_id(files["wav"]), content_id(files["flac"])
    # The next start has them, and a preset that holds one.
    preset = {"id": "evening", "name": "Evening", "activeSounds": ["rain", flac_id],
              "volumes": {"rain": 0.5, flac_id: 0.5}, "createdAt": 1_700_000_000_000}
    running = imported_then_started(launch, files, mixPresets=[preset])
    page, app = running.page, running.app
    wait_until(lambda: page.execute("return !!document.querySelector(arguments[0])", BAR),
               what="the bar")

    # The bar's last page: the two own sounds after the built-in ones.
    for _ in range(BUILT_IN_PAGES):
        button(page, "Next sounds").click()
    wait_equal(lambda: bar_tiles(page), ["Pink rain", "Brown river"], timeout=30,
               what="the own sounds on the bar's page after the built-in ones")
    clicked = time.monotonic()
    button(page, "Pink rain").click()
    recording.wait_audible(after=clicked)
    assert pressed(page, BAR) == ["Pink rain"]
    button(page, "Pink rain").click()

    running.tray.click("Sound Mixer")
    wait_equal(lambda: own_names_in_preferences(page), ["Pink rain", "Brown river"],
               timeout=30, what="the own sounds in the Sounds section")
    mixer = page.execute(LABELS_IN, 'section[aria-label="Sound Mixer"] button[aria-pressed]')
    assert len(mixer) == 20 and mixer[:2] == ["Stream", "Fire"], mixer
    assert mixer[18:] == ["Pink rain", "Brown river"], mixer

    wait_until(lambda: page.execute(RENAME, "Name of Pink rain", "Rain on tin"), timeout=30,
               what="the name field")
    wait_until(lambda: [s["name"] for s in page.invoke("sounds|list")["sounds"]]
               == ["Rain on tin", "Brown river"], timeout=30, what="the rename in the list")
    wait_equal(lambda: bar_tiles(page), ["Rain on tin", "Brown river"], timeout=30,
               what="the new name on the bar's tile")

    flac_copy = app.data_dir / "sounds" / f"{sha256(files['flac'])}.flac"
    assert flac_copy.exists()
    click_button(page, "Remove Brown river")
    click_button(page, "Remove")
    wait_until(lambda: not flac_copy.exists(), timeout=30, what="the copy deleted")
    wait_until(lambda: own_names_in_preferences(page) == ["Rain on tin"], timeout=30,
               what="the sound gone from the Sounds section")
    wait_equal(lambda: bar_tiles(page), ["Rain on tin"], timeout=30,
               what="the sound gone from the bar")

    # The preset that held it says so.
    click_button(page, "Evening")
    wait_equal(lambda: page.execute(
        "const l = document.querySelector('ul[aria-label=\"My Presets\"]');"
        "return l && l.innerText.trim()"), "Evening\nBrown river was removed", timeout=30,
        what="the preset's note")

    # From the command line, by id.
    done = finished(app, str(app.binary), "sound", wav_id)
    assert done.returncode == 0, done.stderr
    wait_until(lambda: wav_id in ((stored_settings(app) or {}).get("activeSounds") or []),
               timeout=30, what="the own sound switched on from the command line")


def test_a_stored_mix_with_an_own_sound_plays_it_after_the_next_start(launch, recording, tmp_path):
    files = generate(tmp_path / "music")
    wav_id = content_id(files["wav"])
    started = time.monotonic()
    running = imported_then_started(launch, files, activeSounds=[wav_id], volumes={wav_id: 0.8})
    # Only the own sound is selected: anything on the sink is it, restored before the page knew
    # the list of own sounds, and not dropped as gone once it did.
    recording.wait_audible(after=started)
    assert stored_settings(running.app)["activeSounds"] == [wav_id]


SCROLL_TO_OWN = """
const list = document.querySelector('#own-sounds-title');
if (!list) return false;
list.scrollIntoView({ block: 'start' });
return true;
"""


@pytest.mark.parametrize("lang", ["en", "ko"])
def test_screenshot_of_the_sounds_section_with_two_own_sounds(launch, tmp_path, lang):
    files = generate(tmp_path / "music")
    running = start(launch, ui=lang)
    page, app = running.page, running.app
    status, out, err = murmel_import(app, files["wav"], files["flac"])
    assert status == 0, err
    done = finished(app, str(app.binary), "preferences", "sounds")
    assert done.returncode == 0, done.stderr
    wait_equal(lambda: own_names_in_preferences(page), ["Pink rain", "Brown river"],
               timeout=30, what="the own sounds listed")
    wait_until(lambda: page.execute(SCROLL_TO_OWN), timeout=30, what="the own sounds' heading")
    window = xwin.find_one(pid=app.pid, title="Murmel", viewable=True)
    geometry = wait_until(lambda: (g := window.geometry()).width == 860 and g, timeout=30,
                          what="the Preferences view's window")
    # No hover left by an earlier test lights up a row.
    park_pointer()
    page.wait_at_rest()
    path = screen.save_png(geometry, screen.capture(geometry), tmp_path / f"own-sounds-{lang}.png")
    print(f"{lang}: {path}")
