import { describe, expect, it } from "vitest";
import { normaliseLanguage } from "./language";

describe("normaliseLanguage", () => {
  it.each([
    ["ko-KR", undefined, "ko"],
    ["EN_us", undefined, "en"],
    ["en", "ko", "en"],
    ["ko", "en", "ko"],
    ["de", "ko", "ko"],
    ["de-DE", undefined, "en"],
    ["de", "fr", "en"],
    ["", "ko", "ko"],
    ["", "fr", "en"],
    [null, undefined, "en"],
    [undefined, "ko", "ko"],
    ["zh-Hant-TW", "ko", "ko"],
    ["-en", "ko", "ko"],
    ["KO", "en", "ko"],
  ])("%j with fallback %j gives %j", (code, fallback, expected) => {
    expect(normaliseLanguage(code, fallback)).toBe(expected);
  });
});
