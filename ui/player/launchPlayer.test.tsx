import { cleanup, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FakeAudioContext, FakeFiles, settle } from "../test/fakeAudio";
import { installFakeMixer } from "../test/fakeMixer";
import { fakeLofi } from "../test/fakeLofi";
import { removeFakeShell } from "../test/fakeShell";
import { SOUND_CATALOG } from "./catalog";

afterEach(() => {
  // Unmounting closes the mixer, which needs the shell.
  cleanup();
  vi.unstubAllGlobals();
  removeFakeShell();
});

describe("launchPlayer in the shell", () => {
  async function launchWith(stored: unknown, { holdLoads = false } = {}) {
    // The loops play through the shell's mixer: the page makes no Web Audio output and
    // fetches no loop file.
    const webOutputs: FakeAudioContext[] = [];
    vi.stubGlobal(
      "AudioContext",
      class extends FakeAudioContext {
        constructor() {
          super();
          webOutputs.push(this);
        }
      },
    );
    const files = new FakeFiles(Object.fromEntries(SOUND_CATALOG.map((s) => [s.src, s.id])));
    vi.stubGlobal("fetch", files.fetch);
    const mixer = installFakeMixer({ "store|get": () => stored });
    mixer.holdLoads = holdLoads;
    // The shell-presence flag is read when the modules load: load them after the fake shell.
    vi.resetModules();
    const { launchPlayer } = await import("./launchPlayer");
    const { renderAppWindow } = await import("../test/renderBar");
    launchPlayer();
    const renderBar = async () => {
      renderAppWindow({ lofi: fakeLofi().lofi });
      await settle();
    };
    return { webOutputs, files, mixer, renderBar };
  }

  it("starts the stored mix before the bar mounts, and the bar plays on with it", async () => {
    const { webOutputs, files, mixer, renderBar } = await launchWith({
      activeSounds: ["rain", "fire"],
      volumes: { rain: 0.6 },
      isMuted: false,
    });
    await vi.waitFor(() => expect(mixer.audible()).toEqual(["rain", "fire"]));
    // The first sound switched on loads alone; the other loads after it.
    expect(mixer.log().filter((call) => call.startsWith("load"))).toEqual([
      "load rain",
      "load fire",
    ]);
    expect(mixer.log()).toContain("play rain 0.6");

    await renderBar();
    const bar = screen.getByTestId("floating-bar");
    expect(within(bar).getByRole("button", { name: "Rain" })).toHaveAttribute(
      "aria-pressed",
      "true",
    );
    expect(within(bar).getByRole("button", { name: "Pause All" })).toBeInTheDocument();
    // One output, one load per sound: the bar made no player of its own.
    expect(mixer.log().filter((call) => call.startsWith("play"))).toHaveLength(2);
    expect(mixer.log().filter((call) => call.startsWith("load"))).toHaveLength(2);
    expect(mixer.audible()).toEqual(["rain", "fire"]);
    expect(webOutputs).toHaveLength(0);
    expect(files.requests).toEqual([]);
  });

  it("lets the bar open the output when it mounts while the first sound loads", async () => {
    const { mixer, renderBar } = await launchWith(
      { activeSounds: ["brown-noise"], volumes: {}, isMuted: false },
      { holdLoads: true },
    );
    await vi.waitFor(() => expect(mixer.log()).toEqual(["load brown-noise"]));

    await renderBar();
    expect(mixer.log()).toEqual(["load brown-noise"]);
    expect(mixer.audible()).toEqual([]);

    mixer.releaseLoads();
    await vi.waitFor(() => expect(mixer.audible()).toEqual(["brown-noise"]));
  });

  it("sends the mixer nothing while nothing is stored to play", async () => {
    const { webOutputs, mixer, renderBar } = await launchWith({ activeSounds: [] });
    await vi.waitFor(() => expect(mixer.shell.commands("store|get")).toHaveLength(1));
    await renderBar();
    expect(mixer.log()).toEqual([]);
    expect(webOutputs).toHaveLength(0);
  });
});
