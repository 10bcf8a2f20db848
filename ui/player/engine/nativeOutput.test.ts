import { afterEach, describe, expect, it, vi } from "vitest";
import { settle } from "../../test/fakeAudio";
import { installFakeMixer } from "../../test/fakeMixer";
import { installFakeShell, removeFakeShell } from "../../test/fakeShell";
import type { DecodeTurn } from "./ambientOutput";
import { NativeOutput } from "./nativeOutput";

afterEach(() => removeFakeShell());

const now: DecodeTurn = (decode) => decode();

function setup() {
  const mixer = installFakeMixer();
  const log = { error: vi.fn() };
  const output = new NativeOutput({ log });
  return { mixer, log, output };
}

describe("the native output's state", () => {
  it("is running from each opening until the shell confirms a close", async () => {
    const { output } = setup();
    const seen: string[] = [];
    output.onStateChange(() => seen.push(output.state));
    expect(output.state).toBe("closed");

    output.open();
    await output.close();
    output.open();
    expect(seen).toEqual(["running", "closed", "running"]);
  });

  it("keeps the state of a new opening when the reply to the previous close arrives", async () => {
    const replies: ((reply: unknown) => void)[] = [];
    installFakeShell({ "mixer|close": () => new Promise((reply) => replies.push(reply)) });
    const output = new NativeOutput();
    output.open();
    const closed = output.close();
    output.open();
    replies[0]!({ state: "closed" });
    await closed;
    expect(output.state).toBe("running");
  });

  it("rejects a reply without a state and keeps the one it had", async () => {
    installFakeShell({ "mixer|close": () => ({ state: "exploded" }) });
    const output = new NativeOutput();
    output.open();
    await expect(output.close()).rejects.toThrow("Unexpected reply to mixer|close: exploded");
    expect(output.state).toBe("running");
  });
});

describe("the native output's loops", () => {
  it("loads in its turn, and a loaded loop plays", async () => {
    const { mixer, output } = setup();
    let giveTurn = () => undefined as void;
    const turn: DecodeTurn = (decode) =>
      new Promise<void>((go) => (giveTurn = go)).then(() => decode());
    const loaded = output.load("rain", "/sounds/rain.m4a", new AbortController().signal, turn);
    await settle();
    expect(mixer.log()).toEqual([]);

    giveTurn();
    await expect(loaded).resolves.toBe(true);
    output.open();
    output.start("rain", 0.4);
    await settle();
    expect(mixer.log()).toEqual(["load rain", "play rain 0.4"]);
    expect(mixer.audible()).toEqual(["rain"]);
  });

  it("unloads a loop whose load is cancelled, and the load then rejects", async () => {
    const { mixer, output } = setup();
    mixer.holdLoads = true;
    const cancel = new AbortController();
    const loaded = output.load("rain", "/sounds/rain.m4a", cancel.signal, now);
    cancel.abort();
    mixer.releaseLoads();
    await expect(loaded).rejects.toThrow("Unloaded rain");
    expect(mixer.log()).toEqual(["load rain", "unload rain"]);
    expect(mixer.loaded()).toEqual([]);
  });

  it("rejects a load with the shell's reason", async () => {
    const { mixer, output } = setup();
    mixer.failLoad("/sounds/rain.m4a", "no decoder");
    await expect(
      output.load("rain", "/sounds/rain.m4a", new AbortController().signal, now),
    ).rejects.toThrow("Failed to decode /sounds/rain.m4a: no decoder");
  });

  it("logs a voice command the shell rejects", async () => {
    const { log, output } = setup();
    output.start("rain", 0.5);
    await settle();
    expect(log.error).toHaveBeenCalledWith(
      "Failed to start sound rain:",
      expect.objectContaining({ message: "Sound not loaded: rain" }),
    );
  });
});
