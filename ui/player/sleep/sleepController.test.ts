import { describe, expect, it, vi } from "vitest";
import { FakeTimerClock } from "../../test/fakeTimerClock";
import { fakeLofi } from "../../test/fakeLofi";
import { INITIAL_TIMER_STATE } from "../../timer";
import type { AmbientOutput } from "../engine/ambientOutput";
import { SoundEngine } from "../engine/soundEngine";
import { SleepController } from "./sleepController";

const MIN = 60_000;

function setup({ lofiPlaying = false } = {}) {
  const clock = new FakeTimerClock();
  const fade = vi.fn();
  const output = {
    state: "closed",
    onStateChange: () => () => {},
    load: () => Promise.resolve(true),
    open: () => {},
    start: () => {},
    glide: () => {},
    setGain: () => {},
    stop: () => {},
    fade,
    close: () => Promise.resolve(),
  } satisfies AmbientOutput;
  const engine = new SoundEngine({ output, sounds: [] });
  engine.restore({ activeSounds: ["rain"], volumes: {}, isMuted: false, masterVolume: 0.8 });
  const { lofi, set: lofiSet } = fakeLofi(lofiPlaying);
  const sleep = new SleepController({
    clock,
    engine,
    lofi: () => lofi,
    timer: () => INITIAL_TIMER_STATE,
  });
  const fades = () => fade.mock.calls.map(([to, seconds]) => `${to} ${seconds}`);
  const lofiGain = () => vi.mocked(lofi.setFadeGain).mock.lastCall?.[0];
  return { clock, engine, lofi, lofiSet, sleep, fades, lofiGain };
}

describe("SleepController", () => {
  it("fades the mix and the stream over the last minute, then pauses both at full volume", () => {
    const { clock, engine, lofi, sleep, fades, lofiGain } = setup({ lofiPlaying: true });
    expect(sleep.start({ minutes: 3 }, 60)).toBe(true);
    clock.advance(2 * MIN - 1);
    expect(fades()).toEqual([]);
    expect(sleep.getState().phase).toBe("waiting");

    clock.advance(1);
    expect(sleep.getState().phase).toBe("fading");
    expect(fades()).toEqual(["0 60"]);
    clock.advance(MIN / 2);
    expect(lofiGain()).toBeCloseTo(Math.SQRT1_2, 2);
    expect(engine.getState().isMuted).toBe(false);

    clock.advance(MIN / 2);
    expect(engine.getState()).toMatchObject({ isMuted: true, lastTriggerSource: "sleep_timer" });
    expect(lofi.getState()).toMatchObject({
      isPlaybackRequested: false,
      lastTriggerSource: "sleep_timer",
    });
    expect(fades()).toEqual(["0 60", "1 0"]);
    expect(lofiGain()).toBe(1);
    expect(engine.getState().masterVolume).toBe(0.8);
    expect(sleep.getState().phase).toBe("off");
  });

  const cancels: {
    name: string;
    at: number; // ms after a 3-minute timer started
    act: (parts: ReturnType<typeof setup>) => void;
    fades: string[];
  }[] = [
    { name: "Off before the fade", at: MIN, act: ({ sleep }) => sleep.cancel(), fades: [] },
    {
      name: "Off half-way through the fade",
      at: 2.5 * MIN,
      act: ({ sleep }) => sleep.cancel(),
      fades: ["0 60", "1 0.3"],
    },
    {
      name: "a volume change half-way through the fade",
      at: 2.5 * MIN,
      act: ({ engine }) => engine.handleVolumeChange("rain", 0.2),
      fades: ["0 60", "1 0.3"],
    },
    {
      name: "a sound switched on during the fade",
      at: 2.1 * MIN,
      act: ({ engine }) => engine.toggleSound("fire"),
      fades: ["0 60", "1 0.3"],
    },
    {
      name: "the lo-fi stream's volume during the fade",
      at: 2.9 * MIN,
      act: ({ lofi }) => lofi.setVolume(0.9),
      fades: ["0 60", "1 0.3"],
    },
    {
      name: "a new sleep timer during the fade",
      at: 2.5 * MIN,
      act: ({ sleep }) => sleep.start({ minutes: 15 }, 60),
      fades: ["0 60", "1 0.3"],
    },
  ];
  it.each(cancels)("$name restores full volume and keeps playing", (c) => {
    const parts = setup({ lofiPlaying: true });
    const { clock, engine, lofi, sleep, fades, lofiGain } = parts;
    sleep.start({ minutes: 3 }, 60);
    clock.advance(c.at);
    c.act(parts);
    clock.advance(500);
    expect(fades()).toEqual(c.fades);
    if (c.fades.length > 0) expect(lofiGain()).toBe(1);
    clock.advance(3 * MIN);
    expect(fades()).toEqual(c.fades);
    expect(engine.getState().isMuted).toBe(false);
    expect(lofi.getState().isPlaybackRequested).toBe(true);
  });

  it("keeps running through a change before the fade", () => {
    const { clock, engine, sleep, fades } = setup();
    sleep.start({ minutes: 3 }, 60);
    clock.advance(MIN);
    engine.handleVolumeChange("rain", 0.2);
    clock.advance(2 * MIN);
    expect(fades()).toEqual(["0 60", "1 0"]);
    expect(engine.getState().isMuted).toBe(true);
  });

  it("fades on when the stream moves on to its next set by itself", () => {
    const parts = setup({ lofiPlaying: true });
    const { clock, sleep, fades } = parts;
    sleep.start({ minutes: 3 }, 60);
    clock.advance(2.5 * MIN);
    const next = { ...parts.lofi.getState().currentTrack, id: "set-2" };
    parts.lofiSet({ currentTrack: next, currentSourceIndex: 0, lastTriggerSource: "auto_next" });
    clock.advance(MIN);
    expect(fades()).toEqual(["0 60", "1 0"]);
  });

  it("refuses a choice without an end and leaves a running timer alone", () => {
    const { sleep } = setup();
    sleep.start({ minutes: 30 }, 60);
    expect(sleep.start({ focusEnd: true }, 60)).toBe(false);
    expect(sleep.getState().plan?.endsAt).toBeGreaterThan(0);
  });
});
