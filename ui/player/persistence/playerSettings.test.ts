import { afterEach, describe, expect, it, vi } from "vitest";
import { webSettingsStorage, shellSettingsStorage } from "../../appSettings";
import { installFakeShell, removeFakeShell } from "../../test/fakeShell";
import { settle } from "../../test/fakeAudio";
import { MemorySettings } from "../../test/memorySettings";
import { defaultVolumes } from "../catalog";
import { SoundEngine } from "../engine/soundEngine";
import { PlayerSettings } from "./playerSettings";

const SHORTCUTS = [{ action: "toggle-mode", shortcut: "Alt+Shift+L", enabled: true }];

function setUp(stored: unknown = null) {
  const storage = new MemorySettings(stored);
  const engine = new SoundEngine({ log: { error: vi.fn(), warn: vi.fn() } });
  const log = { error: vi.fn() };
  const track = vi.fn();
  let clock = 1000;
  let id = 0;
  const settings = new PlayerSettings(engine, {
    storage,
    log,
    track,
    now: () => (clock += 1000),
    newId: () => `id-${(id += 1)}`,
  });
  return { storage, engine, log, track, settings };
}

afterEach(() => {
  removeFakeShell();
  localStorage.clear();
});

describe("PlayerSettings restore", () => {
  it("restores the stored mix and presets, and writes nothing while the read is pending", async () => {
    const { storage, engine, settings } = setUp({
      activeSounds: ["rain", "fire"],
      volumes: { rain: 0.2 },
      isMuted: true,
      mixPresets: [
        { id: "p", name: "Night", activeSounds: ["night"], volumes: { night: 0.4 }, createdAt: 1 },
      ],
    });
    storage.hold();
    const started = settings.start();
    engine.toggleSound("wind");
    await settle();
    expect(storage.writes).toEqual([]);

    storage.release();
    await started;
    expect(engine.getState()).toMatchObject({
      activeSounds: ["rain", "fire"],
      volumes: { ...defaultVolumes(), rain: 0.2 },
      isMuted: true,
      lastTriggerSource: "restore",
    });
    expect(settings.getState().presets.map((p) => p.name)).toEqual(["Night"]);
    expect(storage.writes).toEqual([]);
  });

  it("logs a failed read, keeps the start-up state and writes from then on", async () => {
    const { storage, engine, log, settings } = setUp();
    storage.failReads = true;
    await settings.start();
    expect(log.error).toHaveBeenCalledWith("Failed to load app settings:", expect.any(Error));
    expect(engine.getState().activeSounds).toEqual([]);

    storage.failReads = false;
    engine.toggleSound("rain");
    await settle();
    expect(storage.last?.activeSounds).toEqual(["rain"]);
  });

  it.each(["{broken", "", '{"activeSounds": ["rain"]', "undefined"])(
    "in a plain browser, a corrupt record %j is logged at start and replaced by the next change",
    async (text) => {
      localStorage.setItem("murmel_app_settings", text);
      const engine = new SoundEngine({ log: { error: vi.fn(), warn: vi.fn() } });
      const log = { error: vi.fn() };
      const settings = new PlayerSettings(engine, { storage: webSettingsStorage, log });
      await settings.start();
      expect(log.error).toHaveBeenCalledWith("Failed to load app settings:", expect.any(Error));

      engine.toggleSound("rain");
      await settle();
      engine.handleVolumeChange("rain", 0.3);
      await settle();
      expect(JSON.parse(localStorage.getItem("murmel_app_settings") ?? "null")).toMatchObject({
        activeSounds: ["rain"],
        volumes: { rain: 0.3 },
      });
      expect(log.error).toHaveBeenCalledTimes(1);
    },
  );

  it("replaces a record unreadable since the start only until one write succeeded", async () => {
    const { storage, engine, log, settings } = setUp({ shortcuts: SHORTCUTS });
    storage.failReads = true;
    await settings.start();
    engine.toggleSound("rain");
    await settle();
    expect(storage.writes.map((record) => record.activeSounds)).toEqual([["rain"]]);

    // From here on the record is readable again, so a failed read is a reason to keep it.
    engine.toggleSound("fire");
    await settle();
    expect(storage.writes).toHaveLength(1);
    expect(log.error).toHaveBeenLastCalledWith("Failed to save app settings:", expect.any(Error));
  });

  it("loads a record of an older version without presets and adds them on the next write", async () => {
    const { storage, engine, settings } = setUp({
      activeSounds: ["rain"],
      globalShortcut: "Alt+M",
    });
    await settings.start();
    expect(settings.getState().presets).toEqual([]);
    engine.toggleSound("fire");
    await settle();
    expect(storage.last).toEqual({
      globalShortcut: "Alt+M",
      activeSounds: ["rain", "fire"],
      volumes: defaultVolumes(),
      isMuted: false,
      masterVolume: 1,
      language: "en",
      mixPresets: [],
      lastMix: { activeSounds: ["rain", "fire"], volumes: { rain: 0.5, fire: 0.5 } },
    });
  });
});

describe("PlayerSettings writes", () => {
  it("keeps foreign fields through every kind of write, reading the record just before each", async () => {
    const { storage, engine, settings } = setUp({
      shortcuts: SHORTCUTS,
      theme: "dusk",
      language: "ko",
    });
    await settings.start();
    const actions = [
      () => engine.toggleSound("rain"),
      () => engine.handleVolumeChange("rain", 0.3),
      () => engine.toggleMute(),
      () => settings.savePreset("Focus"),
      () => settings.updatePresetContent("id-1"),
      () => settings.loadPreset("id-1"),
      () => settings.deletePreset("id-1"),
      () => engine.stopAll(),
    ];
    for (const [index, act] of actions.entries()) {
      // Another window writes its own field between two of ours.
      storage.stored = { ...(storage.stored as object), shortcuts: [...SHORTCUTS, { n: index }] };
      const before = storage.writes.length;
      act();
      await settle();
      expect(storage.writes.length).toBeGreaterThan(before);
      expect(storage.last).toMatchObject({
        shortcuts: [...SHORTCUTS, { n: index }],
        theme: "dusk",
        language: "ko",
      });
    }
    expect(storage.last).toMatchObject({ activeSounds: [], isMuted: true, mixPresets: [] });
  });

  it("logs a failed write without retrying it, and the next change writes again", async () => {
    const { storage, engine, log, settings } = setUp();
    await settings.start();
    storage.failWrites = true;
    engine.toggleSound("rain");
    await settle();
    expect(log.error).toHaveBeenCalledWith("Failed to save app settings:", expect.any(Error));
    expect(log.error).toHaveBeenCalledTimes(1);

    storage.failWrites = false;
    engine.toggleSound("fire");
    await settle();
    expect(storage.writes).toHaveLength(1);
    expect(storage.last?.activeSounds).toEqual(["rain", "fire"]);
  });

  it("never overwrites a record it cannot read", async () => {
    const { storage, engine, log, settings } = setUp({ shortcuts: SHORTCUTS });
    await settings.start();
    storage.failReads = true;
    engine.toggleSound("rain");
    await settle();
    expect(storage.writes).toEqual([]);
    expect(log.error).toHaveBeenCalledWith("Failed to save app settings:", expect.any(Error));
  });

  it("writes one change at a time and ends with the latest state", async () => {
    const { storage, engine, settings } = setUp();
    await settings.start();
    for (let step = 1; step <= 20; step += 1) engine.handleVolumeChange("rain", step / 20);
    await settle();
    expect(storage.writes.length).toBeLessThanOrEqual(2);
    expect(storage.last?.volumes).toMatchObject({ rain: 1 });
  });
});

describe("preset operations", () => {
  it("save, update, load and delete change the list, the engine and analytics as they should", async () => {
    const { storage, engine, track, settings } = setUp();
    await settings.start();
    expect(settings.savePreset("nothing selected")).toBeNull();

    engine.toggleSound("rain");
    engine.toggleSound("stream");
    engine.handleVolumeChange("rain", 0.3);
    expect(settings.savePreset("   ")).toBeNull();
    const saved = settings.savePreset("  Deep work ");
    expect(saved).toEqual({
      id: "id-1",
      name: "Deep work",
      activeSounds: ["rain", "stream"],
      volumes: { rain: 0.3, stream: 0.5 },
      createdAt: 2000,
    });

    engine.toggleSound("stream");
    engine.toggleSound("fire");
    settings.updatePresetContent("id-1");
    expect(settings.getState().presets[0]).toMatchObject({
      activeSounds: ["rain", "fire"],
      volumes: { rain: 0.3, fire: 0.5 },
      createdAt: 2000,
      lastUsedAt: 3000,
    });

    engine.stopAll();
    settings.loadPreset("id-1");
    expect(engine.getState()).toMatchObject({
      activeSounds: ["rain", "fire"],
      lastTriggerSource: "preset",
    });
    expect(settings.getState().presets[0]?.lastUsedAt).toBe(4000);
    settings.loadPreset("gone");

    settings.deletePreset("id-1");
    settings.deletePreset("id-1");
    expect(settings.getState().presets).toEqual([]);
    await settle();
    expect(storage.last?.mixPresets).toEqual([]);
    expect(track.mock.calls).toEqual([
      ["preset_saved", { preset_id: "id-1", sounds_count: 2 }],
      ["preset_updated", { preset_id: "id-1", sounds_count: 2 }],
      ["preset_loaded", { preset_id: "id-1", sounds_count: 2 }],
      ["preset_deleted", { preset_id: "id-1" }],
    ]);
  });

  it("applies the most recent preset without marking it used or reporting it", async () => {
    const { engine, track, settings } = setUp({
      mixPresets: [
        {
          id: "old",
          name: "Old",
          activeSounds: ["rain"],
          volumes: { rain: 0.9 },
          createdAt: 1,
          lastUsedAt: 50,
        },
        {
          id: "new",
          name: "New",
          activeSounds: ["fire", "wind"],
          volumes: { fire: 0.2 },
          createdAt: 20,
        },
      ],
    });
    await settings.start();
    engine.toggleSound("waves");
    expect(settings.applyMostRecentPreset()).toBe("old");
    expect(engine.getState().activeSounds).toEqual(["rain"]);
    expect(engine.getState().volumes.rain).toBe(0.9);
    expect(settings.getState().presets[0]?.lastUsedAt).toBe(50);
    expect(track).not.toHaveBeenCalled();
  });
});

describe("where the record lives", () => {
  it("inside the shell: read from the store, then set under settings and save the file", async () => {
    const shell = installFakeShell({ "store|get": () => ({ shortcuts: SHORTCUTS }) });
    await shellSettingsStorage.write({
      ...((await shellSettingsStorage.read()) as object),
      isMuted: true,
    });
    expect(shell.calls.map(({ cmd, args }) => [cmd, args])).toEqual([
      ["store|load", { name: "app-settings.json" }],
      ["store|get", { name: "app-settings.json", key: "settings" }],
      [
        "store|set",
        {
          name: "app-settings.json",
          key: "settings",
          value: { shortcuts: SHORTCUTS, isMuted: true },
        },
      ],
      ["store|save", { name: "app-settings.json" }],
    ]);
  });

  it("in a plain browser: the record's JSON text in localStorage", async () => {
    expect(await webSettingsStorage.read()).toBeNull();
    await webSettingsStorage.write({ isMuted: true });
    expect(localStorage.getItem("murmel_app_settings")).toBe('{"isMuted":true}');
    expect(await webSettingsStorage.read()).toEqual({ isMuted: true });
    localStorage.setItem("murmel_app_settings", "{broken");
    await expect(webSettingsStorage.read()).rejects.toThrow(SyntaxError);
  });
});
