import { describe, expect, it } from "vitest";
import { checkPlaylist, readPlaylist } from "./playlist";

const good = {
  id: "rain",
  title: "Rainy Window",
  artist: "Someone",
  sources: ["https://cdn.test/1.mp3", "https://cdn.test/2.mp3"],
};

describe("playlist validity", () => {
  it.each([
    ["a list of good sets", [good, { ...good, id: "night", duration: "42:10" }]],
    ["an empty title", [{ ...good, title: "" }]],
  ])("accepts %s", (_, manifest) => {
    expect(readPlaylist(manifest)).toEqual(manifest);
  });

  // Each bad manifest, the rule it breaks and what the log line says about it.
  it.each([
    ["an empty list", [], "list", "the manifest lists no sets"],
    ["an object instead of a list", { sets: [good] }, "list", "found an object"],
    [
      "a set that is not an object",
      [good, "rain"],
      "set",
      "set 2: must be an object; found a string",
    ],
    [
      "an http source",
      [{ ...good, sources: ["https://cdn.test/1.mp3", "http://cdn.test/2.mp3"] }],
      "sources",
      'set 1 ("rain"): source 2 is not an absolute https URL: "http://cdn.test/2.mp3"',
    ],
    ["a relative source", [{ ...good, sources: ["/lofi/1.mp3"] }], "sources", '"/lofi/1.mp3"'],
    [
      "a source without a scheme",
      [{ ...good, sources: ["cdn.test/1.mp3"] }],
      "sources",
      "source 1",
    ],
    ["a source that is not text", [{ ...good, sources: [42] }], "sources", ": 42"],
    ["empty sources", [{ ...good, sources: [] }], "sources", "found an empty list"],
    [
      "sources that are not a list",
      [{ ...good, sources: "https://cdn.test/1.mp3" }],
      "sources",
      "found a string",
    ],
    ["an empty id", [good, { ...good, id: "" }], "id", 'set 2: "id" must be a non-empty text'],
    ["a numeric id", [{ ...good, id: 7 }], "id", '"id" must be a non-empty text'],
    [
      "a missing title",
      [{ id: good.id, artist: good.artist, sources: good.sources }],
      "title",
      '"title" must be a text; found nothing',
    ],
    [
      "a missing artist",
      [{ id: good.id, title: good.title, sources: good.sources }],
      "artist",
      '"artist" must be a text; found nothing',
    ],
    [
      "a duration that is not text",
      [{ ...good, duration: 2520 }],
      "duration",
      'set 1 ("rain"): "duration" must be a text such as "42:00"; found a number (2520)',
    ],
    [
      "one bad set among good ones",
      [good, { ...good, id: "x", sources: ["http://cdn.test/x.mp3"] }, good],
      "sources",
      'set 2 ("x")',
    ],
  ])("rejects %s", (_, manifest, field, message) => {
    expect(readPlaylist(manifest)).toBeNull();
    const check = checkPlaylist(manifest);
    expect(check).toMatchObject({ ok: false, problem: { field } });
    expect(!check.ok && check.problem.message).toContain(message);
  });

  it("keeps only the fields it knows, so lists compare by what they play", () => {
    expect(readPlaylist([{ ...good, cover: "x.png" }])).toEqual([good]);
  });
});
