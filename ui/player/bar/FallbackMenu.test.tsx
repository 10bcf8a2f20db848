import { act, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { TrayMenuEntry } from "../../bridge/trayFallback";
import { installFakeShell, removeFakeShell, type CommandHandler } from "../../test/fakeShell";

const EVENT = "tray-availability-changed";

const ENTRIES: TrayMenuEntry[] = [
  { kind: "item", id: "history", label: "집중 기록", enabled: true },
  { kind: "item", id: "mixer", label: "사운드 조합", enabled: true },
  { kind: "separator" },
  { kind: "check", id: "login", label: "로그인 시 시작", enabled: true, checked: true },
  {
    kind: "submenu",
    id: "language",
    label: "언어",
    enabled: true,
    items: [
      { kind: "check", id: "lang_ko", label: "한국어", enabled: true, checked: true },
      { kind: "check", id: "lang_en", label: "English", enabled: true, checked: false },
    ],
  },
  { kind: "separator" },
  { kind: "item", id: "status", label: "최신 버전입니다", enabled: false },
  { kind: "item", id: "settings", label: "설정...", enabled: true, accelerator: "Ctrl+," },
  { kind: "item", id: "quit", label: "종료", enabled: true },
];

const WINDOW: Record<string, CommandHandler> = {
  "window|inner_size": () => ({ width: 744, height: 100 }),
  "window|scale_factor": () => 1,
};

// The shell-presence flag is read when the bridge loads: a fresh copy for every case.
async function renderMenu(handlers: Record<string, CommandHandler>) {
  const shell = installFakeShell({ ...WINDOW, ...handlers });
  vi.resetModules();
  await import("../../i18n");
  const { FallbackMenu } = await import("./FallbackMenu");
  render(<FallbackMenu />);
  await waitFor(() => expect(shell.listenerCount(EVENT)).toBe(1));
  return { shell, user: userEvent.setup() };
}

const menuButton = () => screen.queryByRole("button", { name: "Menu" });

async function openMenu(user: ReturnType<typeof userEvent.setup>) {
  await user.click(menuButton()!);
  return screen.findByRole("menu", { name: "Menu" });
}

afterEach(() => {
  removeFakeShell();
});

describe("fallback menu", () => {
  it("shows its button exactly while no panel shows the tray icon", async () => {
    const { shell } = await renderMenu({ tray_availability: () => ({ available: false }) });
    expect(await screen.findByRole("button", { name: "Menu" })).toBeVisible();

    act(() => shell.dispatch(EVENT, { available: true }));
    expect(menuButton()).toBeNull();
    act(() => shell.dispatch(EVENT, { available: false }));
    expect(menuButton()).not.toBeNull();
    act(() => shell.dispatch(EVENT, { nonsense: 1 }));
    expect(menuButton()).not.toBeNull();
  });

  it("stays away while the tray is shown or the shell cannot say", async () => {
    for (const answer of [() => ({ available: true }), () => Promise.reject(new Error("x"))]) {
      const { shell } = await renderMenu({ tray_availability: answer });
      await waitFor(() => expect(shell.commands("tray_availability")).toHaveLength(1));
      expect(menuButton()).toBeNull();
      document.body.innerHTML = "";
    }
  });

  it("trusts an event heard while its question was on the way over the answer", async () => {
    let answer: (value: unknown) => void = () => undefined;
    const { shell } = await renderMenu({
      tray_availability: () => new Promise((resolve) => (answer = resolve)),
    });
    await waitFor(() => expect(shell.commands("tray_availability")).toHaveLength(1));
    act(() => shell.dispatch(EVENT, { available: false }));
    await act(async () => answer({ available: true }));
    expect(menuButton()).not.toBeNull();
  });

  it("lists the tray's items with their labels, marks and greyed entries", async () => {
    const { user } = await renderMenu({
      tray_availability: () => ({ available: false }),
      fallback_menu_items: () => ENTRIES,
    });
    await screen.findByRole("button", { name: "Menu" });
    const menu = await openMenu(user);

    const names = [...menu.querySelectorAll("[role^='menuitem']")].map((item) =>
      item.getAttribute("aria-label"),
    );
    expect(names).toEqual([
      "집중 기록",
      "사운드 조합",
      "로그인 시 시작",
      "한국어",
      "English",
      "최신 버전입니다",
      "설정...",
      "종료",
    ]);
    expect(within(menu).getByRole("menuitemcheckbox", { name: "로그인 시 시작" })).toHaveAttribute(
      "aria-checked",
      "true",
    );
    const language = within(menu).getByRole("group", { name: "언어" });
    expect(within(language).getByRole("menuitemcheckbox", { name: "English" })).toHaveAttribute(
      "aria-checked",
      "false",
    );
    expect(within(menu).getByRole("menuitem", { name: "최신 버전입니다" })).toHaveAttribute(
      "aria-disabled",
      "true",
    );
    expect(within(menu).getAllByRole("separator")).toHaveLength(2);
    expect(within(menu).getByRole("menuitem", { name: "설정..." })).toHaveTextContent("Ctrl+,");
    expect(menuButton()).toHaveAttribute("aria-expanded", "true");
  });

  it("runs the chosen item through the tray's dispatch and closes; greyed items do nothing", async () => {
    const { shell, user } = await renderMenu({
      tray_availability: () => ({ available: false }),
      fallback_menu_items: () => ENTRIES,
    });
    await screen.findByRole("button", { name: "Menu" });

    let menu = await openMenu(user);
    await user.click(within(menu).getByRole("menuitem", { name: "최신 버전입니다" }));
    expect(screen.getByRole("menu")).toBeVisible();
    expect(shell.commands("run_tray_item")).toEqual([]);

    await user.click(within(menu).getByRole("menuitem", { name: "설정..." }));
    await waitFor(() =>
      expect(shell.commands("run_tray_item")).toEqual([
        { cmd: "run_tray_item", args: { id: "settings" } },
      ]),
    );
    expect(screen.queryByRole("menu")).toBeNull();

    menu = await openMenu(user);
    await user.click(within(menu).getByRole("menuitemcheckbox", { name: "English" }));
    await waitFor(() => expect(shell.commands("run_tray_item")).toHaveLength(2));
    expect(shell.commands("run_tray_item")[1]?.args).toEqual({ id: "lang_en" });
    expect(shell.commands("fallback_menu_items")).toHaveLength(2);
  });

  it("closes with Escape, a press outside or its button, and moves with the arrow keys", async () => {
    const { user } = await renderMenu({
      tray_availability: () => ({ available: false }),
      fallback_menu_items: () => ENTRIES,
    });
    await screen.findByRole("button", { name: "Menu" });

    const menu = await openMenu(user);
    await waitFor(() =>
      expect(within(menu).getByRole("menuitem", { name: "집중 기록" })).toHaveFocus(),
    );
    await user.keyboard("{ArrowUp}");
    expect(within(menu).getByRole("menuitem", { name: "종료" })).toHaveFocus();
    await user.keyboard("{ArrowUp}");
    expect(within(menu).getByRole("menuitem", { name: "설정..." })).toHaveFocus();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("menu")).toBeNull();
    expect(menuButton()).toHaveFocus();

    await openMenu(user);
    await user.click(document.body);
    expect(screen.queryByRole("menu")).toBeNull();

    await openMenu(user);
    await user.click(menuButton()!);
    expect(screen.queryByRole("menu")).toBeNull();
  });
});
