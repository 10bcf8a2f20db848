import { describe, expect, it } from "vitest";
import type { SoundEngineState } from "./engine/soundEngine";
import type { LofiPlaybackState } from "./lofi/lofiPlayback";
import { mediaStateOf, type MediaStateInputs } from "./mediaState";
import type { MixPreset } from "./presets";

const mix = (change: Partial<SoundEngineState> = {}): SoundEngineState => ({
  activeSounds: [],
  volumes: {},
  isMuted: false,
  masterVolume: 0.8,
  isPlaying: false,
  lastTriggerSource: "ui",
  ...change,
});
const lofi = (isPlaying: boolean): LofiPlaybackState => ({
  isPlaybackRequested: isPlaying,
  isPlaying,
  currentTrack: { id: "set-2", title: "Night Drive", artist: "Lo Fi", sources: ["https://x/1"] },
  currentSourceIndex: 1,
  totalSources: 2,
  volume: 0.5,
  lastTriggerSource: "ui",
});
const STUDY: MixPreset = {
  id: "study",
  name: "Study",
  activeSounds: ["rain", "fire"],
  volumes: {},
  createdAt: 1,
};

const inputs = (change: Partial<MediaStateInputs>): MediaStateInputs => ({
  mode: "noise",
  mix: mix(),
  lofi: lofi(false),
  presets: [STUDY],
  loadedPresetId: null,
  ...change,
});

describe("mediaStateOf", () => {
  it.each([
    ["nothing selected", {}, ["Stopped", "Murmel", "Murmel", ""]],
    [
      "a playing preset",
      { mix: mix({ activeSounds: ["fire", "rain"], isPlaying: true }) },
      ["Playing", "Study", "Murmel", "preset_study"],
    ],
    [
      "a muted mix of no preset",
      { mix: mix({ activeSounds: ["rain", "brown-noise"], isMuted: true }) },
      ["Paused", "Rain, Brown Noise", "Murmel", "mix_rain_brown-noise"],
    ],
    [
      "the playing stream",
      { mode: "lofi", lofi: lofi(true) },
      ["Playing", "Night Drive", "Lo Fi", "lofi_set-2_1"],
    ],
    ["the paused stream", { mode: "lofi" }, ["Paused", "Night Drive", "Lo Fi", "lofi_set-2_1"]],
    // Silent at master volume 0, the mix and the stream alike.
    [
      "a playing preset at master volume 0",
      { mix: mix({ activeSounds: ["fire", "rain"], isPlaying: true, masterVolume: 0 }) },
      ["Paused", "Study", "Murmel", "preset_study"],
    ],
    [
      "the playing stream at master volume 0",
      { mode: "lofi", mix: mix({ masterVolume: 0 }), lofi: lofi(true) },
      ["Paused", "Night Drive", "Lo Fi", "lofi_set-2_1"],
    ],
  ] as const)("%s", (_, change, [status, title, artist, track]) => {
    const given = inputs(change as Partial<MediaStateInputs>);
    expect(mediaStateOf(given)).toEqual({
      status,
      title,
      artist,
      track,
      volume: given.mix.masterVolume,
      canGoNext: true,
      canGoPrevious: true,
    });
  });

  it("has nowhere to go with no saved presets, but in Lofi mode", () => {
    const moves = (change: Partial<MediaStateInputs>) => {
      const { canGoNext, canGoPrevious } = mediaStateOf(inputs(change));
      return [canGoNext, canGoPrevious];
    };
    expect(moves({ presets: [] })).toEqual([false, false]);
    expect(moves({ presets: [], mode: "lofi" })).toEqual([true, true]);
  });
});
