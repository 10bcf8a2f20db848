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
  type LucideIcon,
} from "lucide-react";

/** `own` for the sounds the user added. */
export type SoundCategory = "nature" | "urban" | "music" | "own";

export interface Sound {
  readonly id: string;
  /** Shown as it is in every interface language. */
  readonly label: string;
  readonly src: string;
  /** Only labels analytics events; no screen groups by it. */
  readonly category: SoundCategory;
  readonly defaultVolume: number;
  readonly icon: LucideIcon;
}

function sound(
  id: string,
  label: string,
  category: SoundCategory,
  icon: LucideIcon,
  defaultVolume = 0.5,
): Sound {
  return { id, label, src: `/sounds/${id}.m4a`, category, defaultVolume, icon };
}

/** Every ambient loop the app ships, in display order; the engine visits them in this order too. */
export const SOUND_CATALOG: readonly Sound[] = Object.freeze([
  sound("stream", "Stream", "nature", Droplets),
  sound("fire", "Fire", "nature", Flame),
  sound("rain", "Rain", "nature", CloudRain),
  sound("wind", "Wind", "nature", Wind),
  sound("waves", "Waves", "nature", Waves),
  sound("forest", "Forest", "nature", Bird),
  sound("night", "Night", "nature", Moon),
  sound("thunder", "Thunder", "nature", CloudLightning),
  sound("train", "Train", "urban", TrainFront),
  sound("flight", "Flight", "urban", Plane),
  sound("keyboard", "Keyboard", "urban", Keyboard),
  sound("glass-fruit", "Glass Fruit", "music", Utensils),
  sound("cafe", "Cafe", "urban", Coffee),
  sound("pink-noise", "Pink Noise", "urban", AudioLines),
  sound("white-noise", "White Noise", "urban", Radio, 0.1),
  sound("brown-noise", "Brown Noise", "urban", AudioWaveform, 0.7),
  sound("leaves", "Leaves", "nature", Leaf),
  sound("dripping", "Dripping", "nature", Droplet),
]);

const SOUNDS_BY_ID: ReadonlyMap<string, Sound> = new Map(SOUND_CATALOG.map((s) => [s.id, s]));

/** A built-in sound by id; `findSound` also knows the user's own. */
export function findCatalogSound(id: string): Sound | undefined {
  return SOUNDS_BY_ID.get(id);
}

/** A fresh volume map holding every built-in sound's default volume. */
export function defaultVolumes(): Record<string, number> {
  return Object.fromEntries(SOUND_CATALOG.map((s) => [s.id, s.defaultVolume]));
}
