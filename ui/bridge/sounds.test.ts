import { describe, expect, it } from "vitest";
import { readImportProgress, readImportReport } from "./sounds";

const TIN = {
  id: "custom-0123456789ab",
  name: "Rain on tin",
  gainDb: -3,
  durationSeconds: 9,
  addedAt: "",
};

describe("reading what the shell sends about imports", () => {
  it.each([
    [
      "a full report",
      {
        added: [TIN],
        already: [TIN],
        skipped: 2,
        failed: [{ path: "/a.mp3", reason: "io", message: "m" }],
      },
      {
        added: [TIN],
        already: [TIN],
        skipped: 2,
        failed: [{ path: "/a.mp3", reason: "io", message: "m" }],
        cancelled: false,
      },
    ],
    [
      "a cancelled chooser",
      { cancelled: true, added: [], already: [], skipped: 0, failed: [] },
      { added: [], already: [], skipped: 0, failed: [], cancelled: true },
    ],
    [
      "fields missing or of the wrong kind",
      { added: "all", skipped: -4, failed: [null, { reason: 3 }] },
      {
        added: [],
        already: [],
        skipped: 0,
        failed: [{ path: "", reason: "", message: "" }],
        cancelled: false,
      },
    ],
  ])("reads %s", (_name, sent, read) => {
    expect(readImportReport(sent)).toEqual(read);
  });

  it.each([
    [
      "a file half decoded",
      { path: "/a.flac", index: 2, total: 3, fraction: 0.5 },
      { path: "/a.flac", index: 2, total: 3, fraction: 0.5 },
    ],
    [
      "figures out of range",
      { path: "/a.flac", index: 9, total: 3, fraction: 1.7 },
      { path: "/a.flac", index: 3, total: 3, fraction: 1 },
    ],
    ["no total", { path: "/a.flac", index: 1, total: 0, fraction: 0 }, null],
    ["no path", { index: 1, total: 1, fraction: 0 }, null],
    ["no object", "halfway", null],
  ])("reads progress with %s", (_name, sent, read) => {
    expect(readImportProgress(sent)).toEqual(read);
  });
});
