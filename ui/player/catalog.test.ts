import { existsSync, readdirSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { defaultVolumes, findSound, SOUND_CATALOG } from "./catalog";

const soundsDir = resolve(import.meta.dirname, "../sounds");

describe("sound catalogue", () => {
  it("has unique ids, each with its loop under /sounds and a volume from 0 to 1", () => {
    const ids = SOUND_CATALOG.map((sound) => sound.id);
    expect(new Set(ids).size).toBe(ids.length);
    for (const sound of SOUND_CATALOG) {
      expect(sound.src).toBe(`/sounds/${sound.id}.m4a`);
      expect(sound.defaultVolume).toBeGreaterThanOrEqual(0);
      expect(sound.defaultVolume).toBeLessThanOrEqual(1);
      expect(findSound(sound.id)).toBe(sound);
    }
    expect(Object.keys(defaultVolumes())).toEqual(ids);
  });

  it.skipIf(!existsSync(soundsDir))("matches the loop files shipped in ui/sounds", () => {
    const files = readdirSync(soundsDir).filter((name) => name.endsWith(".m4a"));
    expect(files.sort()).toEqual(SOUND_CATALOG.map((sound) => `${sound.id}.m4a`).sort());
  });
});
