import type { LofiTrack } from "./lofiPlayback";

export type Playlist = readonly LofiTrack[];

export const FALLBACK_SET_ID = "fallback-set";

/** The built-in list, played until a valid playlist is found: one set of one song. */
export function fallbackPlaylist(songUrl: string): Playlist {
  return [
    { id: FALLBACK_SET_ID, title: "Offline / Fallback", artist: "Murmel", sources: [songUrl] },
  ];
}

/** Why a manifest is no playlist: the rule it breaks (`field`) and where, for a log line. */
export interface PlaylistProblem {
  readonly field: "list" | "set" | "id" | "title" | "artist" | "sources" | "duration";
  readonly message: string;
}

export type PlaylistCheck =
  | { readonly ok: true; readonly playlist: Playlist }
  | { readonly ok: false; readonly problem: PlaylistProblem };

const isText = (value: unknown): value is string => typeof value === "string";

// What a value is, as a rule it breaks names it.
function kindOf(value: unknown): string {
  if (value === undefined) return "nothing";
  if (value === null) return "null";
  if (Array.isArray(value)) return "a list";
  if (typeof value === "object") return "an object";
  return `a ${typeof value}`;
}

function isHttpsUrl(value: unknown): value is string {
  if (!isText(value)) return false;
  // Only an absolute URL parses without a base.
  if (!URL.canParse(value)) return false;
  return new URL(value).protocol === "https:";
}

function checkSet(value: unknown, position: number): LofiTrack | PlaylistProblem {
  let where = `set ${position}`;
  const problem = (field: PlaylistProblem["field"], rule: string): PlaylistProblem => ({
    field,
    message: `${where}: ${rule}`,
  });
  if (typeof value !== "object" || value === null || Array.isArray(value)) {
    return problem("set", `must be an object; found ${kindOf(value)}`);
  }
  const { id, title, artist, sources, duration } = value as Record<string, unknown>;
  if (!isText(id) || id === "") return problem("id", `"id" must be a non-empty text`);
  where += ` (${JSON.stringify(id)})`;
  if (!isText(title)) return problem("title", `"title" must be a text; found ${kindOf(title)}`);
  if (!isText(artist)) {
    return problem("artist", `"artist" must be a text; found ${kindOf(artist)}`);
  }
  if (!Array.isArray(sources) || sources.length === 0) {
    const found = Array.isArray(sources) ? "an empty list" : kindOf(sources);
    return problem("sources", `"sources" must be a non-empty list of https URLs; found ${found}`);
  }
  const bad = sources.findIndex((source) => !isHttpsUrl(source));
  if (bad >= 0) {
    const source = JSON.stringify(sources[bad]);
    return problem("sources", `source ${bad + 1} is not an absolute https URL: ${source}`);
  }
  if (duration !== undefined && !isText(duration)) {
    const found = `${kindOf(duration)} (${JSON.stringify(duration)})`;
    return problem("duration", `"duration" must be a text such as "42:00"; found ${found}`);
  }
  // Only the known fields are kept, so that two lists compare by what they play.
  return duration === undefined
    ? { id, title, artist, sources: [...sources] }
    : { id, title, artist, sources: [...sources], duration };
}

/**
 * Checks a parsed manifest: a playlist is a non-empty array of sets of which every one is
 * valid. One bad set rejects the whole list; the first problem found says why.
 */
export function checkPlaylist(value: unknown): PlaylistCheck {
  if (!Array.isArray(value)) {
    const message = `the manifest must be a list of sets; found ${kindOf(value)}`;
    return { ok: false, problem: { field: "list", message } };
  }
  if (value.length === 0) {
    return { ok: false, problem: { field: "list", message: "the manifest lists no sets" } };
  }
  const sets: LofiTrack[] = [];
  for (const [index, element] of value.entries()) {
    const set = checkSet(element, index + 1);
    if ("field" in set) return { ok: false, problem: set };
    sets.push(set);
  }
  return { ok: true, playlist: sets };
}

/** The playlist in a parsed manifest, or null when it is not a valid one. */
export function readPlaylist(value: unknown): Playlist | null {
  const check = checkPlaylist(value);
  return check.ok ? check.playlist : null;
}

/** Two lists are the same when their JSON texts are. */
export const samePlaylist = (a: Playlist, b: Playlist): boolean =>
  JSON.stringify(a) === JSON.stringify(b);
