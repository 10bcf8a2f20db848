import { checkPlaylist, type Playlist } from "./playlist";

export type FetchPlaylist = (
  input: string,
  init: { cache: RequestCache; signal: AbortSignal },
) => Promise<Response>;

/**
 * Why an attempt brought no playlist: `kind` names the sort of failure (the same for every
 * attempt that fails the same way), `reason` says what happened, for a log line.
 */
export interface PlaylistFailure {
  readonly ok: false;
  readonly kind: string;
  readonly reason: string;
}

export type PlaylistResult = { readonly ok: true; readonly playlist: Playlist } | PlaylistFailure;

/** A manifest of a few hundred sets is a few tens of kilobytes; anything near this is not one. */
export const MANIFEST_BYTE_LIMIT = 1024 * 1024;

const failure = (kind: string, reason: string): PlaylistFailure => ({ ok: false, kind, reason });

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

// The origin a host has to admit; some engines show a custom scheme's origin as "null".
function pageOrigin(): string {
  const origin = globalThis.location?.origin;
  return origin && origin !== "null" ? origin : "the app's origin";
}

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

/** One attempt at the remote playlist; every way it can fail comes back as a failure. */
export async function fetchPlaylist(
  fetch: FetchPlaylist,
  url: string,
  signal: AbortSignal,
  limit = MANIFEST_BYTE_LIMIT,
): Promise<PlaylistResult> {
  let response: Response;
  try {
    response = await fetch(url, { cache: "no-store", signal });
  } catch (error) {
    if (signal.aborted) return failure("timeout", "the host did not answer in time");
    // A refused cross-origin answer looks like a network error to the page.
    return failure(
      "unreachable",
      `the request failed (${message(error)}): the host cannot be reached or its ` +
        "certificate is not trusted, or its answer lacks " +
        `"Access-Control-Allow-Origin: ${pageOrigin()}" (or "*")`,
    );
  }
  try {
    if (!response.ok) {
      await response.body?.cancel().catch(() => undefined);
      return failure(`http ${response.status}`, `the host answered HTTP ${response.status}`);
    }
    const text = await readBoundedText(response, limit);
    if (text === null) return failure("too large", `the answer is larger than ${limit} bytes`);
    let manifest: unknown;
    try {
      manifest = JSON.parse(text);
    } catch (error) {
      return failure("not json", `the answer is not JSON (${message(error)})`);
    }
    const check = checkPlaylist(manifest);
    if (check.ok) return check;
    return failure(
      `invalid ${check.problem.field}`,
      `not a valid playlist: ${check.problem.message}`,
    );
  } catch (error) {
    if (signal.aborted) return failure("timeout", "the host did not answer in time");
    return failure("unreadable", `the answer could not be read (${message(error)})`);
  }
}
