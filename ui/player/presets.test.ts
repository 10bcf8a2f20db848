import { describe, expect, it } from "vitest";
import {
  defaultPresetName,
  isPresetModified,
  mostRecentPreset,
  presetAfter,
  presetNamed,
  presetOfSelection,
  type MixPreset,
} from "./presets";

const preset = (id: string, times: { createdAt: number; lastUsedAt?: number }): MixPreset => ({
  id,
  name: id,
  activeSounds: [],
  volumes: {},
  ...times,
});

describe("defaultPresetName", () => {
  it.each([
    [[], "preset-1"],
    [["preset-2", "preset-9", "Study"], "preset-10"],
    [["Study", "Sleep"], "preset-1"],
    [["preset-0"], "preset-1"],
    [["preset-007"], "preset-8"],
    [["preset-3a", "preset--4", "preset-", "Preset-5", " preset-6", "preset-2.5"], "preset-1"],
    [["preset-12", "preset-3"], "preset-13"],
  ])("with %j gives %s", (names, expected) => {
    expect(defaultPresetName(names.map((name) => ({ name })))).toBe(expected);
  });
});

describe("mostRecentPreset", () => {
  it("takes the greatest of lastUsedAt, or createdAt while unused; the earlier one on a tie", () => {
    const presets = [
      preset("a", { createdAt: 10 }),
      preset("b", { createdAt: 5, lastUsedAt: 30 }),
      preset("c", { createdAt: 30 }),
      preset("d", { createdAt: 20 }),
    ];
    expect(mostRecentPreset(presets)?.id).toBe("b");
    expect(mostRecentPreset(presets.slice(2))?.id).toBe("c");
    expect(mostRecentPreset([])).toBeUndefined();
  });
});

describe("isPresetModified", () => {
  const saved: MixPreset = {
    ...preset("p", { createdAt: 1 }),
    activeSounds: ["rain", "fire"],
    volumes: { rain: 0.4, fire: 0.6 },
  };
  const volumes = { rain: 0.4, fire: 0.6, wind: 0.5 };

  it.each([
    ["no preset", undefined, ["rain"], volumes, false],
    ["the same sounds in another order", saved, ["fire", "rain"], volumes, false],
    ["a sound more", saved, ["rain", "fire", "wind"], volumes, true],
    ["a sound less", saved, ["rain"], volumes, true],
    ["another sound instead", saved, ["rain", "wind"], volumes, true],
    ["a selected sound's volume moved", saved, ["rain", "fire"], { ...volumes, fire: 0.61 }, true],
    [
      "a sound without a volume in the mix",
      {
        ...saved,
        activeSounds: ["rain", "fire", "ghost"],
        volumes: { ...saved.volumes, ghost: 0.3 },
      },
      ["rain", "fire", "ghost"],
      volumes,
      false,
    ],
    ["an unselected sound's volume moved", saved, ["rain", "fire"], { ...volumes, wind: 1 }, false],
  ])("%s: %j", (_case, current, activeSounds, mix, expected) => {
    expect(isPresetModified(current, activeSounds, mix)).toBe(expected);
  });
});

describe("choosing a preset from outside", () => {
  const mix = (id: string, name: string, activeSounds: string[]): MixPreset => ({
    id,
    name,
    activeSounds,
    volumes: {},
    createdAt: 1,
  });
  const rain = mix("p1", "Rain", ["rain"]);
  const study = mix("p2", "Study", ["rain", "fire"]);
  const studyLower = mix("p3", "study", ["waves"]);
  const again = mix("p4", "Rain again", ["rain"]);
  const presets = [rain, study, studyLower, again];

  it.each([
    ["Study", study],
    ["study", studyLower],
    ["STUDY", study],
    [" Rain ", rain],
    ["Ocean", undefined],
  ])("by name %j", (name, expected) => {
    expect(presetNamed(presets, name)).toBe(expected);
  });

  it.each([
    [["fire", "rain"], null, study],
    [["rain"], null, rain],
    [["rain"], "p4", again],
    [["rain"], "p2", rain],
    [["waves", "fire"], null, undefined],
    [[], "p1", undefined],
  ] as const)("playing %j (loaded %s)", (sounds, loaded, expected) => {
    expect(presetOfSelection(presets, sounds, loaded)).toBe(expected);
  });

  it.each([
    [rain, 1, study],
    [again, 1, rain],
    [rain, -1, again],
    [undefined, 1, rain],
    [undefined, -1, again],
  ] as const)("from %j a step of %d", (current, step, expected) => {
    expect(presetAfter(presets, current, step)).toBe(expected);
  });

  it("has nothing to step to without presets", () => {
    expect(presetAfter([], undefined, 1)).toBeUndefined();
  });
});
