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
    ["a 404", new Response("gone", { status: 404 }), "Playlist HTTP 404"],
    ["a 503", new Response("", { status: 503 }), "Playlist HTTP 503"],
    ["text that is not JSON", new Response("<html>"), "Invalid playlist"],
    ["JSON that is not a playlist", new Response('{"sets":[]}'), "Invalid playlist"],
    [
      "a body over the limit",
      new Response(`[${" ".repeat(MANIFEST_BYTE_LIMIT)}]`),
      "Invalid playlist",
    ],
  ])("fails on %s", async (_, response, error) => {
    await expect(attempt(serving(response))).resolves.toEqual({ ok: false, error });
  });

  it("stops reading a body without a declared length once it passes the limit", async () => {
    const json = JSON.stringify([set]);
    const fetch = serving(streamed([json.slice(0, 20), json.slice(20)]));
    await expect(attempt(fetch, json.length - 1)).resolves.toEqual({
      ok: false,
      error: "Invalid playlist",
    });
    const again = serving(streamed([json.slice(0, 20), json.slice(20)]));
    await expect(attempt(again, json.length)).resolves.toEqual({ ok: true, playlist: [set] });
  });

  it("fails with the network's error text", async () => {
    const fetch = vi.fn(() => Promise.reject(new TypeError("Failed to fetch")));
    await expect(attempt(fetch)).resolves.toEqual({ ok: false, error: "Failed to fetch" });
  });
});
