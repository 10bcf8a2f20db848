import { describe, expect, it, vi } from "vitest";
import { DEFAULT_SHORTCUTS, type ShortcutEntry } from "./shortcutList";
import { ShortcutRegistrar, type RegistrarShell } from "./shortcutRegistrar";

const defaults = () => DEFAULT_SHORTCUTS.map((e) => ({ ...e }));
const withTimer = (shortcut: string): ShortcutEntry[] =>
  defaults().map((e) => (e.action === "toggle-timer" ? { ...e, shortcut } : e));

/** A shell that holds grabs like the X server would; `taken` are held by another client. */
function fakeShell(taken: string[] = []) {
  const held = new Map<string, () => void>();
  const log: string[] = [];
  const emitted: Array<[string, unknown]> = [];
  let gate: Promise<void> | null = null;
  const shell: RegistrarShell = {
    register: async (accelerator, onPress) => {
      log.push(`register ${accelerator}`);
      if (gate) await gate;
      if (taken.includes(accelerator)) throw new Error(`${accelerator} is taken`);
      if (held.has(accelerator)) throw new Error(`${accelerator} is already registered`);
      held.set(accelerator, onPress);
    },
    unregisterAll: async () => {
      log.push("unregister all");
      held.clear();
    },
    emit: async (event, payload) => void emitted.push([event, payload]),
    openPreferences: vi.fn(async () => undefined),
    log: { error: vi.fn(), info: vi.fn() },
  };
  return {
    shell,
    taken,
    held,
    log,
    emitted,
    results: () => emitted.filter(([event]) => event === "shortcuts-registration-result"),
    /** Holds every registration until the returned function is called. */
    hold: () => {
      let open = () => undefined as void;
      gate = new Promise<void>((resolve) => (open = resolve));
      return () => {
        gate = null;
        open();
      };
    },
  };
}

const heldKeys = (held: Map<string, unknown>) => [...held.keys()];

describe("ShortcutRegistrar", () => {
  it("registers the list, then the settings combination, and reports success", async () => {
    const fake = fakeShell();
    const registrar = new ShortcutRegistrar(fake.shell);
    await registrar.start(async () => defaults());
    expect(heldKeys(fake.held)).toEqual([
      ...DEFAULT_SHORTCUTS.map((e) => e.shortcut),
      "CommandOrControl+Comma",
    ]);
    expect(fake.results()).toEqual([
      ["shortcuts-registration-result", { success: true, shortcuts: defaults(), failures: [] }],
    ]);

    fake.held.get("CommandOrControl+Shift+T")!();
    fake.held.get("CommandOrControl+Shift+Space")!();
    fake.held.get("CommandOrControl+Comma")!();
    expect(fake.emitted.slice(1)).toEqual([
      ["shortcut-toggle-timer", undefined],
      ["toggle-main-window", undefined],
    ]);
    expect(fake.shell.openPreferences).toHaveBeenCalledOnce();
  });

  it("skips disabled entries", async () => {
    const fake = fakeShell();
    const list = defaults().map((e) => (e.action === "toggle-mode" ? { ...e, enabled: false } : e));
    await new ShortcutRegistrar(fake.shell).start(async () => list);
    expect(fake.held.has("CommandOrControl+Shift+Y")).toBe(false);
  });

  it.each([
    {
      name: "a changed entry keeps the combination it held and the others are registered",
      taken: ["Alt+Shift+K"],
      next: withTimer("Alt+Shift+K"),
      holds: ["CommandOrControl+Shift+T"],
      shows: "CommandOrControl+Shift+T",
    },
    {
      name: "an entry that held nothing before stays unregistered and shows what was asked",
      taken: ["Alt+Shift+K", "CommandOrControl+Shift+T"],
      next: withTimer("Alt+Shift+K"),
      holds: [],
      shows: "Alt+Shift+K",
    },
  ])("$name", async ({ taken, next, holds, shows }) => {
    const fake = fakeShell();
    const registrar = new ShortcutRegistrar(fake.shell);
    await registrar.start(async () => defaults());
    taken.forEach((accelerator) => fake.taken.push(accelerator));
    await registrar.shortcutsChanged(next);

    expect(heldKeys(fake.held)).toEqual([
      "CommandOrControl+Shift+Space",
      "CommandOrControl+Shift+P",
      ...holds,
      "CommandOrControl+Shift+Y",
      "CommandOrControl+Comma",
    ]);
    expect(fake.results().at(-1)).toEqual([
      "shortcuts-registration-result",
      {
        success: false,
        shortcuts: withTimer(shows),
        failures: [{ action: "toggle-timer", error: "Alt+Shift+K is taken" }],
      },
    ]);
    expect(fake.shell.log.error).toHaveBeenCalledWith(
      "Failed to register shortcut for toggle-timer:",
      expect.any(Error),
    );
  });

  it("at start registers every entry it can and reports each refused one", async () => {
    const fake = fakeShell(["CommandOrControl+Shift+Space", "CommandOrControl+Shift+T"]);
    const registrar = new ShortcutRegistrar(fake.shell);
    await registrar.start(async () => defaults());
    expect(heldKeys(fake.held)).toEqual([
      "CommandOrControl+Shift+P",
      "CommandOrControl+Shift+Y",
      "CommandOrControl+Comma",
    ]);
    expect(fake.results().at(-1)?.[1]).toMatchObject({
      success: false,
      shortcuts: defaults(),
      failures: [{ action: "toggle-window" }, { action: "toggle-timer" }],
    });

    // Once the other application lets go, the restore after a recording takes them back.
    fake.taken.length = 0;
    await registrar.recordingState(true);
    await registrar.recordingState(false);
    expect(fake.held.size).toBe(5);
    expect(fake.results().at(-1)?.[1]).toMatchObject({ success: true, failures: [] });
  });

  it("sends the last result again when asked, after the passes asked for before", async () => {
    const fake = fakeShell(["CommandOrControl+Shift+P"]);
    const registrar = new ShortcutRegistrar(fake.shell);
    await registrar.resendResult();
    expect(fake.results()).toEqual([]);

    void registrar.start(async () => defaults());
    await registrar.resendResult();
    const [first, again] = fake.results();
    expect(again).toEqual(first);
    expect(again?.[1]).toMatchObject({ failures: [{ action: "toggle-playback" }] });
  });

  it("lets an action take the settings combination and skips the fixed one with a log line", async () => {
    const fake = fakeShell();
    const registrar = new ShortcutRegistrar(fake.shell);
    await registrar.start(async () => withTimer("Control+Comma"));
    expect(heldKeys(fake.held)).toContain("Control+Comma");
    expect(heldKeys(fake.held)).not.toContain("CommandOrControl+Comma");
    expect(fake.shell.log.info).toHaveBeenCalledWith(expect.stringContaining("skipped"));
    expect(fake.results().at(-1)?.[1]).toMatchObject({ success: true });
  });

  it("logs a failed start and registers nothing", async () => {
    const fake = fakeShell();
    await new ShortcutRegistrar(fake.shell).start(async () => {
      throw new Error("store gone");
    });
    expect(fake.held.size).toBe(0);
    expect(fake.shell.log.error).toHaveBeenCalledWith(
      "Failed to setup global shortcuts:",
      expect.any(Error),
    );
  });

  it("reports a failed unregister without naming an action", async () => {
    const fake = fakeShell();
    fake.shell.unregisterAll = async () => {
      throw new Error("no X server");
    };
    await new ShortcutRegistrar(fake.shell).start(async () => defaults());
    expect(fake.results()).toEqual([
      [
        "shortcuts-registration-result",
        { success: false, shortcuts: defaults(), error: "no X server" },
      ],
    ]);
  });

  it("runs a start, a suspend during its pass, a restore and a new list in order", async () => {
    const fake = fakeShell();
    const registrar = new ShortcutRegistrar(fake.shell);
    const open = fake.hold();
    void registrar.start(async () => defaults());
    await vi.waitFor(() => expect(fake.log).toEqual(["unregister all", expect.any(String)]));
    // The editor starts recording, then saves: all of it arrives while the first pass runs.
    void registrar.recordingState(true);
    void registrar.recordingState(false);
    void registrar.shortcutsChanged(withTimer("CommandOrControl+Shift+K"));
    open();
    await registrar.settled();

    expect(heldKeys(fake.held)).toEqual([
      "CommandOrControl+Shift+Space",
      "CommandOrControl+Shift+P",
      "CommandOrControl+Shift+K",
      "CommandOrControl+Shift+Y",
      "CommandOrControl+Comma",
    ]);
    const lastPass = fake.log.slice(fake.log.lastIndexOf("unregister all"));
    expect(lastPass.filter((line) => line === "register CommandOrControl+Shift+K")).toHaveLength(1);
    expect(fake.results().at(-1)?.[1]).toEqual({
      success: true,
      shortcuts: withTimer("CommandOrControl+Shift+K"),
      failures: [],
    });
  });

  it("holds nothing while suspended; repeated states do nothing; a list waits for the restore", async () => {
    const fake = fakeShell();
    const registrar = new ShortcutRegistrar(fake.shell);
    await registrar.start(async () => defaults());
    await registrar.recordingState(true);
    expect(fake.held.size).toBe(0);
    const passes = fake.log.length;
    await registrar.recordingState(true);
    expect(fake.log.length).toBe(passes);

    await registrar.shortcutsChanged(withTimer("Alt+Shift+K"));
    expect(fake.held.size).toBe(0);
    await registrar.recordingState(false);
    expect(fake.held.has("Alt+Shift+K")).toBe(true);
    await registrar.recordingState(false);
    expect(fake.held.size).toBe(5);
  });
});
