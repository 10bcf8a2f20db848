import { afterEach, describe, expect, it, vi } from "vitest";
import i18n from "../i18n";
import { AudioMode, PlayerSettings, SoundEngine, SoundList, type MixPreset } from "../player";
import { fakeSoundSource, ownSound, readSoundList } from "../test/fakeOwnSounds";
import { fakeLofi } from "../test/fakeLofi";
import { MemorySettings } from "../test/memorySettings";
import type { FocusTimer } from "../timer";
import { remoteHandlers } from "./remoteHandlers";

const preset = (id: string, name: string, activeSounds: string[]): MixPreset => ({
  id,
  name,
  activeSounds,
  volumes: Object.fromEntries(activeSounds.map((sound) => [sound, 0.5])),
  createdAt: 1,
});
const EVENING = preset("evening", "Evening", ["rain"]);
const STUDY = preset("study", "Study", ["rain", "fire"]);

interface Start {
  presets?: MixPreset[];
  selection?: readonly string[];
  muted?: boolean;
  lastMix?: boolean;
  lofiMode?: boolean;
  sounds?: SoundList;
}

async function setUp({
  presets = [],
  selection = [],
  muted = false,
  lastMix,
  lofiMode,
  sounds,
}: Start) {
  const storage = new MemorySettings({
    activeSounds: selection,
    isMuted: muted,
    mixPresets: presets,
    ...(lastMix && { lastMix: { activeSounds: ["waves"], volumes: { waves: 0.4 } } }),
  });
  const soundList = sounds ?? (await readSoundList([])).list;
  const engine = new SoundEngine({ log: { error: vi.fn(), warn: vi.fn() }, soundList });
  const track = vi.fn();
  const settings = new PlayerSettings(engine, {
    storage,
    track,
    log: { error: vi.fn() },
    soundList,
  });
  await settings.start();
  const { lofi } = fakeLofi();
  const audioMode = new AudioMode(engine, lofi, settings.mixToResume);
  if (lofiMode) audioMode.setMode("lofi");
  const timer = {
    handleStartFor: vi.fn(),
    handleTimerFinish: vi.fn(),
    handleTimerReset: vi.fn(),
  } as unknown as FocusTimer["runs"];
  const shown: string[] = [];
  const handlers = remoteHandlers({
    audioMode,
    engine,
    settings,
    lofi,
    timer,
    setCurrentPresetId: (id) => shown.push(id),
    sounds: soundList,
  });
  const mix = () => {
    const { activeSounds, isMuted, lastTriggerSource } = engine.getState();
    return { activeSounds, isMuted, lastTriggerSource, mode: audioMode.getState().mode };
  };
  return { handlers, engine, lofi, audioMode, track, shown, mix, storage };
}

afterEach(async () => {
  await i18n.changeLanguage("en");
});

describe("remote handlers", () => {
  it("apply a preset by name, exact first, and make it heard over the stream and mute", async () => {
    const lower = preset("lower", "study", ["waves"]);
    const { handlers, mix, track, shown } = await setUp({
      presets: [EVENING, STUDY, lower],
      muted: true,
      lofiMode: true,
    });
    expect(handlers["apply-preset"]("study", "remote")).toBeNull();
    expect(mix()).toEqual({
      activeSounds: ["waves"],
      isMuted: false,
      lastTriggerSource: "remote",
      mode: "noise",
    });
    expect(handlers["apply-preset"]("STUDY", "remote")).toBeNull();
    expect(mix().activeSounds).toEqual(["rain", "fire"]);
    expect(shown).toEqual(["lower", "study"]);
    expect(track).toHaveBeenCalledWith("preset_loaded", { preset_id: "study", sounds_count: 2 });
    expect(handlers["apply-preset"]("Ocean", "remote")).toBe('no saved preset is named "Ocean"');
    expect(mix().activeSounds).toEqual(["rain", "fire"]);
  });

  it("give their reasons in the interface language", async () => {
    await i18n.changeLanguage("ko");
    const { handlers } = await setUp({});
    expect(handlers["apply-preset"]("Ocean", "remote")).toBe(
      '"Ocean" 이름의 저장된 프리셋이 없습니다',
    );
    expect(handlers.next("remote")).toBe("저장된 프리셋이 없습니다");
  });

  it("step through the presets in list order, going round", async () => {
    const { handlers, mix } = await setUp({ presets: [EVENING, STUDY], selection: ["fire"] });
    const steps: string[][] = [];
    for (const step of ["next", "next", "next", "previous"] as const) {
      expect(handlers[step]("remote")).toBeNull();
      steps.push([...mix().activeSounds]);
    }
    expect(steps).toEqual([["rain"], ["rain", "fire"], ["rain"], ["rain", "fire"]]);
  });

  it("say why there is nothing to step to or to play", async () => {
    const { handlers, mix } = await setUp({});
    expect(handlers.next("remote")).toBe("there are no saved presets");
    expect(handlers.play("remote")).toMatch(/^nothing to play/);
    expect(mix()).toMatchObject({ activeSounds: [], isMuted: false });
  });

  it.each([
    ["play a muted mix", { selection: ["rain"], muted: true }, "play", false],
    ["play a playing mix", { selection: ["rain"] }, "play", false],
    ["pause a playing mix", { selection: ["rain"] }, "pause", true],
    ["pause a paused mix", { selection: ["rain"], muted: true }, "pause", true],
  ] as const)("%s", async (_, start, action, muted) => {
    const { handlers, mix } = await setUp(start);
    expect(handlers[action]("remote")).toBeNull();
    expect(mix()).toMatchObject({ activeSounds: ["rain"], isMuted: muted });
  });

  it("play the last mix when nothing is selected", async () => {
    const { handlers, mix } = await setUp({ lastMix: true });
    expect(handlers.play("remote")).toBeNull();
    expect(mix()).toMatchObject({ activeSounds: ["waves"], lastTriggerSource: "remote" });
  });

  it("in Lofi mode, play, pause and step the stream instead of the mix", async () => {
    const { handlers, lofi, mix } = await setUp({ presets: [EVENING], lofiMode: true });
    expect(handlers.pause("remote")).toBeNull();
    expect(lofi.getState().isPlaybackRequested).toBe(false);
    expect(handlers.play("remote")).toBeNull();
    expect(handlers.play("remote")).toBeNull();
    expect(lofi.getState().isPlaybackRequested).toBe(true);
    expect(handlers.next("remote")).toBeNull();
    expect(handlers.previous("remote")).toBeNull();
    expect(lofi.nextSource).toHaveBeenCalledWith("remote");
    expect(lofi.prevSource).toHaveBeenCalledWith("remote");
    expect(mix().activeSounds).toEqual([]);
  });

  it("set the master volume, which the record keeps", async () => {
    const { handlers, engine, storage } = await setUp({ selection: ["rain"] });
    expect(handlers["set-volume"](0.2, "remote")).toBeNull();
    expect(engine.getState()).toMatchObject({ masterVolume: 0.2, lastTriggerSource: "remote" });
    await vi.waitFor(() => expect(storage.last).toMatchObject({ masterVolume: 0.2 }));
  });

  it("switch a known sound and the mode, and name an unknown sound", async () => {
    const { handlers, mix } = await setUp({ lofiMode: true });
    expect(handlers["toggle-sound"]("rain", "remote")).toBeNull();
    expect(mix()).toMatchObject({ activeSounds: ["rain"], mode: "noise" });
    expect(handlers["toggle-sound"]("kazoo", "remote")).toBe('there is no sound "kazoo"');
    expect(handlers["set-mode"]("lofi", "remote")).toBeNull();
    expect(mix()).toMatchObject({ mode: "lofi", isMuted: true });
    expect(handlers["set-mode"]("nature", "remote")).toBeNull();
    expect(mix()).toMatchObject({ mode: "noise", isMuted: false });
  });

  it("switch an own sound that is in the list, and name one that is not", async () => {
    const tin = ownSound("aaa", "Rain on tin");
    const { list } = await readSoundList([tin], { "custom-bbb000000000": "Old kettle" });
    const { handlers, mix } = await setUp({ sounds: list });
    expect(handlers["toggle-sound"](tin.id, "remote")).toBeNull();
    expect(mix().activeSounds).toEqual([tin.id]);
    expect(handlers["toggle-sound"]("custom-bbb000000000", "remote")).toBe(
      'there is no sound "custom-bbb000000000"',
    );
  });

  it("wait for the list before switching an own sound asked for at once", async () => {
    const tin = ownSound("aaa", "Rain on tin");
    const source = fakeSoundSource();
    const list = new SoundList(source);
    void list.start();
    const { handlers, mix } = await setUp({ sounds: list });
    const answer = handlers["toggle-sound"](tin.id, "remote");
    expect(mix().activeSounds).toEqual([]);
    source.answer({ sounds: [tin], removed: {} });
    await expect(answer).resolves.toBeNull();
    expect(mix().activeSounds).toEqual([tin.id]);
  });
});
