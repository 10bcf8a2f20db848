import type { Sound } from "../catalog";
import { soundList } from "../ownSounds/soundList";

export const SOUNDS_PER_PAGE = 3;

export const pageCount = (sounds: readonly Sound[]): number =>
  Math.max(1, Math.ceil(sounds.length / SOUNDS_PER_PAGE));

/**
 * The page `step` pages away from `page` among `count` pages, wrapping at both ends; from a
 * page past the last, as from the last, which is the one shown.
 */
export function turnPage(
  page: number,
  step: number,
  count: number = pageCount(soundList.getState().sounds),
): number {
  const from = Math.min(page, count - 1);
  return (((from + step) % count) + count) % count;
}

/** The sounds on `page`; a page past the last (the list got shorter) shows the last one. */
export function soundsOnPage(sounds: readonly Sound[], page: number): readonly Sound[] {
  const shown = Math.min(page, pageCount(sounds) - 1);
  return sounds.slice(shown * SOUNDS_PER_PAGE, (shown + 1) * SOUNDS_PER_PAGE);
}
