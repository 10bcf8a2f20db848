import { render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FakeAudioContext, FakeFiles, settle } from "../test/fakeAudio";
import { fakeLofi } from "../test/fakeLofi";
import { installFakeShell, removeFakeShell } from "../test/fakeShell";
import { SOUND_CATALOG } from "./catalog";

afterEach(() => {
  vi.unstubAllGlobals();
  removeFakeShell();
});

describe("launchPlayer", () => {
  async function launchWith(stored: unknown, { holdDecodes = false } = {}) {
    const outputs: FakeAudioContext[] = [];
    // What the page asked of the audio system, in order.
    const steps: string[] = [];
    // Held decodes wait until the test calls finishDecodes.
    const heldDecodes: (() => void)[] = [];
    const finishDecodes = () => {
      for (const finish of heldDecodes.splice(0)) finish();
    };
    vi.stubGlobal(
      "AudioContext",
      class extends FakeAudioContext {
        constructor() {
          super();
          outputs.push(this);
          steps.push("output");
        }
      },
    );
    // The engine decodes each file on an offline context of its own.
    vi.stubGlobal(
      "OfflineAudioContext",
      class extends FakeAudioContext {
        override async decodeAudioData(bytes: ArrayBuffer) {
          steps.push(`decode ${new TextDecoder().decode(bytes)}`);
          if (holdDecodes) await new Promise<void>((finish) => heldDecodes.push(finish));
          return super.decodeAudioData(bytes);
        }
      },
    );
    const files = new FakeFiles(Object.fromEntries(SOUND_CATALOG.map((s) => [s.src, s.id])));
    vi.stubGlobal("fetch", files.fetch);
    const shell = installFakeShell({ "store|get": () => stored });
    // The shell-presence flag is read when the modules load: load them after the fake shell.
    vi.resetModules();
    const { launchPlayer } = await import("./launchPlayer");
    const { default: FloatingBar } = await import("./FloatingBar");
    launchPlayer();
    return { outputs, steps, files, shell, FloatingBar, finishDecodes };
  }

  it("starts the stored mix before the bar mounts, and the bar plays on with it", async () => {
    const { outputs, steps, files, FloatingBar } = await launchWith({
      activeSounds: ["rain", "fire"],
      volumes: { rain: 0.6 },
      isMuted: false,
    });
    await vi.waitFor(() => expect(outputs[0]?.sounding()).toEqual(["rain", "fire"]));
    expect(outputs).toHaveLength(1);
    // Without the bar, the output is made once the first sound switched on has decoded; the
    // other sound decodes after it.
    expect(steps[0]).toBe("decode rain");
    expect([...steps].sort()).toEqual(["decode fire", "decode rain", "output"]);

    render(<FloatingBar lofi={fakeLofi().lofi} />);
    await settle();
    const bar = screen.getByTestId("floating-bar");
    expect(within(bar).getByRole("button", { name: "Rain" })).toHaveAttribute(
      "aria-pressed",
      "true",
    );
    expect(within(bar).getByRole("button", { name: "Pause All" })).toBeInTheDocument();
    // One output, one load per sound: the bar made no player of its own.
    expect(outputs).toHaveLength(1);
    expect(files.requests.sort()).toEqual(["/sounds/fire.m4a", "/sounds/rain.m4a"]);
    expect(outputs[0]?.sounding()).toEqual(["rain", "fire"]);
  });

  it("lets the bar make the output when it mounts while the first sound decodes", async () => {
    const { outputs, steps, FloatingBar, finishDecodes } = await launchWith(
      { activeSounds: ["brown-noise"], volumes: {}, isMuted: false },
      { holdDecodes: true },
    );
    await vi.waitFor(() => expect(steps).toEqual(["decode brown-noise"]));

    render(<FloatingBar lofi={fakeLofi().lofi} />);
    await settle();
    expect(steps).toEqual(["decode brown-noise", "output"]);
    expect(outputs[0]?.sounding()).toEqual([]);

    finishDecodes();
    await vi.waitFor(() => expect(outputs[0]?.sounding()).toEqual(["brown-noise"]));
    expect(outputs).toHaveLength(1);
  });

  it("leaves the output to the bar when nothing is stored to play", async () => {
    const { outputs, shell, FloatingBar } = await launchWith({ activeSounds: [] });
    await vi.waitFor(() => expect(shell.commands("store|get")).toHaveLength(1));
    await settle();
    expect(outputs).toHaveLength(0);

    render(<FloatingBar lofi={fakeLofi().lofi} />);
    await settle();
    expect(outputs).toHaveLength(1);
  });
});
