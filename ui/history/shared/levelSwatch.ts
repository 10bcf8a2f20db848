import type { Level } from "./weekGrid";

// Empty, then 30 %, 50 %, 70 % and all of the accent colour.
const LEVEL_CLASSES: Readonly<Record<Level, string>> = {
  0: "bg-white/[0.05] text-white/70",
  1: "bg-emerald-400/30 text-white/85",
  2: "bg-emerald-400/50 text-white/90",
  3: "bg-emerald-400/70 text-black/75",
  4: "bg-emerald-400 text-black/80",
};

export const LEVELS: readonly Level[] = [0, 1, 2, 3, 4];

export function levelClass(level: Level): string {
  return LEVEL_CLASSES[level];
}
