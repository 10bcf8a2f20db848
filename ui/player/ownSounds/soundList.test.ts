import { describe, expect, it, vi } from "vitest";
import { readOwnSoundList } from "../../bridge";
import { fakeSoundSource, ownSound, readSoundList } from "../../test/fakeOwnSounds";
import { SOUND_CATALOG } from "../catalog";
import { SoundList } from "./soundList";

const TIN = ownSound("aaa", "Rain on tin");
const BIRDS = ownSound("bbb", "Garden birds");
const GONE = "custom-ccc000000000";

describe("the sound list", () => {
  it("lists the catalogue, then the own sounds in the shell's order, with the own: source", async () => {
    const { list } = await readSoundList([TIN, BIRDS]);
    const { sounds } = list.getState();
    expect(sounds.slice(0, 18)).toEqual(SOUND_CATALOG);
    expect(
      sounds.slice(18).map(({ id, label, src, category }) => [id, label, src, category]),
    ).toEqual([
      [TIN.id, "Rain on tin", `own:${TIN.id}`, "own"],
      [BIRDS.id, "Garden birds", `own:${BIRDS.id}`, "own"],
    ]);
  });

  it("finds built-in and own sounds, names removed ones, and knows which ids are gone", async () => {
    const { list } = await readSoundList([TIN], { [GONE]: "Old kettle" });
    expect(list.find("rain")?.label).toBe("Rain");
    expect(list.find(TIN.id)?.label).toBe("Rain on tin");
    expect(list.find(GONE)).toBeUndefined();
    expect(list.recordedSound(GONE)?.label).toBe("Old kettle");
    expect(list.recordedSound("custom-ddd000000000")).toBeUndefined();
    // History may hold any id: none of them reads the record's inherited fields.
    expect(list.recordedSound("constructor")).toBeUndefined();
    expect(list.nameOf(GONE)).toBe("Old kettle");
    expect([TIN.id, GONE, "custom-ddd000000000", "kazoo"].map(list.isGone)).toEqual([
      false,
      true,
      true,
      // Not an own sound's id: not the list's to say.
      false,
    ]);
  });

  it("knows no own sound gone before its read, nor after a read that failed", async () => {
    const source = fakeSoundSource();
    const list = new SoundList(source, { error: vi.fn() });
    const started = list.start();
    expect(list.isGone(GONE)).toBe(false);
    source.answer(new Error("sounds.json is not an object"));
    await started;
    expect(list.getState()).toMatchObject({ known: false, error: "sounds.json is not an object" });
    expect(list.isGone(GONE)).toBe(false);
    // An answer's change is not taken for the whole list while none was read.
    list.added([TIN]);
    expect(list.getState().own).toEqual([]);
  });

  it("follows the shell's announcements, also one made while the first read is on its way", async () => {
    const source = fakeSoundSource();
    const list = new SoundList(source);
    const listener = vi.fn();
    list.subscribe(listener);
    const started = list.start();
    await Promise.resolve();
    source.announce({ sounds: [TIN, BIRDS], removed: {} });
    // The read was asked for before the announcement: its older answer is not taken.
    source.answer({ sounds: [TIN], removed: {} });
    await started;
    expect(list.getState().own).toEqual([TIN, BIRDS]);
    source.announce({ sounds: [BIRDS], removed: { [TIN.id]: TIN.name } });
    expect(list.getState().own).toEqual([BIRDS]);
    expect(list.nameOf(TIN.id)).toBe("Rain on tin");
    expect(listener).toHaveBeenCalledTimes(2);
  });

  it("keeps a sound's object while its name stays, and makes a new one for a new name", async () => {
    const { list, source } = await readSoundList([TIN, BIRDS]);
    const [tin, birds] = list.getState().sounds.slice(18);
    source.announce({ sounds: [{ ...TIN, name: "Tin roof" }, BIRDS], removed: {} });
    const [renamed, same] = list.getState().sounds.slice(18);
    expect(same).toBe(birds);
    expect(renamed).not.toBe(tin);
    expect(renamed?.label).toBe("Tin roof");
  });

  it("applies the shell's answers whether or not their announcement came first", async () => {
    const { list } = await readSoundList([TIN]);
    list.added([TIN, BIRDS]);
    list.added([BIRDS]);
    expect(list.getState().own.map((sound) => sound.id)).toEqual([TIN.id, BIRDS.id]);
    list.renamed({ ...BIRDS, name: "Birds" });
    list.removedSound(TIN.id, "Rain on tin");
    list.removedSound(TIN.id, "Rain on tin");
    expect(list.getState().own).toEqual([{ ...BIRDS, name: "Birds" }]);
    expect(list.getState().removed).toEqual({ [TIN.id]: "Rain on tin" });
  });
});

describe("reading the shell's list", () => {
  it("keeps the entries with a valid id and a name, once each", () => {
    expect(
      readOwnSoundList({
        sounds: [
          TIN,
          { ...BIRDS, id: "custom-XYZ" },
          { ...BIRDS, name: "  " },
          { ...TIN, name: "Twice" },
          { id: BIRDS.id, name: " Garden birds " },
          "rain",
        ],
        removed: { [GONE]: "Old kettle", rain: "Rain", "custom-ddd000000000": 3 },
      }),
    ).toEqual({
      sounds: [TIN, { ...BIRDS, gainDb: 0, durationSeconds: 0, addedAt: "" }],
      removed: { [GONE]: "Old kettle" },
    });
    expect(readOwnSoundList(null)).toEqual({ sounds: [], removed: {} });
  });
});
