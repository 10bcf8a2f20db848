import { afterEach, describe, expect, it } from "vitest";
import { installFakeShell, removeFakeShell } from "../test/fakeShell";
import { toggleWindowShortcutOf, updateToggleWindowShortcutDisplay } from "./toggleWindowShortcut";
import { DEFAULT_TOGGLE_WINDOW_SHORTCUT as DEFAULT } from "./shortcutList";

const entry = (action: string, shortcut: unknown, enabled = true) => ({
  action,
  shortcut,
  enabled,
});

afterEach(() => {
  removeFakeShell();
});

describe("toggleWindowShortcutOf", () => {
  it.each([
    ["no record", null, DEFAULT],
    ["not an object", "Alt+K", DEFAULT],
    ["an empty record", {}, DEFAULT],
    ["the stored entry", { shortcuts: [entry("toggle-window", "Alt+Shift+M")] }, "Alt+Shift+M"],
    [
      "a disabled stored entry",
      { shortcuts: [entry("toggle-window", "Control+F5", false)] },
      "Control+F5",
    ],
    [
      "the entry among others",
      { shortcuts: [entry("toggle-timer", "Alt+T"), entry("toggle-window", "Shift+Escape")] },
      "Shift+Escape",
    ],
    ["a modifier alone", { shortcuts: [entry("toggle-window", "Shift")] }, DEFAULT],
    ["only modifiers", { shortcuts: [entry("toggle-window", "Alt+Shift")] }, DEFAULT],
    ["no modifier", { shortcuts: [entry("toggle-window", "K+L")] }, DEFAULT],
    ["a non-text accelerator", { shortcuts: [entry("toggle-window", 42)] }, DEFAULT],
    [
      "a list without the entry, ignoring the older field",
      { shortcuts: [entry("toggle-mode", "Alt+Y")], globalShortcut: "Alt+Shift+G" },
      DEFAULT,
    ],
    ["the older single field", { globalShortcut: "Alt+Shift+G" }, "Alt+Shift+G"],
    ["an invalid older field", { globalShortcut: "G" }, DEFAULT],
  ])("takes %s", (_case, record, expected) => {
    expect(toggleWindowShortcutOf(record)).toBe(expected);
  });
});

describe("updateToggleWindowShortcutDisplay", () => {
  it("reads the app settings record when no accelerator is given", async () => {
    const shell = installFakeShell({
      "store|get": ({ name, key } = {}) =>
        name === "app-settings.json" && key === "settings"
          ? { shortcuts: [entry("toggle-window", "Alt+Space")] }
          : null,
    });
    await updateToggleWindowShortcutDisplay("Show Window");
    expect(shell.commands("update_shortcut_display")).toEqual([
      { cmd: "update_shortcut_display", args: { shortcut: "Alt+Space", label: "Show Window" } },
    ]);
  });

  it("uses the given accelerator without reading the store", async () => {
    const shell = installFakeShell();
    await updateToggleWindowShortcutDisplay("창 보기", "Control+Shift+K");
    expect(shell.calls).toEqual([
      { cmd: "update_shortcut_display", args: { shortcut: "Control+Shift+K", label: "창 보기" } },
    ]);
  });

  it("falls back to the default when the store fails, and swallows a refused display", async () => {
    const shell = installFakeShell({
      "store|get": () => {
        throw new Error("corrupt");
      },
      update_shortcut_display: () => {
        throw new Error("refused");
      },
    });
    await expect(updateToggleWindowShortcutDisplay("Show Window")).resolves.toBeUndefined();
    expect(shell.commands("update_shortcut_display")[0]?.args).toEqual({
      shortcut: DEFAULT,
      label: "Show Window",
    });
  });
});
