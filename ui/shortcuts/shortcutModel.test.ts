import { afterEach, describe, expect, it, vi } from "vitest";
import { MemorySettings } from "../test/memorySettings";
import { installFakeShell, removeFakeShell } from "../test/fakeShell";
import { displayShortcut, isValidShortcut, partsOfKeyPress } from "./accelerators";
import {
  DEFAULT_SHORTCUTS,
  findConflictingShortcut,
  normaliseShortcuts,
  type ShortcutEntry,
} from "./shortcutList";
import { bootstrapShortcuts, performShortcutSave } from "./shortcutModel";
import { shellSettingsStorage, webSettingsStorage } from "../appSettings";

const entry = (action: string, shortcut: unknown, enabled: unknown = true) => ({
  action,
  shortcut,
  enabled,
});
const withWindow = (shortcut: string): ShortcutEntry[] =>
  DEFAULT_SHORTCUTS.map((e) => (e.action === "toggle-window" ? { ...e, shortcut } : { ...e }));
const defaults = () => DEFAULT_SHORTCUTS.map((e) => ({ ...e }));
const quietLog = () => ({ error: vi.fn(), warn: vi.fn() });

afterEach(() => {
  removeFakeShell();
});

describe("normalising a stored record", () => {
  const custom = defaults().map((e) =>
    e.action === "toggle-timer" ? { ...e, shortcut: "CommandOrControl+Shift+K" } : e,
  );
  it.each([
    ["no record", null, defaults(), false],
    ["a text instead of a record", "Alt+K", defaults(), false],
    ["an array instead of a record", [entry("toggle-window", "Alt+K")], defaults(), false],
    ["a record without shortcuts", { activeSounds: ["rain"] }, defaults(), true],
    ["the stored defaults", { shortcuts: defaults() }, defaults(), false],
    ["a custom list", { shortcuts: custom }, custom, false],
    ["a list in another order", { shortcuts: [...custom].reverse() }, custom, true],
    ["a missing action", { shortcuts: defaults().slice(1) }, defaults(), true],
    [
      "an unknown action",
      { shortcuts: [...defaults(), entry("open-mixer", "Alt+M")] },
      defaults(),
      true,
    ],
    [
      "a duplicate action (the first one counts)",
      { shortcuts: [...withWindow("Alt+Shift+W"), entry("toggle-window", "Alt+Q")] },
      withWindow("Alt+Shift+W"),
      true,
    ],
    [
      "a modifier alone",
      { shortcuts: [entry("toggle-window", "Shift"), ...defaults().slice(1)] },
      defaults(),
      true,
    ],
    [
      "an accelerator that is not text",
      { shortcuts: [entry("toggle-window", 42), ...defaults().slice(1)] },
      defaults(),
      true,
    ],
    [
      "an enabled flag that is not a boolean",
      { shortcuts: [entry("toggle-window", "Alt+W", "yes"), ...defaults().slice(1)] },
      defaults(),
      true,
    ],
    ["entries that are not objects", { shortcuts: [null, 7, "x"] }, defaults(), true],
    ["a shortcuts field that is not an array", { shortcuts: { a: 1 } }, defaults(), true],
    ["the older single field", { globalShortcut: "Alt+Shift+G" }, withWindow("Alt+Shift+G"), true],
    ["an invalid older field", { globalShortcut: "G" }, defaults(), true],
    [
      "the older field beside a list (the list wins)",
      { shortcuts: defaults(), globalShortcut: "Alt+Shift+G" },
      defaults(),
      true,
    ],
  ])("%s", (_case, record, list, needsWrite) => {
    expect(normaliseShortcuts(record)).toEqual({ list, needsWrite });
  });

  it("keeps a disabled entry as stored", () => {
    const stored = defaults().map((e) =>
      e.action === "toggle-mode" ? { ...e, enabled: false } : e,
    );
    expect(normaliseShortcuts({ shortcuts: stored })).toEqual({ list: stored, needsWrite: false });
  });
});

describe("accelerators", () => {
  it.each([
    ["CommandOrControl+Shift+Space", true],
    ["Alt+F5", true],
    ["Super+K", true],
    ["Control+Alt+Delete", true],
    ["K", false],
    ["Shift", false],
    ["Alt+Shift", false],
    ["K+L", false],
    ["CommandOrControl++", false],
    ["", false],
  ])("%s is valid: %s", (accelerator, valid) => {
    expect(isValidShortcut(accelerator)).toBe(valid);
  });

  it.each([
    ["CommandOrControl+Shift+Space", "Ctrl + Shift + Space"],
    ["Control+Alt+ArrowUp", "Ctrl + Alt + ↑"],
    ["Super+Escape", "Super + Esc"],
    ["Alt+Backspace", "Alt + ⌫"],
    ["Shift+Enter", "Shift + ↵"],
    ["CommandOrControl+Tab", "Ctrl + ⇥"],
    ["Alt+Delete", "Alt + Delete"],
  ])("%s is shown as %s", (accelerator, shown) => {
    expect(displayShortcut(accelerator)).toBe(shown);
  });

  it.each([
    [{ key: "k", ctrlKey: true, shiftKey: true }, ["CommandOrControl", "Shift", "K"]],
    [{ key: " ", altKey: true }, ["Alt", "Space"]],
    [
      { key: "ArrowLeft", metaKey: true, ctrlKey: true },
      ["CommandOrControl", "Super", "ArrowLeft"],
    ],
    [{ key: "F5", shiftKey: true, altKey: true }, ["Alt", "Shift", "F5"]],
    [{ key: "Control", ctrlKey: true }, ["CommandOrControl"]],
    [{ key: "Shift", shiftKey: true, ctrlKey: true }, ["CommandOrControl", "Shift"]],
    [{ key: "Escape" }, ["Escape"]],
    [{ key: "+", ctrlKey: true, shiftKey: true }, ["CommandOrControl", "Shift", "Plus"]],
    [{ key: "?", altKey: true, shiftKey: true }, ["Alt", "Shift", "?"]],
  ])("a key press %o records %o", (press, parts) => {
    const full = { ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...press };
    expect(partsOfKeyPress(full)).toEqual(parts);
  });
});

describe("findConflictingShortcut", () => {
  const list = defaults();
  it.each([
    ["the same text", "CommandOrControl+Shift+P", "toggle-timer", "toggle-playback"],
    ["Control for CommandOrControl", "Control+Shift+P", "toggle-timer", "toggle-playback"],
    ["another modifier order", "Shift+CommandOrControl+P", "toggle-mode", "toggle-playback"],
    ["the action's own combination", "CommandOrControl+Shift+P", "toggle-playback", null],
    ["a free combination", "CommandOrControl+Shift+K", "toggle-timer", null],
    ["Super is not Ctrl", "Super+Shift+P", "toggle-timer", null],
  ] as const)("%s", (_case, accelerator, action, conflict) => {
    expect(findConflictingShortcut(accelerator, action, list)).toBe(conflict);
  });

  it("ignores disabled entries", () => {
    const disabled = list.map((e) =>
      e.action === "toggle-playback" ? { ...e, enabled: false } : e,
    );
    expect(findConflictingShortcut("CommandOrControl+Shift+P", "toggle-timer", disabled)).toBe(
      null,
    );
  });
});

describe("bootstrapShortcuts", () => {
  it("writes nothing when there is no record", async () => {
    const storage = new MemorySettings(null);
    await expect(bootstrapShortcuts({ storage, log: quietLog() })).resolves.toEqual(defaults());
    expect(storage.writes).toEqual([]);
  });

  it("stores the defaults into a record written by the player, keeping its fields", async () => {
    const storage = new MemorySettings({ activeSounds: ["rain"], presets: [{ id: "p" }] });
    await bootstrapShortcuts({ storage, log: quietLog() });
    expect(storage.writes).toEqual([
      { activeSounds: ["rain"], presets: [{ id: "p" }], shortcuts: defaults() },
    ]);
  });

  it("migrates the older field and drops it", async () => {
    const storage = new MemorySettings({ globalShortcut: "Alt+Shift+G", language: "ko" });
    await expect(bootstrapShortcuts({ storage, log: quietLog() })).resolves.toEqual(
      withWindow("Alt+Shift+G"),
    );
    expect(storage.last).toEqual({ language: "ko", shortcuts: withWindow("Alt+Shift+G") });
  });

  it("leaves an already normal record alone", async () => {
    const storage = new MemorySettings({ shortcuts: defaults(), volumes: { rain: 0.4 } });
    await bootstrapShortcuts({ storage, log: quietLog() });
    expect(storage.writes).toEqual([]);
  });

  it("passes a failed read on", async () => {
    const storage = new MemorySettings({});
    storage.failReads = true;
    await expect(bootstrapShortcuts({ storage, log: quietLog() })).rejects.toThrow();
  });
});

describe("performShortcutSave", () => {
  const next = withWindow("Alt+Shift+W");

  it("replaces only the shortcut fields, then announces the list and the tray text", async () => {
    const shell = installFakeShell();
    const emitted: Array<[string, unknown]> = [];
    window.__DESKVIEW__!.emit = async (event, payload) => void emitted.push([event, payload]);
    const storage = new MemorySettings({
      activeSounds: ["fire"],
      globalShortcut: "Alt+G",
      futureField: { x: 1 },
    });
    await performShortcutSave(next, "Show Window", { storage, log: quietLog() });
    expect(storage.last).toEqual({
      activeSounds: ["fire"],
      futureField: { x: 1 },
      shortcuts: next,
    });
    expect(emitted).toEqual([["shortcuts-changed", next]]);
    expect(shell.commands("update_shortcut_display")).toEqual([
      { cmd: "update_shortcut_display", args: { shortcut: "Alt+Shift+W", label: "Show Window" } },
    ]);
  });

  it.each([
    ["read", (s: MemorySettings) => (s.failReads = true)],
    ["written", (s: MemorySettings) => (s.failWrites = true)],
  ])("announces nothing when the store cannot be %s", async (_case, breakStore) => {
    const emitted: string[] = [];
    installFakeShell();
    window.__DESKVIEW__!.emit = async (event) => void emitted.push(event);
    const storage = new MemorySettings({ activeSounds: [] });
    breakStore(storage);
    await expect(performShortcutSave(next, "Show Window", { storage })).rejects.toThrow();
    expect(emitted).toEqual([]);
  });

  describe("over a record it cannot use", () => {
    // Where the record lives: its key, how to put a broken value there and what each key holds.
    function shellPlace() {
      const keys = new Map<string, unknown>();
      installFakeShell({
        "store|get": ({ key } = {}) => keys.get(key as string) ?? null,
        "store|set": ({ key, value } = {}) => void keys.set(key as string, value),
      });
      return {
        storage: shellSettingsStorage,
        key: "settings",
        put: (value: unknown) => keys.set("settings", value),
        held: () => [...keys.entries()],
        record: () => keys.get("settings"),
      };
    }
    function webPlace() {
      installFakeShell();
      return {
        storage: webSettingsStorage,
        key: "murmel_app_settings",
        put: (text: unknown) => localStorage.setItem("murmel_app_settings", text as string),
        held: () => Object.entries(localStorage),
        record: () => JSON.parse(localStorage.getItem("murmel_app_settings") ?? "null") as unknown,
      };
    }

    afterEach(() => {
      localStorage.clear();
      vi.useRealTimers();
    });

    it.each([
      ["in a plain browser, text that is not JSON", webPlace, "{broken"],
      ["in a plain browser, JSON that is not an object", webPlace, '["rain"]'],
      ["in the shell, a value that is not an object", shellPlace, ["rain"]],
      ["in the shell, a text instead of a record", shellPlace, "Alt+K"],
    ])("%s is replaced and kept aside, twice in one second", async (_case, place, broken) => {
      vi.useFakeTimers({ toFake: ["Date"] });
      vi.setSystemTime(new Date("2027-01-03T21:12:48.500Z"));
      const { storage, key, put, held, record } = place();
      const emitted: string[] = [];
      window.__DESKVIEW__!.emit = async (event) => void emitted.push(event);
      const log = quietLog();

      put(broken);
      await performShortcutSave(next, "Show Window", { storage, log });
      expect(record()).toEqual({ shortcuts: next });
      expect(emitted).toEqual(["shortcuts-changed"]);
      expect(log.warn).toHaveBeenCalledWith(expect.stringContaining(`${key}.corrupt-`));

      // Broken again within the same second: the second copy does not overwrite the first.
      put(broken);
      await performShortcutSave(next, "Show Window", { storage, log });
      expect(held().filter(([name]) => name !== key)).toEqual([
        [`${key}.corrupt-20270103T211248Z`, broken],
        [`${key}.corrupt-20270103T211248Z-2`, broken],
      ]);
    });

    it("is not replaced when no copy of it can be kept", async () => {
      const storage = new MemorySettings(["rain"]);
      storage.failKeepAside = true;
      installFakeShell();
      await expect(performShortcutSave(next, "Show Window", { storage })).rejects.toThrow();
      expect(storage.writes).toEqual([]);
    });
  });

  it("logs and swallows a failed announcement", async () => {
    installFakeShell();
    window.__DESKVIEW__!.emit = async () => {
      throw new Error("bridge gone");
    };
    const storage = new MemorySettings(null);
    const log = quietLog();
    await expect(
      performShortcutSave(next, "Show Window", { storage, log }),
    ).resolves.toBeUndefined();
    expect(storage.last).toEqual({ shortcuts: next });
    expect(log.error).toHaveBeenCalledWith(
      "Failed to sync shortcuts with runtime:",
      expect.any(Error),
    );
  });
});
