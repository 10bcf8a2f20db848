import { describe, expect, it, vi } from "vitest";
import { fakeLofi } from "../test/fakeLofi";
import { AudioMode, type AudioModeName } from "./audioMode";
import { SoundEngine } from "./engine/soundEngine";

interface Start {
  mode: AudioModeName;
  selection: string[];
  muted: boolean;
  lofiRequested: boolean;
}

function setUp({ mode, selection, muted, lofiRequested }: Start) {
  const engine = new SoundEngine({ log: { error: vi.fn(), warn: vi.fn() } });
  selection.forEach((id) => engine.toggleSound(id));
  if (muted) engine.toggleMute();
  const { lofi, togglePlayPause } = fakeLofi(lofiRequested);
  const audioMode = new AudioMode(engine, lofi);
  if (mode === "lofi") {
    // Reach lofi mode without touching the mix or the stream.
    audioMode.setMode("lofi");
    if (lofi.getState().isPlaybackRequested !== lofiRequested) lofi.togglePlayPause();
    if (engine.getState().isMuted !== muted) engine.toggleMute();
  }
  togglePlayPause.mockClear();
  return { engine, lofi, togglePlayPause, audioMode };
}

const playing = ["rain"];

describe("AudioMode.setMode", () => {
  it.each<[string, Start, AudioModeName, { muted: boolean; lofi: boolean; toggles: number }]>([
    [
      "to lofi mutes a playing mix and starts the stream",
      { mode: "noise", selection: playing, muted: false, lofiRequested: false },
      "lofi",
      { muted: true, lofi: true, toggles: 1 },
    ],
    [
      "to lofi with an empty selection leaves mute alone",
      { mode: "noise", selection: [], muted: false, lofiRequested: false },
      "lofi",
      { muted: false, lofi: true, toggles: 1 },
    ],
    [
      "to lofi while the stream is requested does not toggle it off",
      { mode: "lofi", selection: [], muted: false, lofiRequested: true },
      "lofi",
      { muted: false, lofi: true, toggles: 0 },
    ],
    [
      "to noise stops the stream and unmutes the mix",
      { mode: "lofi", selection: playing, muted: true, lofiRequested: true },
      "noise",
      { muted: false, lofi: false, toggles: 1 },
    ],
    [
      "to noise with an empty selection leaves mute alone",
      { mode: "lofi", selection: [], muted: true, lofiRequested: true },
      "noise",
      { muted: true, lofi: false, toggles: 1 },
    ],
    [
      "to noise runs its steps when already there",
      { mode: "noise", selection: playing, muted: true, lofiRequested: false },
      "noise",
      { muted: false, lofi: false, toggles: 0 },
    ],
  ])("%s", (_case, start, target, expected) => {
    const { engine, lofi, togglePlayPause, audioMode } = setUp(start);
    audioMode.setMode(target, "shortcut");
    expect(audioMode.getState()).toEqual({ mode: target, lastTriggerSource: "shortcut" });
    expect(engine.getState().isMuted).toBe(expected.muted);
    expect(lofi.getState().isPlaybackRequested).toBe(expected.lofi);
    expect(togglePlayPause).toHaveBeenCalledTimes(expected.toggles);
    togglePlayPause.mock.calls.forEach(([source]) => expect(source).toBe("shortcut"));
    if (expected.muted !== start.muted)
      expect(engine.getState().lastTriggerSource).toBe("shortcut");
  });
});

describe("AudioMode.toggleSound", () => {
  it("switching a sound on in lofi mode stops the stream and returns to noise, still muted", () => {
    const { engine, lofi, audioMode } = setUp({
      mode: "noise",
      selection: playing,
      muted: false,
      lofiRequested: false,
    });
    audioMode.setMode("lofi");
    audioMode.toggleSound("fire", "ui");
    expect(audioMode.getState().mode).toBe("noise");
    expect(lofi.getState().isPlaybackRequested).toBe(false);
    expect(engine.getState()).toMatchObject({ activeSounds: ["rain", "fire"], isMuted: true });
  });

  it("switching a sound off keeps the mode and the stream", () => {
    const { lofi, togglePlayPause, audioMode } = setUp({
      mode: "lofi",
      selection: playing,
      muted: true,
      lofiRequested: true,
    });
    audioMode.toggleSound("rain", "preset");
    expect(audioMode.getState()).toEqual({ mode: "lofi", lastTriggerSource: "preset" });
    expect(lofi.getState().isPlaybackRequested).toBe(true);
    expect(togglePlayPause).not.toHaveBeenCalled();
  });

  it("works without a lo-fi player: only the mix is acted on", () => {
    const engine = new SoundEngine({ log: { error: vi.fn(), warn: vi.fn() } });
    const audioMode = new AudioMode(engine);
    engine.toggleSound("rain");
    audioMode.setMode("lofi");
    expect(engine.getState().isMuted).toBe(true);
    audioMode.setMode("noise");
    expect(engine.getState().isMuted).toBe(false);
    expect(audioMode.getState().mode).toBe("noise");
  });
});
