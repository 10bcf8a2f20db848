import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import i18n from "../i18n";
import { installFakeShell, removeFakeShell, type CommandHandler } from "../test/fakeShell";

vi.mock("../bridge/shell", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../bridge/shell")>()),
  IN_SHELL: true,
}));

const { AboutSection } = await import("./AboutSection");

function renderAbout(handlers: Record<string, CommandHandler>) {
  const shell = installFakeShell(handlers);
  const emitted: Array<{ event: string; payload: unknown }> = [];
  window.__DESKVIEW__!.emit = async (event, payload) => {
    emitted.push({ event, payload });
  };
  const view = render(
    <I18nextProvider i18n={i18n}>
      <AboutSection />
    </I18nextProvider>,
  );
  return { shell, emitted, ...view };
}

/** A check whose answers the test hands out one at a time. */
function pendingChecks() {
  const waiting: Array<{ resolve: (v: unknown) => void; reject: (e: unknown) => void }> = [];
  const handler: CommandHandler = () =>
    new Promise((resolve, reject) => waiting.push({ resolve, reject }));
  return { handler, next: () => waiting.shift()! };
}

const checkButton = () => screen.getByRole("button", { name: /Check for updates|Checking…/ });
const statusLine = () => screen.queryByRole("status");
const installButton = () => screen.queryByRole("button", { name: "Install update" });

beforeEach(async () => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
  await i18n.changeLanguage("en");
});

afterEach(async () => {
  cleanup();
  removeFakeShell();
  vi.restoreAllMocks();
  await i18n.changeLanguage("en");
});

describe("AboutSection", () => {
  it("shows the version the shell reports, read again on each visit", async () => {
    let version = "1.4.2";
    const first = renderAbout({ "app|version": () => version });
    expect(await screen.findByText("Version 1.4.2")).toBeInTheDocument();
    first.unmount();
    version = "1.5.0";
    renderAbout({ "app|version": () => version });
    expect(await screen.findByText("Version 1.5.0")).toBeInTheDocument();
  });

  it("leaves the version empty when it cannot be read", async () => {
    const { shell } = renderAbout({
      "app|version": () => {
        throw new Error("no version");
      },
    });
    await waitFor(() => expect(shell.commands("app|version")).toHaveLength(1));
    expect(screen.getByTestId("app-version")).toHaveTextContent(/^Version$/);
  });

  it.each([
    ["an offered version", "2.0.0", "Version 2.0.0 is available.", true],
    ["no newer version", null, "You’re up to date.", false],
    ["an empty text", "", "You’re up to date.", false],
    ["a build that does not update itself", false, "This build does not update itself.", false],
  ])("reports %s", async (_name, answer, line, installable) => {
    const checks = pendingChecks();
    renderAbout({ "app|version": () => "1.0.0", check_update_status: checks.handler });
    expect(statusLine()).toBeNull();
    await userEvent.click(checkButton());
    expect(checkButton()).toBeDisabled();
    expect(checkButton()).toHaveTextContent("Checking…");
    await act(async () => checks.next().resolve(answer));
    expect(statusLine()).toHaveTextContent(line);
    expect(checkButton()).toBeEnabled();
    expect(checkButton()).toHaveTextContent("Check for updates");
    expect(installButton() !== null).toBe(installable);
  });

  it("reports a failed check and lets the user try again", async () => {
    const checks = pendingChecks();
    renderAbout({ check_update_status: checks.handler });
    await userEvent.click(checkButton());
    await act(async () => checks.next().reject(new Error("manifest unreachable")));
    expect(statusLine()).toHaveTextContent("Unable to check for updates. Please try again.");
    expect(checkButton()).toBeEnabled();
    expect(installButton()).toBeNull();
  });

  it("hides the last answer while the next check runs", async () => {
    const checks = pendingChecks();
    renderAbout({ check_update_status: checks.handler });
    await userEvent.click(checkButton());
    await act(async () => checks.next().resolve("2.0.0"));
    expect(installButton()).not.toBeNull();

    await userEvent.click(checkButton());
    expect(statusLine()).toBeNull();
    expect(installButton()).toBeNull();
    await act(async () => checks.next().resolve(null));
    expect(statusLine()).toHaveTextContent("You’re up to date.");
    expect(installButton()).toBeNull();
  });

  it("asks the shell to install the offered update", async () => {
    const checks = pendingChecks();
    const { emitted } = renderAbout({ check_update_status: checks.handler });
    await userEvent.click(checkButton());
    await act(async () => checks.next().resolve("2.0.0"));
    await userEvent.click(installButton()!);
    await waitFor(() =>
      expect(emitted).toEqual([{ event: "trigger-update-install", payload: undefined }]),
    );
  });

  it.each([
    [{ state: "failed" }, "Unable to check for updates. Please try again.", false],
    [{ state: "available", version: "0.5.0" }, "Version 0.5.0 is available.", true],
    [{ state: "upToDate", version: "1.0.0" }, "You’re up to date.", false],
    [{ state: "off" }, "This build does not update itself.", false],
  ])("opens on the update state the tray shows: %o", async (state, line, installable) => {
    renderAbout({ update_state: () => state });
    await waitFor(() => expect(statusLine()).toHaveTextContent(line));
    expect(installButton() !== null).toBe(installable);
  });

  it("follows the shell's update state while it is open", async () => {
    const { shell } = renderAbout({ update_state: () => ({ state: "failed" }) });
    await waitFor(() => expect(statusLine()).not.toBeNull());
    await waitFor(() => expect(shell.listenerCount("update-state-changed")).toBe(1));
    act(() => shell.dispatch("update-state-changed", { state: "checking" }));
    expect(checkButton()).toBeDisabled();
    expect(statusLine()).toBeNull();
    act(() => shell.dispatch("update-state-changed", { state: "available", version: "2.0.0" }));
    expect(statusLine()).toHaveTextContent("Version 2.0.0 is available.");
    expect(checkButton()).toBeEnabled();
    act(() => shell.dispatch("update-state-changed", { state: "downloading", percent: 40 }));
    expect(installButton()).toBeDisabled();
    act(() => shell.dispatch("update-state-changed", { state: "nonsense" }));
    expect(statusLine()).toHaveTextContent("Version 2.0.0 is available.");
  });

  it("speaks Korean with a Korean interface", async () => {
    await i18n.changeLanguage("ko-KR");
    const checks = pendingChecks();
    renderAbout({ "app|version": () => "1.0.0", check_update_status: checks.handler });
    expect(await screen.findByText("버전 1.0.0")).toBeInTheDocument();
    expect(screen.getByText("집중과 휴식을 위한 나만의 사운드 공간.")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "업데이트 확인" }));
    expect(screen.getByRole("button", { name: "확인 중…" })).toBeDisabled();
    await act(async () => checks.next().resolve("2.0.0"));
    expect(statusLine()).toHaveTextContent("새 버전 2.0.0이 준비되었습니다.");
    expect(screen.getByRole("button", { name: "업데이트 설치" })).toBeInTheDocument();
  });
});
