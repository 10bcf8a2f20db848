import { readPlaylist, type Playlist } from "./playlist";

export type FetchPlaylist = (
  input: string,
  init: { cache: RequestCache; signal: AbortSignal },
) => Promise<Response>;

export type PlaylistResult =
  | { readonly ok: true; readonly playlist: Playlist }
  | { readonly ok: false; readonly error: string };

/** A manifest of a few hundred sets is a few tens of kilobytes; anything near this is not one. */
export const MANIFEST_BYTE_LIMIT = 1024 * 1024;

const INVALID: PlaylistResult = { ok: false, error: "Invalid playlist" };

// Reads at most `limit` bytes of the body; null when it is longer, so a huge answer is
// refused before it is held in memory or parsed.
async function readBoundedText(response: Response, limit: number): Promise<string | null> {
  const declared = Number(response.headers.get("content-length"));
  if (Number.isFinite(declared) && declared > limit) {
    await response.body?.cancel().catch(() => undefined);
    return null;
  }
  if (!response.body) return response.text();
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let text = "";
  let bytes = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return text + decoder.decode();
    bytes += value.byteLength;
    if (bytes > limit) {
      await reader.cancel().catch(() => undefined);
      return null;
    }
    text += decoder.decode(value, { stream: true });
  }
}

/** One attempt at the remote playlist; every way it can fail comes back as an error text. */
export async function fetchPlaylist(
  fetch: FetchPlaylist,
  url: string,
  signal: AbortSignal,
  limit = MANIFEST_BYTE_LIMIT,
): Promise<PlaylistResult> {
  try {
    const response = await fetch(url, { cache: "no-store", signal });
    if (!response.ok) {
      await response.body?.cancel().catch(() => undefined);
      return { ok: false, error: `Playlist HTTP ${response.status}` };
    }
    const text = await readBoundedText(response, limit);
    if (text === null) return INVALID;
    let manifest: unknown;
    try {
      manifest = JSON.parse(text);
    } catch {
      return INVALID;
    }
    const playlist = readPlaylist(manifest);
    return playlist ? { ok: true, playlist } : INVALID;
  } catch (error) {
    return { ok: false, error: error instanceof Error ? error.message : String(error) };
  }
}
