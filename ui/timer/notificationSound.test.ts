import { describe, expect, it, vi } from "vitest";
import { NotificationSound, scheduleTones, warningTones } from "./notificationSound";

class FakeParam {
  readonly events: [string, number, number][] = [];
  setValueAtTime(value: number, time: number) {
    this.events.push(["set", value, time]);
  }
  exponentialRampToValueAtTime(value: number, time: number) {
    this.events.push(["ramp", value, time]);
  }
}

class FakeNode {
  readonly outputs: unknown[] = [];
  disconnected = false;
  connect(node: unknown) {
    this.outputs.push(node);
  }
  disconnect() {
    this.disconnected = true;
  }
}

class FakeOscillator extends FakeNode {
  type = "square";
  readonly frequency = new FakeParam();
  onended: (() => void) | null = null;
  startAt = -1;
  stopAt = -1;
  start(time: number) {
    this.startAt = time;
  }
  stop(time: number) {
    this.stopAt = time;
  }
}

class FakeChimeOutput {
  state: AudioContextState = "suspended";
  currentTime = 0;
  readonly destination = new FakeNode();
  readonly oscillators: FakeOscillator[] = [];
  readonly gains: (FakeNode & { gain: FakeParam })[] = [];
  readonly requests: string[] = [];
  resume = vi.fn(async () => {
    this.requests.push("resume");
  });
  finishSuspend: (() => void) | null = null;
  suspend = vi.fn(() => {
    this.requests.push("suspend");
    return new Promise<void>((resolve) => {
      this.finishSuspend = () => {
        this.requests.push("suspended");
        resolve();
      };
    });
  });
  endTones() {
    for (const oscillator of this.oscillators.splice(0)) oscillator.onended?.();
  }
  createOscillator() {
    const oscillator = new FakeOscillator();
    this.oscillators.push(oscillator);
    return oscillator;
  }
  createGain() {
    const gain = Object.assign(new FakeNode(), { gain: new FakeParam() });
    this.gains.push(gain);
    return gain;
  }
}

const asContext = (fake: FakeChimeOutput) => fake as unknown as AudioContext;

describe("scheduleTones", () => {
  it("plays each tone from the output's current time and releases it when it ends", () => {
    const output = new FakeChimeOutput();
    output.currentTime = 5;
    scheduleTones(asContext(output), warningTones(0.5));

    expect(output.oscillators.map((o) => [o.type, o.startAt, o.stopAt])).toEqual([
      ["sine", 5, 5.4],
      ["sine", 5.2, 5.5],
    ]);
    expect(output.oscillators[1]?.frequency.events).toEqual([["set", 440, 5.2]]);
    expect(output.gains[1]?.gain.events).toEqual([
      ["set", 0.2, 5.2],
      ["ramp", 0.001, 5.5],
    ]);
    expect(output.gains[1]?.outputs).toEqual([output.destination]);

    output.oscillators[0]?.onended?.();
    expect(output.oscillators[0]?.disconnected).toBe(true);
    expect(output.gains[0]?.disconnected).toBe(true);
    expect(output.gains[1]?.disconnected).toBe(false);
  });
});

describe("NotificationSound", () => {
  it("opens its own output on first use, resumes it every time and replaces it once closed", () => {
    const outputs = [new FakeChimeOutput(), new FakeChimeOutput()];
    const createContext = vi.fn(() => asContext(outputs[createContext.mock.calls.length - 1]!));
    const chimes = new NotificationSound(createContext);
    expect(createContext).not.toHaveBeenCalled();

    chimes.playCompleteSound();
    chimes.playWarningSound();
    expect(createContext).toHaveBeenCalledTimes(1);
    expect(outputs[0]?.resume).toHaveBeenCalledTimes(2);
    expect(outputs[0]?.oscillators).toHaveLength(5);

    outputs[0]!.state = "closed";
    chimes.playCompleteSound();
    expect(createContext).toHaveBeenCalledTimes(2);
    expect(outputs[1]?.oscillators).toHaveLength(3);
  });

  it("suspends its output once the last tone has ended, and resumes it after that", async () => {
    const output = new FakeChimeOutput();
    const chimes = new NotificationSound(() => asContext(output));
    chimes.playCompleteSound();
    const [first, second] = output.oscillators.splice(0, 2);
    first?.onended?.();
    chimes.playWarningSound();
    second?.onended?.();
    expect(output.suspend).not.toHaveBeenCalled();

    output.endTones();
    expect(output.suspend).toHaveBeenCalledTimes(1);

    // A chime asked for while the output is going to sleep wakes it once it is asleep.
    chimes.playWarningSound();
    await Promise.resolve();
    expect(output.requests).toEqual(["resume", "resume", "suspend"]);
    output.finishSuspend?.();
    await vi.waitFor(() => expect(output.requests.at(-1)).toBe("resume"));
    expect(output.requests).toEqual(["resume", "resume", "suspend", "suspended", "resume"]);
  });

  it.each([
    ["playCompleteSound", "[NotificationSound] Failed to play complete sound:"],
    ["playWarningSound", "[NotificationSound] Failed to play warning sound:"],
  ] as const)("%s logs a failure and throws nothing", async (operation, message) => {
    const log = { error: vi.fn() };
    const failure = new Error("no audio device");
    const broken = new NotificationSound(() => {
      throw failure;
    }, log);
    expect(() => broken[operation]()).not.toThrow();
    expect(log.error).toHaveBeenCalledWith(message, failure);

    const output = new FakeChimeOutput();
    output.resume.mockRejectedValue(failure);
    new NotificationSound(() => asContext(output), log)[operation]();
    await Promise.resolve();
    expect(log.error).toHaveBeenCalledTimes(2);
    expect(log.error).toHaveBeenLastCalledWith(message, failure);
  });
});
