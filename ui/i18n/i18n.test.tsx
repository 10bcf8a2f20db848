import { act, render, screen } from "@testing-library/react";
import { I18nextProvider, useTranslation } from "react-i18next";
import { beforeEach, describe, expect, it, vi } from "vitest";
import en from "./en";
import expectedTexts from "./expected-texts.json";
import ko from "./ko";

type Nested = { [name: string]: string | Nested };

function flatten(dictionary: Nested, prefix = ""): Record<string, string> {
  return Object.entries(dictionary).reduce<Record<string, string>>((flat, [name, value]) => {
    const key = prefix + name;
    return typeof value === "string"
      ? { ...flat, [key]: value }
      : { ...flat, ...flatten(value, `${key}.`) };
  }, {});
}

function setSystemLanguages(languages: string[]) {
  Object.defineProperty(window.navigator, "languages", { value: languages, configurable: true });
  Object.defineProperty(window.navigator, "language", { value: languages[0], configurable: true });
}

// The language is detected when the module loads, so each case takes a fresh instance.
async function freshI18n() {
  vi.resetModules();
  return (await import("./index")).default;
}

beforeEach(() => {
  localStorage.clear();
  setSystemLanguages(["en-US", "en"]);
});

describe("dictionaries", () => {
  it("have the same keys in both languages", () => {
    expect(Object.keys(flatten(ko)).sort()).toEqual(Object.keys(flatten(en)).sort());
  });

  it.each([
    ["en", en],
    ["ko", ko],
  ] as const)("ship exactly the expected %s texts", (language, dictionary) => {
    expect(flatten(dictionary)).toEqual(expectedTexts[language]);
  });
  it.each([
    ["en", en],
    ["ko", ko],
  ] as const)("name the keys as this platform's keyboard does in %s", (_language, dictionary) => {
    const macKeys = /[⌘⌥⌃]|\b(Cmd|Command|Option)\b/;
    const naming = Object.entries(flatten(dictionary)).filter(([, text]) => macKeys.test(text));
    expect(naming).toEqual([]);
  });
});

describe("translate", () => {
  it.each([
    ["en", 'Already used by "Play/Stop Music"'],
    ["ko", '"음악 재생/정지"에서 이미 사용 중입니다'],
  ])("fills the conflict message with the other action's label in %s", async (language, text) => {
    const i18n = await freshI18n();
    await i18n.changeLanguage(language);
    const action = i18n.t("settings.shortcuts.togglePlayback.label");
    expect(i18n.t("settings.shortcuts.conflict", { action })).toBe(text);
  });

  it("inserts values without HTML escaping", async () => {
    const i18n = await freshI18n();
    expect(i18n.t("settings.shortcuts.conflict", { action: "<Fish & Chips>" })).toBe(
      'Already used by "<Fish & Chips>"',
    );
  });

  it("shows Korean for a system language without a dictionary and keeps its code", async () => {
    setSystemLanguages(["de-DE", "de"]);
    const i18n = await freshI18n();
    expect(i18n.language).toBe("de-DE");
    expect(i18n.t("timerSettings.title")).toBe("타이머 설정");
    expect(i18n.t("tray.quit")).toBe("종료");
  });

  it("takes a text the current language lacks from Korean, else the caller's default", async () => {
    const i18n = await freshI18n();
    i18n.addResource("ko", "common", "onlyInKorean", "한국어만");
    expect(i18n.language).toBe("en-US");
    expect(i18n.t("onlyInKorean")).toBe("한국어만");
    expect(i18n.t("missing.everywhere", "Close")).toBe("Close");
  });

  it("translates in a fixed language regardless of the current one", async () => {
    const i18n = await freshI18n();
    await i18n.changeLanguage("en");
    expect(i18n.getFixedT("ko")("tray.showWindow")).toBe("창 보기");
    expect(i18n.t("tray.showWindow")).toBe("Show Window");
  });

  it("remembers the user's choice over the system language at the next start", async () => {
    const first = await freshI18n();
    await first.changeLanguage("ko");
    const next = await freshI18n();
    expect(next.t("common.close")).toBe("닫기");
  });
});

describe("language switch", () => {
  function Title({ testId }: { testId: string }) {
    const { t } = useTranslation();
    return <h1 data-testid={testId}>{t("soundMixer.title")}</h1>;
  }

  it("re-renders every mounted screen at once and notifies listeners", async () => {
    const i18n = await freshI18n();
    await i18n.changeLanguage("en");
    for (const testId of ["mixer", "settings"]) {
      render(
        <I18nextProvider i18n={i18n}>
          <Title testId={testId} />
        </I18nextProvider>,
      );
    }
    const listener = vi.fn();
    i18n.on("languageChanged", listener);

    await act(() => i18n.changeLanguage("ko"));

    expect(screen.getByTestId("mixer")).toHaveTextContent("사운드 믹서");
    expect(screen.getByTestId("settings")).toHaveTextContent("사운드 믹서");
    expect(listener).toHaveBeenCalledWith("ko");
  });
});
