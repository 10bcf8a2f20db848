// Longer than any run the timer or a listening stretch can make (over thirty years); beyond it
// a figure is noise.
const MAX_SECONDS = 1e9;
// The end of the year 9999: later dates have no four-digit year to write (nor earlier than 1970
// a place in a history of runs made by this app).
const MAX_TIME = 253_402_300_799_999;

export type Fields = Record<string, unknown>;

export const isObject = (value: unknown): value is Fields =>
  typeof value === "object" && value !== null && !Array.isArray(value);

export const isSeconds = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value) && value >= 0 && value <= MAX_SECONDS;

export const isTime = (value: unknown): value is number =>
  typeof value === "number" && Number.isFinite(value) && value >= 0 && value <= MAX_TIME;

export const isOptionalText = (value: unknown) => value === undefined || typeof value === "string";

export const isTextList = (value: unknown): value is string[] =>
  Array.isArray(value) && value.every((item) => typeof item === "string");

/** The id of a stored element, when it has one; elements without stay as they are. */
export function storedId(value: unknown): string | null {
  return isObject(value) && typeof value.id === "string" ? value.id : null;
}

/**
 * The elements of `list` whose id is neither in `seen` nor came earlier in the list; the ids
 * kept join `seen`. Elements without an id are all kept.
 */
export function firstOfEachId(list: readonly unknown[], seen: Set<string>): unknown[] {
  return list.filter((entry) => {
    const id = storedId(entry);
    if (id === null) return true;
    if (seen.has(id)) return false;
    seen.add(id);
    return true;
  });
}
