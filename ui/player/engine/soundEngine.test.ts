import { describe, expect, it, vi } from "vitest";
import { FakeAudioContext, FakeBuffer, FakeClock, FakeFiles, settle } from "../../test/fakeAudio";
import { defaultVolumes, SOUND_CATALOG } from "../catalog";
import { DECODES_AT_ONCE, SoundEngine, type CreateDecoder } from "./soundEngine";
import { OUTPUT_IDLE_MS } from "./webAudioOutput";

const src = (id: string) => `/sounds/${id}.m4a`;
const everyLoop = () => Object.fromEntries(SOUND_CATALOG.map(({ id }) => [src(id), id]));

function setup({
  files = everyLoop(),
  outputState = "running" as AudioContextState,
  open = true,
  createDecoder = undefined as CreateDecoder | undefined,
} = {}) {
  const context = new FakeAudioContext();
  context.state = outputState;
  const server = new FakeFiles(files);
  const log = { error: vi.fn(), warn: vi.fn() };
  const createContext = vi.fn(() => context as unknown as AudioContext);
  const clock = new FakeClock();
  const engine = new SoundEngine({
    createContext,
    createDecoder: createDecoder ?? (() => context as unknown as AudioContext),
    fetch: server.fetch,
    log,
    setTimer: clock.setTimer,
  });
  if (open) engine.open();
  return { context, server, log, engine, createContext, clock };
}

describe("engine state and operations", () => {
  it.each([
    ["pauses a mix that is heard", false, true, true],
    ["resumes a muted mix", true, true, false],
    ["resumes, never mutes, a mix whose loop is still loading", false, false, false],
  ])("togglePlayPause %s", async (_case, muted, loaded, mutedAfter) => {
    const { engine, server } = setup();
    server.held = !loaded;
    engine.toggleSound("rain");
    if (muted) engine.toggleMute();
    await settle();
    engine.togglePlayPause("shortcut");
    expect(engine.getState()).toMatchObject({ isMuted: mutedAfter, lastTriggerSource: "shortcut" });
    server.release();
    await settle();
    expect(engine.getState().isPlaying).toBe(!mutedAfter);
  });

  it("starts with nothing selected, the default volumes, unmuted, from restore", () => {
    const { engine } = setup({ open: false });
    expect(engine.getState()).toEqual({
      activeSounds: [],
      volumes: defaultVolumes(),
      isMuted: false,
      masterVolume: 1,
      isPlaying: false,
      lastTriggerSource: "restore",
    });
    expect(engine.getState().volumes).toMatchObject({ "white-noise": 0.1, "brown-noise": 0.7 });
  });

  type Case = [string, (engine: SoundEngine) => void, object];
  it.each<Case>([
    ["toggleSound switches a sound on", (e) => e.toggleSound("rain"), { activeSounds: ["rain"] }],
    [
      "toggleSound switches it off again, keeping the others in order",
      (e) => {
        e.toggleSound("rain");
        e.toggleSound("fire");
        e.toggleSound("stream");
        e.toggleSound("fire", "shortcut");
      },
      { activeSounds: ["rain", "stream"], lastTriggerSource: "shortcut" },
    ],
    [
      "handleVolumeChange sets one volume, clamped to 0..1",
      (e) => {
        e.handleVolumeChange("rain", 0.25);
        e.handleVolumeChange("fire", 3);
      },
      { volumes: { ...defaultVolumes(), rain: 0.25, fire: 1 }, lastTriggerSource: "ui" },
    ],
    ["toggleMute flips the switch", (e) => e.toggleMute("shortcut"), { isMuted: true }],
    [
      "stopAll empties the selection",
      (e) => {
        e.toggleSound("rain");
        e.stopAll();
      },
      { activeSounds: [] },
    ],
    [
      "pauseAll mutes, and stays muted",
      (e) => {
        e.pauseAll();
        e.pauseAll();
      },
      { isMuted: true },
    ],
    [
      "applyPreset replaces the selection and only the given volumes, from preset",
      (e) => {
        e.toggleSound("fire");
        e.handleVolumeChange("fire", 0.9);
        e.applyPreset(["rain", "thunder", "rain"], { rain: 0.3, thunder: 0.8 });
      },
      {
        activeSounds: ["rain", "thunder"],
        volumes: { ...defaultVolumes(), fire: 0.9, rain: 0.3, thunder: 0.8 },
        lastTriggerSource: "preset",
      },
    ],
    [
      "restore takes a stored mix as it is, from restore",
      (e) => {
        e.toggleSound("fire");
        e.restore({ activeSounds: ["night"], volumes: { night: 0.2 }, isMuted: true });
      },
      {
        activeSounds: ["night"],
        volumes: { ...defaultVolumes(), night: 0.2 },
        isMuted: true,
        lastTriggerSource: "restore",
      },
    ],
  ])("%s", (_name, act, expected) => {
    const { engine } = setup();
    act(engine);
    expect(engine.getState()).toMatchObject(expected);
  });

  it("notifies subscribers on change and keeps the same snapshot in between", () => {
    const { engine } = setup({ open: false });
    const listener = vi.fn();
    const unsubscribe = engine.subscribe(listener);
    const before = engine.getState();
    expect(engine.getState()).toBe(before);
    engine.toggleSound("rain");
    expect(listener).toHaveBeenCalledTimes(1);
    expect(engine.getState()).not.toBe(before);
    unsubscribe();
    engine.toggleSound("rain");
    expect(listener).toHaveBeenCalledTimes(1);
  });
});

describe("reconciliation", () => {
  it("loads the selected loops in catalogue order and starts each at its volume at once", async () => {
    const { engine, context, server } = setup();
    engine.applyPreset(["keyboard", "stream"], { keyboard: 0.4 });
    await settle();

    expect(server.requests).toEqual([src("stream"), src("keyboard")]);
    expect(context.sounding()).toEqual(["stream", "keyboard"]);
    expect(engine.playingSounds()).toEqual(["stream", "keyboard"]);
    const [loop] = context.sources;
    expect(loop).toMatchObject({ loop: true, loopStart: 0, loopEnd: 0, startedWith: [0, 0] });
    expect(context.gainOf("keyboard")).toMatchObject({ value: 0.4, targets: [] });
    expect(engine.getState().isPlaying).toBe(true);
  });

  it("plays what was selected before the graph opened", async () => {
    const { engine, context } = setup({ open: false });
    engine.restore({ activeSounds: ["rain"], volumes: {}, isMuted: false });
    engine.open();
    await settle();
    expect(context.sounding()).toEqual(["rain"]);
  });

  it("stops a deselected loop and starts it again from memory without fetching", async () => {
    const { engine, context, server } = setup();
    engine.toggleSound("rain");
    await settle();
    engine.toggleSound("rain");
    expect(context.sounding()).toEqual([]);
    expect(context.sources[0]).toMatchObject({ stopped: true, disconnected: true });
    expect(engine.getState().isPlaying).toBe(false);

    engine.toggleSound("rain");
    expect(context.sounding()).toEqual(["rain"]);
    expect(server.requests).toEqual([src("rain")]);
  });

  it("shares one load between requests and starts nothing switched off before it finished", async () => {
    const { engine, context, server } = setup();
    server.held = true;
    engine.toggleSound("rain");
    engine.toggleSound("rain");
    engine.toggleSound("fire");
    engine.toggleSound("rain");
    engine.toggleSound("rain");
    server.release();
    await settle();

    expect(server.requests).toEqual([src("rain"), src("fire")]);
    expect(context.sounding()).toEqual(["fire"]);
    expect(context.sources).toHaveLength(1);
  });

  it("starts a sound switched back on while its load still ran, once", async () => {
    const { engine, context, server } = setup();
    server.held = true;
    engine.toggleSound("rain");
    engine.toggleSound("rain");
    engine.toggleSound("rain");
    server.release();
    await settle();
    expect(context.sounding()).toEqual(["rain"]);
    expect(context.sources).toHaveLength(1);
  });
});

/** Decodes that end only when the test says so. */
class HeldDecodes {
  /** Every file given to a decoder, by content, in order. */
  readonly started: string[] = [];
  private readonly finishers = new Map<string, () => void>();

  readonly createDecoder: CreateDecoder = () => ({
    decodeAudioData: (bytes: ArrayBuffer) => {
      const content = new TextDecoder().decode(bytes as ArrayBuffer);
      this.started.push(content);
      return new Promise<AudioBuffer>((resolve) => {
        this.finishers.set(content, () =>
          resolve(new FakeBuffer(content) as unknown as AudioBuffer),
        );
      });
    },
  });

  running(): string[] {
    return [...this.finishers.keys()];
  }

  finish(content: string) {
    this.finishers.get(content)?.();
    this.finishers.delete(content);
  }
}

describe("loading ahead of the output", () => {
  it("decodes the selection without an output, the first sound switched on alone", async () => {
    const decodes = new HeldDecodes();
    const { engine, context, server, createContext } = setup({
      open: false,
      createDecoder: decodes.createDecoder,
    });
    engine.restore({ activeSounds: ["rain", "fire"], volumes: {}, isMuted: false });
    let prepared = false;
    void engine.prepare().then(() => (prepared = true));
    await settle();
    expect(decodes.running()).toEqual(["rain"]);
    expect(createContext).not.toHaveBeenCalled();
    expect(server.requests).toEqual([src("rain"), src("fire")]);

    // Opened while the first sound still decodes, as the bar does when it mounts.
    engine.open();
    expect(engine.getState().isPlaying).toBe(false);
    expect(prepared).toBe(false);
    decodes.finish("rain");
    await settle();
    expect(prepared).toBe(true);
    expect(context.sounding()).toEqual(["rain"]);
    expect(decodes.running()).toEqual(["fire"]);
    decodes.finish("fire");
    await settle();
    expect(context.sounding()).toEqual(["rain", "fire"]);
    expect(server.requests).toEqual([src("rain"), src("fire")]);
  });

  it("settles at once with nothing selected, and after a first load that failed", async () => {
    const { engine } = setup({ open: false, files: { [src("fire")]: "fire" } });
    await expect(engine.prepare()).resolves.toBeUndefined();
    engine.restore({ activeSounds: ["rain", "fire"], volumes: {}, isMuted: false });
    await expect(engine.prepare()).resolves.toBeUndefined();
  });

  it("cancels what it loads ahead when closed before the output opened", async () => {
    const { engine, context, server, log } = setup({ open: false });
    engine.restore({ activeSounds: ["rain"], volumes: {}, isMuted: false });
    server.held = true;
    void engine.prepare();
    engine.close();
    expect(server.waiting[0]?.signal.aborted).toBe(true);
    server.release();
    await settle();
    expect(log.error).not.toHaveBeenCalled();

    server.held = false;
    engine.open();
    await settle();
    expect(server.requests).toEqual([src("rain"), src("rain")]);
    expect(context.sounding()).toEqual(["rain"]);
  });

  it(`decodes at most ${DECODES_AT_ONCE} files at once, the others in turn`, async () => {
    const decodes = new HeldDecodes();
    const { engine, context } = setup({ createDecoder: decodes.createDecoder });
    const five = ["rain", "fire", "stream", "wind", "waves"];
    engine.applyPreset(five, {});
    await settle();
    expect(decodes.running()).toHaveLength(DECODES_AT_ONCE);

    for (let finished = 0; finished < five.length; finished += 1) {
      const [next] = decodes.running();
      decodes.finish(next!);
      await settle();
      expect(decodes.running().length).toBeLessThanOrEqual(DECODES_AT_ONCE);
    }
    expect(decodes.started.sort()).toEqual([...five].sort());
    expect(context.sounding().sort()).toEqual([...five].sort());
  });
});

describe("failing loops", () => {
  it.each([
    ["a missing file", {}, "Failed to fetch sound rain"],
    ["a corrupt file", { [src("rain")]: "corrupt bytes" }, "Unable to decode"],
  ])("%s leaves the sound selected but silent and is tried again", async (_n, files, cause) => {
    const { engine, context, server, log } = setup({ files: { [src("fire")]: "fire", ...files } });
    engine.toggleSound("fire");
    engine.toggleSound("rain");
    await settle();

    expect(log.error).toHaveBeenCalledWith(
      "Failed to load sound rain:",
      expect.objectContaining({ message: cause }),
    );
    expect(engine.getState()).toMatchObject({ activeSounds: ["fire", "rain"], isPlaying: true });
    expect(context.sounding()).toEqual(["fire"]);

    server.files[src("rain")] = "rain";
    engine.toggleSound("wind");
    await settle();
    expect(server.requests.filter((r) => r === src("rain"))).toHaveLength(2);
    expect(context.sounding()).toEqual(["fire", "rain"]);
  });

  it("keeps an unknown id selected, never plays it and throws nothing", async () => {
    const { engine, context, server, log } = setup();
    engine.toggleSound("fire");
    engine.toggleSound("no-such-sound");
    engine.applyPreset(["fire", "ghost"], { ghost: 0.4, fire: Number.NaN } as never);
    engine.handleVolumeChange("ghost", 0.2);
    await settle();

    expect(engine.getState().activeSounds).toEqual(["fire", "ghost"]);
    expect(engine.getState().volumes).toEqual(defaultVolumes());
    expect(context.sounding()).toEqual(["fire"]);
    expect(server.requests).toEqual([src("fire")]);
    expect(log.warn).toHaveBeenCalledWith(expect.stringContaining("ghost"));
  });

  it("takes malformed stored data without throwing", () => {
    const { engine } = setup();
    const bad = { activeSounds: "rain", volumes: null, isMuted: "yes" } as never;
    expect(() => engine.restore(bad)).not.toThrow();
    expect(() => engine.applyPreset(null as never, undefined as never)).not.toThrow();
    expect(engine.getState()).toMatchObject({ activeSounds: [], isMuted: false });
  });

  it("ignores a loop that refuses to stop", async () => {
    const { engine, context } = setup();
    engine.toggleSound("rain");
    await settle();
    const [loop] = context.sources;
    loop!.stop = () => {
      throw new DOMException("already stopped", "InvalidStateError");
    };
    expect(() => engine.toggleSound("rain")).not.toThrow();
    expect(engine.playingSounds()).toEqual([]);
    expect(loop!.disconnected).toBe(true);
  });
});

describe("volume and mute", () => {
  it("glides the gains whose target changed from the output's current time", async () => {
    const { engine, context } = setup();
    engine.applyPreset(["rain", "fire"], { rain: 0.6, fire: 0.3 });
    await settle();
    context.currentTime = 12.5;

    engine.handleVolumeChange("rain", 0.2);
    expect(context.gainOf("rain")?.targets).toEqual([
      { target: 0.2, startTime: 12.5, timeConstant: 0.1 },
    ]);
    expect(context.gainOf("fire")?.targets).toEqual([]);

    engine.toggleMute();
    engine.handleVolumeChange("fire", 0.5);
    engine.togglePlayPause();
    expect(context.gainOf("rain")?.targets.map((t) => t.target)).toEqual([0.2, 0, 0.2]);
    expect(context.gainOf("fire")?.targets.map((t) => t.target)).toEqual([0, 0.5]);
  });

  it("scales every sound by the master volume, keeping each sound's own volume", async () => {
    const { engine, context } = setup();
    engine.applyPreset(["rain", "fire"], { rain: 0.6, fire: 0.4 });
    await settle();

    engine.setMasterVolume(0.5, "remote");
    engine.handleVolumeChange("fire", 0.8);
    engine.setMasterVolume(Number.NaN);
    engine.setMasterVolume(3);
    expect(context.gainOf("rain")?.targets.map((t) => t.target)).toEqual([0.3, 0.6]);
    expect(context.gainOf("fire")?.targets.map((t) => t.target)).toEqual([0.2, 0.4, 0.8]);
    expect(engine.getState()).toMatchObject({
      masterVolume: 1,
      volumes: { rain: 0.6, fire: 0.8 },
    });

    // At 0 nothing is heard, and a new loop starts silent.
    engine.setMasterVolume(0);
    engine.toggleSound("waves");
    await settle();
    expect(context.gainOf("waves")?.value).toBe(0);
    expect(engine.getState().isPlaying).toBe(false);
  });

  it("restores the stored master volume", () => {
    const { engine } = setup({ open: false });
    engine.restore({ activeSounds: [], volumes: {}, isMuted: false, masterVolume: 0.25 });
    expect(engine.getState().masterVolume).toBe(0.25);
  });

  it("keeps the loops running while muted and starts new ones silent", async () => {
    const { engine, context } = setup();
    engine.toggleSound("rain");
    await settle();
    engine.toggleMute();
    engine.toggleSound("fire");
    await settle();

    expect(context.sounding()).toEqual(["rain", "fire"]);
    expect(context.gainOf("fire")?.value).toBe(0);
    expect(engine.getState().isPlaying).toBe(false);
    engine.toggleMute();
    expect(context.sources).toHaveLength(2);
    expect(engine.getState().isPlaying).toBe(true);
  });

  it.each([
    ["a running loop above volume 0", () => undefined, true],
    ["every running loop at volume 0", (e: SoundEngine) => e.handleVolumeChange("rain", 0), false],
    ["a muted mix", (e: SoundEngine) => e.toggleMute(), false],
    [
      "a suspended output",
      (_e: SoundEngine, c: FakeAudioContext) => c.setState("suspended"),
      false,
    ],
    ["no running loop", (e: SoundEngine) => e.stopAll(), false],
  ])("isPlaying with %s is %s", async (_name, act, expected) => {
    const { engine, context } = setup();
    engine.toggleSound("rain");
    await settle();
    act(engine, context);
    expect(engine.getState().isPlaying).toBe(expected);
  });
});

describe("audio output", () => {
  it("follows the output's reported state", async () => {
    const { engine, context } = setup({ outputState: "suspended" });
    engine.toggleSound("rain");
    await settle();
    expect(engine.getState().isPlaying).toBe(false);
    const listener = vi.fn();
    engine.subscribe(listener);
    context.setState("running");
    expect(engine.getState().isPlaying).toBe(true);
    expect(listener).toHaveBeenCalled();
  });

  const selectRain = (e: SoundEngine) => e.toggleSound("rain");
  const restoreMuted = (e: SoundEngine) =>
    e.restore({ activeSounds: ["rain"], volumes: {}, isMuted: true });
  it.each<[string, AudioContextState, (e: SoundEngine) => void, number]>([
    // Once its load has delivered and the loop starts.
    ["selecting a sound", "suspended", selectRain, 1],
    ["selecting with the output running", "running", selectRain, 0],
    ["selecting while muted", "suspended", restoreMuted, 0],
    ["changing a volume", "suspended", (e) => e.handleVolumeChange("rain", 0.1), 0],
    [
      "unmuting a selection",
      "suspended",
      (e) => {
        restoreMuted(e);
        e.toggleMute();
      },
      1,
    ],
  ])("resumes the output only when about to start: %s", async (_n, outputState, act, calls) => {
    const { engine, context } = setup({ outputState });
    act(engine);
    await settle();
    expect(context.resumeCalls).toBe(calls);
  });
});

describe("teardown", () => {
  it("releases every loop, cancels running loads and closes the graph", async () => {
    const { engine, context, server, log } = setup();
    engine.toggleSound("rain");
    await settle();
    server.held = true;
    engine.toggleSound("fire");
    const [rainLoop] = context.sources;
    const rainGain = rainLoop!.gainStage!;

    engine.close();
    expect(rainLoop).toMatchObject({ stopped: true, disconnected: true });
    expect(rainGain.disconnected).toBe(true);
    expect(server.waiting[0]?.signal.aborted).toBe(true);
    expect(context.closed).toBe(true);
    expect(engine.getState().isPlaying).toBe(false);

    server.release();
    await settle();
    expect(context.sources).toHaveLength(1);
    expect(log.error).not.toHaveBeenCalled();
  });

  it("drops the buffers and stops following the old output", async () => {
    const { engine, context, server, createContext } = setup();
    engine.toggleSound("rain");
    await settle();
    engine.close();
    const listener = vi.fn();
    engine.subscribe(listener);
    context.setState("running");
    expect(listener).not.toHaveBeenCalled();

    const next = new FakeAudioContext();
    createContext.mockReturnValue(next as unknown as AudioContext);
    engine.open();
    await settle();
    expect(server.requests).toEqual([src("rain"), src("rain")]);
    expect(next.sounding()).toEqual(["rain"]);
  });
});

describe("the Web Audio output sleeping through silence", () => {
  async function idleSetup() {
    const parts = setup();
    parts.context.resumeTakesEffect = true;
    return parts;
  }

  async function playRain(engine: SoundEngine) {
    engine.toggleSound("rain");
    await settle();
  }

  type Silence = [string, (engine: SoundEngine) => Promise<void> | void];
  const silences: Silence[] = [
    ["nothing ever selected", () => undefined],
    [
      "every sound switched off",
      async (e) => {
        await playRain(e);
        e.toggleSound("rain");
      },
    ],
    [
      "Mute All",
      async (e) => {
        await playRain(e);
        e.toggleMute();
      },
    ],
    [
      "Pause All",
      async (e) => {
        await playRain(e);
        e.pauseAll();
      },
    ],
    [
      "every selected sound at volume 0",
      async (e) => {
        await playRain(e);
        e.handleVolumeChange("rain", 0);
      },
    ],
  ];

  it.each(silences)("suspends the output after %s, and not before", async (_name, silence) => {
    const { engine, context, clock } = await idleSetup();
    await silence(engine);
    const before = engine.getState();
    clock.advance(OUTPUT_IDLE_MS - 1);
    await settle();
    expect(context.suspendCalls).toBe(0);
    clock.advance(1);
    await settle();
    expect(context.suspendCalls).toBe(1);
    expect(context.state).toBe("suspended");
    // Nobody can tell: the player's state is what it was before the suspension.
    expect(engine.getState()).toBe(before);
  });

  it("ends every glide at its silent target before suspending", async () => {
    const { engine, context, clock } = await idleSetup();
    await playRain(engine);
    engine.toggleMute();
    const gain = context.gainOf("rain")!;
    expect(gain.targets.at(-1)).toMatchObject({ target: 0 });
    clock.advance(OUTPUT_IDLE_MS);
    expect(gain.targets).toEqual([]);
    expect(gain.value).toBe(0);
    expect(context.suspendCalls).toBe(1);
  });

  it("never suspends while something can be heard or is loading to be heard", async () => {
    const { engine, context, clock, server } = await idleSetup();
    await playRain(engine);
    clock.advance(10 * OUTPUT_IDLE_MS);

    // Silent for a while, audible again before the delay is up: the next silence counts anew.
    engine.toggleMute();
    clock.advance(OUTPUT_IDLE_MS - 1);
    engine.toggleMute();
    engine.toggleMute();
    clock.advance(OUTPUT_IDLE_MS - 1);
    expect(context.suspendCalls).toBe(0);
    engine.toggleMute();

    server.held = true;
    engine.toggleSound("rain");
    engine.toggleSound("fire");
    clock.advance(10 * OUTPUT_IDLE_MS);
    await settle();
    expect(context.suspendCalls).toBe(0);
    expect(clock.pending).toBe(0);
  });

  type Wake = [string, (engine: SoundEngine) => void, Silence[1]];
  const mutedRain: Silence[1] = async (e) => {
    await playRain(e);
    e.toggleMute();
  };
  it.each<Wake>([
    ["switching a sound on", (e) => e.toggleSound("fire"), () => undefined],
    ["unmuting", (e) => e.toggleMute(), mutedRain],
    ["Resume All", (e) => e.togglePlayPause(), mutedRain],
    [
      "raising a volume from 0",
      (e) => e.handleVolumeChange("rain", 0.4),
      async (e) => {
        await playRain(e);
        e.handleVolumeChange("rain", 0);
      },
    ],
    ["applying a preset", (e) => e.applyPreset(["wind"], { wind: 0.3 }), () => undefined],
  ])(
    "resumes the output it suspended on %s, before the sound is heard",
    async (_n, wake, silence) => {
      const { engine, context, clock } = await idleSetup();
      await silence(engine);
      clock.advance(OUTPUT_IDLE_MS);
      await settle();
      expect(context.state).toBe("suspended");

      const loopsRunning = engine.playingSounds().length > 0;
      wake(engine);
      // Running loops wake it at once and count as playing at once, as they did when the
      // output never slept; a loop still to load wakes it as it starts.
      expect(context.resumeCalls).toBe(loopsRunning ? 1 : 0);
      expect(engine.getState().isPlaying).toBe(loopsRunning);
      await settle();
      expect(context.resumeCalls).toBe(1);
      expect(context.state).toBe("running");
      expect(context.sounding().length).toBeGreaterThan(0);
      expect(engine.getState().isPlaying).toBe(true);
    },
  );

  it("does not lose a sound asked for while the output is going to sleep", async () => {
    const { engine, context, clock } = await idleSetup();
    context.holdSuspend = true;
    clock.advance(OUTPUT_IDLE_MS);
    expect(context.suspendCalls).toBe(1);

    engine.toggleSound("rain");
    await settle();
    context.finishSuspend();
    await settle();
    expect(context.requests).toEqual(["suspend", "resume"]);
    expect(context.state).toBe("running");
    expect(context.sounding()).toEqual(["rain"]);
  });

  it("sleeps again after the next silence, and stops counting once closed", async () => {
    const { engine, context, clock } = await idleSetup();
    clock.advance(OUTPUT_IDLE_MS);
    await playRain(engine);
    engine.toggleSound("rain");
    clock.advance(OUTPUT_IDLE_MS);
    await settle();
    expect(context.requests).toEqual(["suspend", "resume", "suspend"]);

    await playRain(engine);
    engine.toggleSound("rain");
    expect(clock.pending).toBe(1);
    engine.close();
    expect(clock.pending).toBe(0);
    clock.advance(10 * OUTPUT_IDLE_MS);
    expect(context.suspendCalls).toBe(2);
  });

  it("leaves an output the system suspended to the start rule", async () => {
    const { engine, context, clock } = await idleSetup();
    await playRain(engine);
    engine.toggleMute();
    context.setState("suspended");
    clock.advance(OUTPUT_IDLE_MS);
    engine.toggleMute();
    await settle();
    expect(context.requests).toEqual([]);
    expect(engine.getState().isPlaying).toBe(false);
  });
});
