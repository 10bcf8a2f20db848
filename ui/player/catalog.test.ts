import { existsSync, readdirSync } from "node:fs";
import { resolve } from "node:path";
import {
  AudioLines,
  AudioWaveform,
  Bird,
  CloudLightning,
  CloudRain,
  Coffee,
  Droplet,
  Droplets,
  Flame,
  Keyboard,
  Leaf,
  Moon,
  Plane,
  Radio,
  TrainFront,
  Utensils,
  Waves,
  Wind,
} from "lucide-react";
import { describe, expect, it } from "vitest";
import { defaultVolumes, findCatalogSound, SOUND_CATALOG } from "./catalog";

// The catalogue as users and analytics know it, row by row in display order. A row that
// changes here changes what people see, hear at first and what the events report.
// prettier-ignore
const CATALOGUE = [
  // id             label          category  volume  glyph
  ["stream",       "Stream",      "nature", 0.5,    Droplets],
  ["fire",         "Fire",        "nature", 0.5,    Flame],
  ["rain",         "Rain",        "nature", 0.5,    CloudRain],
  ["wind",         "Wind",        "nature", 0.5,    Wind],
  ["waves",        "Waves",       "nature", 0.5,    Waves],
  ["forest",       "Forest",      "nature", 0.5,    Bird],
  ["night",        "Night",       "nature", 0.5,    Moon],
  ["thunder",      "Thunder",     "nature", 0.5,    CloudLightning],
  ["train",        "Train",       "urban",  0.5,    TrainFront],
  ["flight",       "Flight",      "urban",  0.5,    Plane],
  ["keyboard",     "Keyboard",    "urban",  0.5,    Keyboard],
  ["glass-fruit",  "Glass Fruit", "music",  0.5,    Utensils],
  ["cafe",         "Cafe",        "urban",  0.5,    Coffee],
  ["pink-noise",   "Pink Noise",  "urban",  0.5,    AudioLines],
  ["white-noise",  "White Noise", "urban",  0.1,    Radio],
  ["brown-noise",  "Brown Noise", "urban",  0.7,    AudioWaveform],
  ["leaves",       "Leaves",      "nature", 0.5,    Leaf],
  ["dripping",     "Dripping",    "nature", 0.5,    Droplet],
] as const;

const soundsDir = resolve(import.meta.dirname, "../sounds");

describe("sound catalogue", () => {
  it("holds exactly the 18 sounds of its table, in display order", () => {
    expect(
      SOUND_CATALOG.map(({ id, label, src, category, defaultVolume, icon }) => [
        id,
        label,
        src,
        category,
        defaultVolume,
        icon,
      ]),
    ).toEqual(
      CATALOGUE.map(([id, label, category, volume, icon]) => [
        id,
        label,
        `/sounds/${id}.m4a`,
        category,
        volume,
        icon,
      ]),
    );
  });

  it("has unique ids, each with its loop under /sounds and a volume from 0 to 1", () => {
    const ids = SOUND_CATALOG.map((sound) => sound.id);
    expect(new Set(ids).size).toBe(ids.length);
    for (const sound of SOUND_CATALOG) {
      expect(sound.src).toBe(`/sounds/${sound.id}.m4a`);
      expect(sound.defaultVolume).toBeGreaterThanOrEqual(0);
      expect(sound.defaultVolume).toBeLessThanOrEqual(1);
      expect(findCatalogSound(sound.id)).toBe(sound);
    }
    expect(Object.keys(defaultVolumes())).toEqual(ids);
  });

  it.skipIf(!existsSync(soundsDir))("matches the loop files shipped in ui/sounds", () => {
    const files = readdirSync(soundsDir).filter((name) => name.endsWith(".m4a"));
    expect(files.sort()).toEqual(SOUND_CATALOG.map((sound) => `${sound.id}.m4a`).sort());
  });
});
