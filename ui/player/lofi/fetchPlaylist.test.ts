import { describe, expect, it, vi } from "vitest";
import { fetchPlaylist, MANIFEST_BYTE_LIMIT } from "./fetchPlaylist";

const set = { id: "a", title: "A", artist: "X", sources: ["https://cdn.test/a.mp3"] };
const serving = (response: Response) => vi.fn(() => Promise.resolve(response));
const attempt = (fetch: ReturnType<typeof serving>, limit?: number) =>
  fetchPlaylist(
    fetch,
    "https://bucket.test/lofi/playlist.json",
    new AbortController().signal,
    limit,
  );

// A body sent in chunks without a declared length, as a chunked answer arrives.
function streamed(chunks: string[]): Response {
  const encoder = new TextEncoder();
  const body = new ReadableStream<Uint8Array>({
    start(controller) {
      for (const chunk of chunks) controller.enqueue(encoder.encode(chunk));
      controller.close();
    },
  });
  return new Response(body, { status: 200 });
}

describe("fetching the playlist", () => {
  it("asks for no cached copy and returns the playlist", async () => {
    const fetch = serving(new Response(JSON.stringify([set])));
    await expect(attempt(fetch)).resolves.toEqual({ ok: true, playlist: [set] });
    expect(fetch).toHaveBeenCalledWith(
      "https://bucket.test/lofi/playlist.json",
      expect.objectContaining({ cache: "no-store" }),
    );
  });

  it.each([
    ["a 404", new Response("gone", { status: 404 }), "http 404", "the host answered HTTP 404"],
    ["a 503", new Response("", { status: 503 }), "http 503", "the host answered HTTP 503"],
    ["text that is not JSON", new Response("<html>"), "not json", "the answer is not JSON ("],
    [
      "JSON that is not a playlist",
      new Response('{"sets":[]}'),
      "invalid list",
      "not a valid playlist: the manifest must be a list of sets; found an object",
    ],
    [
      "a set with a numeric duration",
      new Response(JSON.stringify([set, { ...set, id: "b", duration: 2520 }])),
      "invalid duration",
      'not a valid playlist: set 2 ("b"): "duration" must be a text such as "42:00"; found a number (2520)',
    ],
    [
      "a body over the limit",
      new Response(`[${" ".repeat(MANIFEST_BYTE_LIMIT)}]`),
      "too large",
      `the answer is larger than ${MANIFEST_BYTE_LIMIT} bytes`,
    ],
  ])("fails on %s", async (_, response, kind, reason) => {
    const result = await attempt(serving(response));
    expect(result).toMatchObject({ ok: false, kind });
    expect(!result.ok && result.reason).toContain(reason);
  });

  it("stops reading a body without a declared length once it passes the limit", async () => {
    const json = JSON.stringify([set]);
    const fetch = serving(streamed([json.slice(0, 20), json.slice(20)]));
    await expect(attempt(fetch, json.length - 1)).resolves.toMatchObject({
      ok: false,
      kind: "too large",
    });
    const again = serving(streamed([json.slice(0, 20), json.slice(20)]));
    await expect(attempt(again, json.length)).resolves.toEqual({ ok: true, playlist: [set] });
  });

  it("tells a network failure, which a refused cross-origin answer also is, from a timeout", async () => {
    const refused = await attempt(vi.fn(() => Promise.reject(new TypeError("Load failed"))));
    expect(refused).toMatchObject({ ok: false, kind: "unreachable" });
    expect(!refused.ok && refused.reason).toMatch(/\(Load failed\).*Access-Control-Allow-Origin/);

    const timedOut = new AbortController();
    const fetch = vi.fn(() => {
      timedOut.abort();
      return Promise.reject(new DOMException("aborted", "AbortError"));
    });
    await expect(
      fetchPlaylist(fetch, "https://bucket.test/lofi/playlist.json", timedOut.signal),
    ).resolves.toMatchObject({ ok: false, kind: "timeout" });
  });
});
