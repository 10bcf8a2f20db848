import { describe, expect, it } from "vitest";
import { readPlaylist } from "./playlist";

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

  it.each([
    ["an empty list", []],
    ["an object instead of a list", { sets: [good] }],
    ["a set that is not an object", [good, "rain"]],
    ["an http source", [{ ...good, sources: ["http://cdn.test/1.mp3"] }]],
    ["a relative source", [{ ...good, sources: ["/lofi/1.mp3"] }]],
    ["a source without a scheme", [{ ...good, sources: ["cdn.test/1.mp3"] }]],
    ["a source that is not text", [{ ...good, sources: [42] }]],
    ["empty sources", [{ ...good, sources: [] }]],
    ["sources that are not a list", [{ ...good, sources: "https://cdn.test/1.mp3" }]],
    ["an empty id", [{ ...good, id: "" }]],
    ["a numeric id", [{ ...good, id: 7 }]],
    ["a missing title", [{ id: good.id, artist: good.artist, sources: good.sources }]],
    ["a missing artist", [{ id: good.id, title: good.title, sources: good.sources }]],
    ["a duration that is not text", [{ ...good, duration: 2520 }]],
    ["one bad set among good ones", [good, { ...good, sources: ["http://cdn.test/x.mp3"] }, good]],
  ])("rejects %s", (_, manifest) => {
    expect(readPlaylist(manifest)).toBeNull();
  });

  it("keeps only the fields it knows, so lists compare by what they play", () => {
    expect(readPlaylist([{ ...good, cover: "x.png" }])).toEqual([good]);
  });
});
