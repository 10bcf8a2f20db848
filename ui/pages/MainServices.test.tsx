import { render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, removeFakeShell, type CommandHandler } from "../test/fakeShell";

const settle = () => new Promise((resolve) => setTimeout(resolve, 20));
const STORAGE_KEY = "murmel.language";
const TRAY_COMMANDS = ["sync_language_tray", "update_tray_menu", "update_shortcut_display"];

const koLabels = {
  show_window: "창 보기",
  session_history: "집중 기록",
  sound_mixer: "사운드 조합",
  settings: "설정...",
  start_at_login: "로그인 시 시작",
  language: "언어",
  quit: "종료",
};
const enLabels = {
  show_window: "Show Window",
  session_history: "Focus History",
  sound_mixer: "Sound Mixer",
  settings: "Settings...",
  start_at_login: "Start at Login",
  language: "Language",
  quit: "Quit",
};

function setSystemLanguages(languages: string[]) {
  Object.defineProperty(window.navigator, "languages", { value: languages, configurable: true });
  Object.defineProperty(window.navigator, "language", { value: languages[0], configurable: true });
}

// The shell-presence flag and the language are decided when the modules load, so every
// case loads a fresh copy after arranging the shell and the system languages.
async function startMainWindow(handlers: Record<string, CommandHandler> = {}) {
  const shell = installFakeShell(handlers);
  vi.resetModules();
  const { AppProviders } = await import("./AppProviders");
  const { MainServices } = await import("./MainServices");
  const { default: i18n } = await import("../i18n");
  render(
    <AppProviders services={<MainServices />}>
      <div />
    </AppProviders>,
  );
  const trayCalls = () => shell.commands(...TRAY_COMMANDS);
  await waitFor(() => expect(trayCalls()).toHaveLength(3));
  return { shell, i18n, trayCalls };
}

beforeEach(() => {
  localStorage.clear();
  setSystemLanguages(["en-US", "en"]);
});

afterEach(() => {
  removeFakeShell();
});

describe("tray language sync", () => {
  it("syncs the tray once at start, in order, with the stored show/hide shortcut", async () => {
    const { trayCalls } = await startMainWindow({
      "store|get": () => ({
        shortcuts: [{ action: "toggle-window", shortcut: "Alt+Shift+M", enabled: true }],
      }),
    });
    expect(trayCalls()).toEqual([
      { cmd: "sync_language_tray", args: { lang: "en" } },
      { cmd: "update_tray_menu", args: { labels: enLabels, lang: "en" } },
      { cmd: "update_shortcut_display", args: { shortcut: "Alt+Shift+M", label: "Show Window" } },
    ]);
  });

  it("shows Korean for a system language without texts and sends ko", async () => {
    setSystemLanguages(["de-DE", "en"]);
    const { trayCalls, i18n } = await startMainWindow();
    expect(i18n.language).toBe("de-DE");
    expect(i18n.t("tray.quit")).toBe("종료");
    expect(localStorage.getItem(STORAGE_KEY)).toBe("de-DE");
    expect(trayCalls()).toEqual([
      { cmd: "sync_language_tray", args: { lang: "ko" } },
      { cmd: "update_tray_menu", args: { labels: koLabels, lang: "ko" } },
      {
        cmd: "update_shortcut_display",
        args: { shortcut: "CommandOrControl+Shift+Space", label: "창 보기" },
      },
    ]);
  });

  it("prefers the user's last choice over the system languages", async () => {
    localStorage.setItem(STORAGE_KEY, "ko");
    const { trayCalls } = await startMainWindow();
    expect(trayCalls()[0]).toEqual({ cmd: "sync_language_tray", args: { lang: "ko" } });
  });

  it("answers a change-language for the current language with one more sync", async () => {
    const { shell, trayCalls, i18n } = await startMainWindow();
    shell.dispatch("change-language", "EN_us");
    await waitFor(() => expect(trayCalls()).toHaveLength(6));
    await settle();
    expect(trayCalls().slice(3)).toEqual([
      { cmd: "sync_language_tray", args: { lang: "en" } },
      { cmd: "update_tray_menu", args: { labels: enLabels, lang: "en" } },
      {
        cmd: "update_shortcut_display",
        args: { shortcut: "CommandOrControl+Shift+Space", label: "Show Window" },
      },
    ]);
    expect(i18n.language).toBe("en-US");
  });

  it.each([
    ["en-GB", "en", "Korean to English", "ko", enLabels],
    ["ko-KR", "ko", "English to Korean", "en", koLabels],
    ["de", "ko", "English to the fallback", "en", koLabels],
  ])("switches on change-language %s (%s: %s)", async (payload, lang, _case, start, labels) => {
    localStorage.setItem(STORAGE_KEY, start);
    const { shell, trayCalls, i18n } = await startMainWindow();
    shell.dispatch("change-language", payload);
    await waitFor(() => expect(trayCalls()).toHaveLength(6));
    await settle();
    expect(trayCalls()).toHaveLength(6);
    expect(i18n.language).toBe(lang);
    expect(localStorage.getItem(STORAGE_KEY)).toBe(lang);
    expect(trayCalls().slice(3, 5)).toEqual([
      { cmd: "sync_language_tray", args: { lang } },
      { cmd: "update_tray_menu", args: { labels, lang } },
    ]);
  });

  it("tells the settings window about each switch made in the page, not about the start", async () => {
    const { shell, i18n } = await startMainWindow();
    const told = () => shell.commands("event|emit_to").map((call) => call.args);
    await i18n.changeLanguage("ko");
    await waitFor(() =>
      expect(told()).toEqual([{ label: "settings", event: "change-language", payload: "ko" }]),
    );
    await i18n.changeLanguage("en-GB");
    await waitFor(() => expect(told()).toHaveLength(2));
    expect(told()[1]).toEqual({ label: "settings", event: "change-language", payload: "en" });
  });

  it("goes on past every failing command", async () => {
    const fail = () => {
      throw new Error("refused");
    };
    const { trayCalls } = await startMainWindow({
      sync_language_tray: fail,
      update_tray_menu: fail,
      "store|load": fail,
      update_shortcut_display: fail,
    });
    expect(trayCalls().map((call) => call.cmd)).toEqual(TRAY_COMMANDS);
  });
});
