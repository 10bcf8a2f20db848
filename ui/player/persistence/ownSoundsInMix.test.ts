import { describe, expect, it, vi } from "vitest";
import { settle } from "../../test/fakeAudio";
import { fakeSoundSource, ownSound } from "../../test/fakeOwnSounds";
import { MemorySettings } from "../../test/memorySettings";
import { SoundEngine } from "../engine/soundEngine";
import { SoundList } from "../ownSounds/soundList";
import { PlayerSettings } from "./playerSettings";

const TIN = ownSound("aaa", "Rain on tin");
const KETTLE = ownSound("bbb", "Old kettle");
const NEVER = "custom-ccc000000000";

// A mix, a last mix and presets that hold an own sound still there, one since removed and one
// the list never had.
const STORED = {
  activeSounds: ["rain", TIN.id, KETTLE.id],
  volumes: { rain: 0.2, [TIN.id]: 0.7, [KETTLE.id]: 0.3 },
  lastMix: { activeSounds: [KETTLE.id], volumes: { [KETTLE.id]: 0.3 } },
  mixPresets: [
    {
      id: "p1",
      name: "Kitchen",
      activeSounds: [KETTLE.id, "fire", NEVER],
      volumes: { [KETTLE.id]: 0.3, fire: 0.5, [NEVER]: 0.4 },
      createdAt: 1,
    },
    { id: "p2", name: "Roof", activeSounds: [TIN.id], volumes: { [TIN.id]: 0.7 }, createdAt: 2 },
  ],
};

async function setUp(stored: unknown = STORED) {
  const storage = new MemorySettings(stored);
  const source = fakeSoundSource();
  const list = new SoundList(source, { error: vi.fn() });
  const engine = new SoundEngine({ log: { error: vi.fn(), warn: vi.fn() }, soundList: list });
  const settings = new PlayerSettings(engine, {
    storage,
    log: { error: vi.fn() },
    track: vi.fn(),
    soundList: list,
  });
  const listed = list.start();
  await settings.start();
  return { storage, source, list, engine, settings, listed };
}

const presetsOf = (settings: PlayerSettings) =>
  settings.getState().presets.map(({ name, activeSounds, volumes, removedSounds }) => ({
    name,
    activeSounds,
    volumes,
    removedSounds,
  }));

describe("own sounds in the mix and the presets", () => {
  it("keep their ids and volumes until the list has been read", async () => {
    const { engine, settings, storage } = await setUp();
    expect(engine.getState().activeSounds).toEqual(["rain", TIN.id, KETTLE.id]);
    expect(engine.getState().volumes).toMatchObject({ [TIN.id]: 0.7, [KETTLE.id]: 0.3 });
    expect(presetsOf(settings)[0]?.activeSounds).toEqual([KETTLE.id, "fire", NEVER]);
    expect(storage.writes).toEqual([]);
  });

  it("leave the mix, the last mix and the presets once the list no longer holds them, with a note", async () => {
    const { engine, settings, storage, source, listed } = await setUp();
    source.answer({ sounds: [TIN], removed: { [KETTLE.id]: "Old kettle" } });
    await listed;
    expect(engine.getState().activeSounds).toEqual(["rain", TIN.id]);
    expect(engine.getState().volumes).not.toHaveProperty(KETTLE.id);
    expect(presetsOf(settings)).toEqual([
      {
        name: "Kitchen",
        activeSounds: ["fire"],
        volumes: { fire: 0.5 },
        // A sound whose last name is lost is noted by its id.
        removedSounds: ["Old kettle", NEVER],
      },
      {
        name: "Roof",
        activeSounds: [TIN.id],
        volumes: { [TIN.id]: 0.7 },
        removedSounds: undefined,
      },
    ]);
    // The last mix was the one selected now.
    expect(settings.getState().lastMix?.activeSounds).toEqual(["rain", TIN.id]);
    await vi.waitFor(() =>
      expect(storage.last).toMatchObject({
        activeSounds: ["rain", TIN.id],
        mixPresets: [{ activeSounds: ["fire"], removedSounds: ["Old kettle", NEVER] }, {}],
      }),
    );
    expect(storage.last?.volumes).toMatchObject({ [TIN.id]: 0.7 });
  });

  it("stay when the list cannot be read", async () => {
    const { engine, settings, source, listed } = await setUp();
    source.answer(new Error("sounds.json is not an object"));
    await listed;
    await settle();
    expect(engine.getState().activeSounds).toEqual(["rain", TIN.id, KETTLE.id]);
    expect(presetsOf(settings)[0]?.activeSounds).toEqual([KETTLE.id, "fire", NEVER]);
  });

  it("leave them when a sound is removed while the app runs; saving the preset again ends the note", async () => {
    const { engine, settings, source, listed } = await setUp({
      ...STORED,
      lastMix: null,
      activeSounds: [TIN.id],
    });
    source.answer({ sounds: [TIN, KETTLE], removed: {} });
    await listed;
    expect(presetsOf(settings).map((preset) => preset.removedSounds)).toEqual([[NEVER], undefined]);

    source.announce({ sounds: [KETTLE], removed: { [TIN.id]: "Rain on tin" } });
    expect(engine.getState().activeSounds).toEqual([]);
    expect(presetsOf(settings)[1]).toMatchObject({
      activeSounds: [],
      removedSounds: ["Rain on tin"],
    });
    // The last mix held only the removed sound: Play has nothing of it to resume.
    expect(settings.mixToResume()?.activeSounds).toEqual([KETTLE.id, "fire"]);

    engine.toggleSound("rain");
    settings.updatePresetContent("p2");
    expect(presetsOf(settings)[1]).toMatchObject({
      activeSounds: ["rain"],
      removedSounds: undefined,
    });
  });
});

describe("own sounds in the engine", () => {
  it("get their default volume when switched on without one, and keep it in the mix", async () => {
    const { engine, source, listed } = await setUp({});
    source.answer({ sounds: [TIN], removed: {} });
    await listed;
    engine.toggleSound(TIN.id);
    expect(engine.getState().volumes[TIN.id]).toBe(0.5);
    engine.handleVolumeChange(TIN.id, 0.8);
    expect(engine.getState().volumes[TIN.id]).toBe(0.8);
  });
});
