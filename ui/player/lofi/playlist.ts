import type { LofiTrack } from "./lofiPlayback";

export type Playlist = readonly LofiTrack[];

export const FALLBACK_SET_ID = "fallback-set";

/** The built-in list, played until a valid playlist is found: one set of one song. */
export function fallbackPlaylist(songUrl: string): Playlist {
  return [
    { id: FALLBACK_SET_ID, title: "Offline / Fallback", artist: "Murmel", sources: [songUrl] },
  ];
}

const isText = (value: unknown): value is string => typeof value === "string";

function isHttpsUrl(value: unknown): value is string {
  if (!isText(value)) return false;
  // Only an absolute URL parses without a base.
  if (!URL.canParse(value)) return false;
  return new URL(value).protocol === "https:";
}

function readSet(value: unknown): LofiTrack | null {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return null;
  const { id, title, artist, sources, duration } = value as Record<string, unknown>;
  if (!isText(id) || id === "" || !isText(title) || !isText(artist)) return null;
  if (!Array.isArray(sources) || sources.length === 0 || !sources.every(isHttpsUrl)) return null;
  if (duration !== undefined && !isText(duration)) return null;
  // Only the known fields are kept, so that two lists compare by what they play.
  return duration === undefined
    ? { id, title, artist, sources: [...sources] }
    : { id, title, artist, sources: [...sources], duration };
}

/**
 * The playlist in a parsed manifest, or null when it is not a valid one: a non-empty array of
 * sets of which every one is valid. One bad set rejects the whole list.
 */
export function readPlaylist(value: unknown): Playlist | null {
  if (!Array.isArray(value) || value.length === 0) return null;
  const sets: LofiTrack[] = [];
  for (const element of value) {
    const set = readSet(element);
    if (set === null) return null;
    sets.push(set);
  }
  return sets;
}

/** Two lists are the same when their JSON texts are. */
export const samePlaylist = (a: Playlist, b: Playlist): boolean =>
  JSON.stringify(a) === JSON.stringify(b);
