import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import i18n from "../i18n";
import { installFakeShell, removeFakeShell, type CommandHandler } from "../test/fakeShell";

const shellPresence = vi.hoisted(() => ({ inShell: true }));
vi.mock("../bridge/shell", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../bridge/shell")>()),
  get IN_SHELL() {
    return shellPresence.inShell;
  },
}));

vi.mock("../config", () => ({
  config: { supportEmail: "support@murmel.app", discordUrl: "https://discord.gg/murmel" },
}));

const { SettingsContent } = await import("./SettingsContent");
const { TITLE_DELAY_MS } = await import("./useWindowTitle");

const SUPPORT_MAIL = "mailto:support@murmel.app?subject=Murmel%20Feedback";
const DISCORD = "https://discord.gg/murmel";

function renderContent(
  handlers: Record<string, CommandHandler> = {},
  props: Partial<Parameters<typeof SettingsContent>[0]> = {},
) {
  const shell = installFakeShell(handlers);
  const openInPage = vi.fn();
  const view = render(
    <I18nextProvider i18n={i18n}>
      <SettingsContent openInPage={openInPage} {...props} />
    </I18nextProvider>,
  );
  return { shell, openInPage, ...view };
}

const openedUrls = (shell: ReturnType<typeof installFakeShell>) =>
  shell.commands("opener|open_url").map((call) => call.args?.url);

beforeEach(async () => {
  shellPresence.inShell = true;
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  await i18n.changeLanguage("en");
});

afterEach(async () => {
  cleanup();
  vi.useRealTimers();
  removeFakeShell();
  vi.restoreAllMocks();
  await i18n.changeLanguage("en");
});

describe("SettingsContent: Support", () => {
  it.each([
    ["Send Feedback", SUPPORT_MAIL],
    ["Join Discord", DISCORD],
  ])("%s goes to the desktop's handler through the shell", async (button, url) => {
    const { shell, openInPage } = renderContent();
    await userEvent.click(screen.getByRole("button", { name: new RegExp(button) }));
    await waitFor(() => expect(openedUrls(shell)).toEqual([url]));
    expect(openInPage).not.toHaveBeenCalled();
  });

  it("opens the link in the page when the shell cannot", async () => {
    const { shell, openInPage } = renderContent({
      "opener|open_url": () => {
        throw new Error("no handler for mailto");
      },
    });
    await userEvent.click(screen.getByRole("button", { name: /Send Feedback/ }));
    await waitFor(() => expect(openInPage).toHaveBeenCalledWith(SUPPORT_MAIL));
    expect(openedUrls(shell)).toEqual([SUPPORT_MAIL]);
  });

  it("opens the link in the page outside the shell", async () => {
    shellPresence.inShell = false;
    const { shell, openInPage } = renderContent();
    await userEvent.click(screen.getByRole("button", { name: /Join Discord/ }));
    expect(openInPage).toHaveBeenCalledWith(DISCORD);
    expect(shell.calls).toEqual([]);
  });

  it("shows the support address under its button", () => {
    renderContent();
    expect(screen.getByRole("button", { name: /Send Feedback/ })).toHaveTextContent(
      "support@murmel.app",
    );
  });
});

describe("SettingsContent: frame", () => {
  it("shows only a spinner while the shortcut list loads", () => {
    renderContent({}, { shortcutsLoading: true, shortcuts: <p>shortcut rows</p> });
    expect(screen.getByRole("progressbar")).toBeInTheDocument();
    expect(screen.queryByText("shortcut rows")).toBeNull();
    expect(screen.queryByRole("heading")).toBeNull();
  });

  it.each([
    [true, ["Settings", "Support"]],
    [false, ["Support"]],
  ])("with showTitle %s has the headings %j", (showTitle, headings) => {
    renderContent({}, { showTitle, shortcuts: <p>shortcut rows</p> });
    expect(screen.getAllByRole("heading").map((h) => h.textContent)).toEqual(headings);
    expect(screen.getByText("shortcut rows")).toBeInTheDocument();
  });

  it("names its window after showing and after every language change", async () => {
    vi.useFakeTimers();
    const { shell } = renderContent();
    const titles = () => shell.commands("window|set_title").map((call) => call.args?.title);

    await act(async () => vi.advanceTimersByTime(TITLE_DELAY_MS - 1));
    expect(titles()).toEqual([]);
    await act(async () => vi.advanceTimersByTime(1));
    await vi.waitFor(() => expect(titles()).toEqual(["Murmel"]));

    await act(async () => i18n.changeLanguage("ko"));
    await act(async () => vi.advanceTimersByTime(TITLE_DELAY_MS));
    await vi.waitFor(() => expect(titles()).toEqual(["Murmel", "Murmel"]));
  });

  it("logs a title that cannot be set", async () => {
    vi.useFakeTimers();
    renderContent({
      "window|set_title": () => {
        throw new Error("window gone");
      },
    });
    await act(async () => vi.advanceTimersByTime(TITLE_DELAY_MS));
    await vi.waitFor(() =>
      expect(console.error).toHaveBeenCalledWith(
        "Failed to update window title:",
        expect.any(Error),
      ),
    );
  });
});

describe("SettingsContent: change-language", () => {
  it.each([
    ["ko", "ko"],
    ["ko-KR", "ko"],
    ["en", "en"],
    ["fr", "en"],
    [42, "en"],
  ])("the payload %j leaves the interface in %s", async (payload, expected) => {
    const { shell } = renderContent();
    await waitFor(() => expect(shell.listenerCount("change-language")).toBe(1));
    await act(async () => shell.dispatch("change-language", payload));
    expect(i18n.language).toBe(expected);
    expect(
      screen.getByRole("heading", { name: expected === "ko" ? "지원" : "Support" }),
    ).toBeInTheDocument();
  });

  it("stops listening when the content goes", async () => {
    const { shell, unmount } = renderContent();
    await waitFor(() => expect(shell.listenerCount("change-language")).toBe(1));
    unmount();
    await waitFor(() => expect(shell.listenerCount("change-language")).toBe(0));
  });

  it("logs a listener that cannot be set up", async () => {
    installFakeShell();
    window.__DESKVIEW__!.listen = () => Promise.reject(new Error("refused"));
    render(
      <I18nextProvider i18n={i18n}>
        <SettingsContent />
      </I18nextProvider>,
    );
    await waitFor(() =>
      expect(console.error).toHaveBeenCalledWith(
        "Failed to setup language listener:",
        expect.any(Error),
      ),
    );
  });
});
