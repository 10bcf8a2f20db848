import { describe, expect, it } from "vitest";
import { SleepController, SoundEngine } from "../player";
import { FakeTimerClock } from "../test/fakeTimerClock";
import { INITIAL_TIMER_STATE } from "../timer";
import { publishSleepStatus, type TraySleepStatus } from "./traySleepStatus";

const MIN = 60_000;

function setup() {
  const clock = new FakeTimerClock();
  const engine = new SoundEngine({
    output: {
      state: "closed",
      onStateChange: () => () => {},
      load: () => Promise.resolve(true),
      open: () => {},
      start: () => {},
      glide: () => {},
      setGain: () => {},
      stop: () => {},
      fade: () => {},
      close: () => Promise.resolve(),
    },
    sounds: [],
  });
  engine.restore({ activeSounds: ["rain"], volumes: {}, isMuted: false, masterVolume: 0.8 });
  const sleep = new SleepController({
    clock,
    engine,
    lofi: () => null,
    timer: () => INITIAL_TIMER_STATE,
  });
  const sent: string[] = [];
  const show = ({ phase, minutes }: TraySleepStatus) =>
    sent.push(phase === "running" ? `${minutes} min` : phase);
  const stop = publishSleepStatus(sleep, clock, show);
  return { clock, sleep, sent, stop };
}

describe("publishSleepStatus", () => {
  it("follows a timer minute by minute, then at once into the fade and off at its end", () => {
    const { clock, sleep, sent } = setup();
    expect(sent).toEqual(["off"]);
    sleep.start({ minutes: 3 }, 60);
    expect(sent).toEqual(["off", "3 min"]);
    clock.advance(MIN - 1);
    expect(sent.at(-1)).toBe("3 min");
    clock.advance(1);
    expect(sent.at(-1)).toBe("2 min");
    clock.advance(MIN);
    expect(sent).toEqual(["off", "3 min", "2 min", "fading"]);
    clock.advance(MIN);
    expect(sent).toEqual(["off", "3 min", "2 min", "fading", "off"]);
    // Nothing of the publisher is left to wake up once the timer has ended.
    expect(clock.pending + clock.ticking).toBe(0);
  });

  it("counts the minutes left rounded up, from a start between whole minutes", () => {
    const { clock, sleep, sent } = setup();
    clock.advance(25_000);
    sleep.start({ minutes: 12 }, 60);
    clock.advance(30_000);
    expect(sent.at(-1)).toBe("12 min");
    clock.advance(30_000);
    expect(sent.at(-1)).toBe("11 min");
    clock.advance(9 * MIN);
    expect(sent.at(-1)).toBe("2 min");
  });

  it("says off at once when the timer is turned off, and schedules nothing while off", () => {
    const { clock, sleep, sent, stop } = setup();
    expect(clock.pending + clock.ticking).toBe(0);
    sleep.start({ minutes: 30 }, 60);
    clock.advance(5 * MIN);
    sleep.cancel();
    expect(sent).toEqual([
      "off",
      "30 min",
      "29 min",
      "28 min",
      "27 min",
      "26 min",
      "25 min",
      "off",
    ]);
    expect(clock.pending + clock.ticking).toBe(0);

    sleep.start({ minutes: 15 }, 60);
    stop();
    clock.advance(5 * MIN);
    expect(sent.at(-1)).toBe("15 min");
  });
});
