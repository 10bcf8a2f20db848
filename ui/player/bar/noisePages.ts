import { SOUND_CATALOG, type Sound } from "../catalog";

export const SOUNDS_PER_PAGE = 3;
export const NOISE_PAGE_COUNT = Math.ceil(SOUND_CATALOG.length / SOUNDS_PER_PAGE);

/** The page `step` pages away from `page`, wrapping at both ends. */
export function turnPage(page: number, step: number): number {
  return (((page + step) % NOISE_PAGE_COUNT) + NOISE_PAGE_COUNT) % NOISE_PAGE_COUNT;
}

export function soundsOnPage(page: number): readonly Sound[] {
  return SOUND_CATALOG.slice(page * SOUNDS_PER_PAGE, (page + 1) * SOUNDS_PER_PAGE);
}
