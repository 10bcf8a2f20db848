import { describe, expect, it } from "vitest";
import { defaultVolumes } from "../catalog";
import { readPlayerFields, withPlayerFields } from "./playerFields";

const ids = () => {
  let n = 0;
  return () => `new-${(n += 1)}`;
};

const defaults = {
  activeSounds: [],
  volumes: defaultVolumes(),
  isMuted: false,
  masterVolume: 1,
  language: "en",
  mixPresets: [],
  lastMix: null,
};

describe("readPlayerFields", () => {
  it.each([
    ["nothing stored", null],
    ["a text", "settings"],
    ["a number", 42],
    ["an array", [{ activeSounds: ["rain"] }]],
    ["an empty record", {}],
    [
      "fields of the wrong type",
      { activeSounds: "rain", volumes: [0.3], isMuted: "yes", language: 7, mixPresets: {} },
    ],
  ])("gives the defaults for %s", (_case, record) => {
    expect(readPlayerFields(record, ids())).toEqual(defaults);
  });

  it("keeps what is usable and defaults the rest, field by field", () => {
    const fields = readPlayerFields(
      {
        activeSounds: ["rain", 3, "rain", "", "unknown-sound", null, "fire"],
        volumes: { rain: 0.25, fire: 1.5, wind: -0.1, waves: "0.3", night: null, forest: 0, x: 1 },
        isMuted: true,
        language: "ko",
      },
      ids(),
    );
    expect(fields.activeSounds).toEqual(["rain", "unknown-sound", "fire"]);
    expect(fields.volumes).toEqual({ ...defaultVolumes(), rain: 0.25, forest: 0 });
    expect(fields).toMatchObject({ isMuted: true, language: "ko", mixPresets: [] });
  });

  it.each([
    ["the stored last mix", { activeSounds: [], lastMix: { activeSounds: ["fire"] } }, ["fire"]],
    [
      "the selection, for a record without a usable last mix",
      { activeSounds: ["rain"], volumes: { rain: 0.3 }, lastMix: { activeSounds: [] } },
      ["rain"],
    ],
    ["nothing, with neither", { activeSounds: [], lastMix: "rain" }, null],
  ])("takes as the last mix %s", (_case, record, expected) => {
    const { lastMix } = readPlayerFields(record, ids());
    expect(lastMix?.activeSounds ?? null).toEqual(expected);
  });

  it("keeps the volumes of the last mix's sounds", () => {
    const stored = { lastMix: { activeSounds: ["rain", "fire"], volumes: { rain: 0.3, fire: 7 } } };
    expect(readPlayerFields(stored, ids()).lastMix).toEqual({
      activeSounds: ["rain", "fire"],
      volumes: { rain: 0.3, fire: 0.5 },
    });
  });

  it("repairs presets without losing them and drops entries that are not presets", () => {
    const { mixPresets } = readPlayerFields(
      {
        mixPresets: [
          {
            id: "a",
            name: "  Study  ",
            activeSounds: ["rain", "mystery"],
            volumes: { rain: 0.3, mystery: 0.2 },
            createdAt: 5,
          },
          "not a preset",
          {
            id: "b",
            name: "   ",
            activeSounds: ["fire"],
            volumes: { fire: 2 },
            createdAt: "old",
            lastUsedAt: 9,
          },
          null,
          { name: 12, activeSounds: "rain", volumes: null, createdAt: 7, lastUsedAt: "x" },
          { id: "c", name: "preset-4", activeSounds: ["white-noise"], createdAt: 8 },
        ],
      },
      ids(),
    );
    expect(mixPresets).toEqual([
      {
        id: "a",
        name: "Study",
        activeSounds: ["rain", "mystery"],
        volumes: { rain: 0.3, mystery: 0.2 },
        createdAt: 5,
      },
      {
        id: "b",
        name: "preset-5",
        activeSounds: ["fire"],
        volumes: { fire: 0.5 },
        createdAt: 0,
        lastUsedAt: 9,
      },
      { id: "new-1", name: "preset-6", activeSounds: [], volumes: {}, createdAt: 7 },
      {
        id: "c",
        name: "preset-4",
        activeSounds: ["white-noise"],
        volumes: { "white-noise": 0.1 },
        createdAt: 8,
      },
    ]);
  });
});

describe("withPlayerFields", () => {
  it("replaces only the player's own fields and keeps every other one", () => {
    const stored = {
      shortcuts: [{ action: "toggle-window", shortcut: "Alt+M", enabled: true }],
      futureField: { nested: [1, 2] },
      activeSounds: ["wind"],
      mixPresets: "broken",
    };
    const fields = { ...defaults, activeSounds: ["rain"], isMuted: true };
    expect(withPlayerFields(stored, fields)).toEqual({
      shortcuts: stored.shortcuts,
      futureField: stored.futureField,
      ...fields,
    });
  });

  it("starts a fresh record when the stored one is not an object", () => {
    expect(withPlayerFields(["junk"], defaults)).toEqual(defaults);
  });
});
