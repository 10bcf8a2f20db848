import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { Profiler } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeAudioContext, FakeFiles, settle } from "../test/fakeAudio";
import { MemorySettings } from "../test/memorySettings";
import { fakeLofi } from "../test/fakeLofi";
import { installFakeShell, removeFakeShell, type CommandHandler } from "../test/fakeShell";
import {
  mixerButton,
  openMixer,
  pressPreferencesShortcut,
  renderBar,
  switchToCompact,
} from "../test/renderBar";
import { FakeTimerClock } from "../test/fakeTimerClock";
import { MainWindow } from "./MainWindow";
import {
  makeMainWindowParts,
  MainWindowPartsProvider,
  type MainWindowPartOptions,
} from "./mainWindowParts";

const bar = () => screen.getByTestId("floating-bar");
const barButton = (name: string) => within(bar()).getByRole("button", { name });
const pageLabels = () =>
  within(bar())
    .getAllByRole("slider")
    .map((slider) => slider.getAttribute("aria-label")!.replace(" volume", ""));

afterEach(() => {
  vi.useRealTimers();
  removeFakeShell();
});

describe("expanded layout", () => {
  it("pages through the sounds three at a time, wrapping both ways", async () => {
    await renderBar();
    expect(pageLabels()).toEqual(["Stream", "Fire", "Rain"]);
    fireEvent.click(barButton("Previous sounds"));
    expect(pageLabels()).toEqual(["Brown Noise", "Leaves", "Dripping"]);
    fireEvent.click(barButton("Next sounds"));
    expect(pageLabels()).toEqual(["Stream", "Fire", "Rain"]);
    for (let i = 0; i < 5; i += 1) fireEvent.click(barButton("Next sounds"));
    expect(pageLabels()).toEqual(["Brown Noise", "Leaves", "Dripping"]);
    fireEvent.click(barButton("Next sounds"));
    expect(pageLabels()).toEqual(["Stream", "Fire", "Rain"]);
  });

  it("toggles tiles, mutes and pauses the mix with the right glyph tooltips", async () => {
    const { context } = await renderBar();
    fireEvent.click(barButton("Rain"));
    await settle();
    expect(barButton("Rain")).toHaveAttribute("aria-pressed", "true");
    expect(context.sounding()).toEqual(["rain"]);
    expect(barButton("Pause All")).toBeInTheDocument();

    fireEvent.click(barButton("Pause All"));
    expect(barButton("Resume All")).toBeInTheDocument();
    expect(barButton("Mute All")).toHaveAttribute("aria-pressed", "true");
    fireEvent.click(barButton("Mute All"));
    expect(barButton("Pause All")).toBeInTheDocument();
    fireEvent.click(barButton("Rain"));
    expect(barButton("Rain")).toHaveAttribute("aria-pressed", "false");
  });

  it("switches between Nature and Lofi with the mode switch", async () => {
    const { lofi, togglePlayPause } = fakeLofi();
    await renderBar(null, { lofi });
    fireEvent.click(barButton("Rain"));
    fireEvent.click(barButton("Switch to Lofi"));
    expect(barButton("Switch to Nature")).toHaveTextContent("Lofi");
    expect(within(bar()).queryByRole("button", { name: "Next sounds" })).not.toBeInTheDocument();
    expect(togglePlayPause).toHaveBeenLastCalledWith("ui");
    expect(lofi.getState().isPlaybackRequested).toBe(true);

    fireEvent.click(barButton("Switch to Nature"));
    expect(barButton("Switch to Lofi")).toHaveTextContent("Nature");
    expect(lofi.getState().isPlaybackRequested).toBe(false);
    expect(barButton("Mute All")).toHaveAttribute("aria-pressed", "false");
  });
});

describe("layout switch", () => {
  it("switches once for a double press within 150 ms and fades while it runs", async () => {
    await renderBar();
    vi.useFakeTimers();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    fireEvent.click(barButton("Compact Mode"));
    expect(bar()).toHaveClass("opacity-0", "pointer-events-none");
    await act(() => vi.advanceTimersByTimeAsync(120));
    fireEvent.click(barButton("Expand"));
    // Outside the shell the window cannot be resized; the layout switches all the same. The
    // failure arrives once the window module has loaded, which takes real time.
    await act(() =>
      vi.waitFor(
        () =>
          expect(console.error).toHaveBeenCalledWith(
            "Failed to resize/reposition window:",
            expect.any(Error),
          ),
        { timeout: 30_000 },
      ),
    );
    await act(() => vi.advanceTimersByTimeAsync(200));
    expect(barButton("Expand")).toBeInTheDocument();
    expect(bar()).toHaveClass("opacity-100");

    fireEvent.click(barButton("Expand"));
    await act(() => vi.advanceTimersByTimeAsync(200));
    expect(barButton("Compact Mode")).toBeInTheDocument();
  });

  it("shows the first five selected glyphs in catalogue order and +N in compact", async () => {
    const stored = {
      activeSounds: ["dripping", "leaves", "rain", "fire", "stream", "brown-noise", "wind"],
    };
    const { container } = await renderBar(stored);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    await switchToCompact();
    const glyphs = [...container.querySelectorAll("[data-testid=floating-bar] svg.lucide")].map(
      (svg) => svg.classList[1],
    );
    expect(glyphs).toEqual([
      "lucide-pause",
      "lucide-moon",
      "lucide-droplets",
      "lucide-flame",
      "lucide-cloud-rain",
      "lucide-wind",
      "lucide-audio-waveform",
      "lucide-maximize-2",
    ]);
    expect(bar()).toHaveTextContent("+2");
  });

  it("starts the timer with the compact play button while it pauses the playing mix", async () => {
    const clock = new FakeTimerClock();
    await renderBar({ activeSounds: ["rain"] }, { timerClock: clock });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    await switchToCompact();
    const compactTimer = () => barButton("Timer Settings");
    expect(compactTimer()).toHaveTextContent("Stopwatch00:00");

    fireEvent.click(barButton("Pause"));
    expect(barButton("Play")).toBeInTheDocument();
    act(() => clock.advance(61_000));
    expect(compactTimer()).toHaveTextContent("Stopwatch01:01");

    // One button, two switches: the sound comes back as the timer pauses, and the other way.
    fireEvent.click(barButton("Play"));
    act(() => clock.advance(5_000));
    expect(compactTimer()).toHaveTextContent("Stopwatch01:01");
    fireEvent.click(barButton("Pause"));
    act(() => clock.advance(5_000));
    expect(compactTimer()).toHaveTextContent("Stopwatch01:06");
  });
});

describe("Play with nothing selected", () => {
  const PRESETS = [
    { id: "old", name: "Old", activeSounds: ["wind"], volumes: { wind: 0.4 }, createdAt: 1 },
    { id: "new", name: "New", activeSounds: ["waves"], volumes: { waves: 0.6 }, createdAt: 2 },
  ];
  const play = async (button: string) => {
    fireEvent.click(barButton(button));
    await settle();
  };

  it.each([
    ["the last mix it stored", { activeSounds: [], lastMix: { activeSounds: ["fire"] } }, ["fire"]],
    [
      "the preset used last, without a stored last mix",
      { activeSounds: [], isMuted: true, mixPresets: PRESETS },
      ["waves"],
    ],
  ])("starts %s, audibly", async (_case, stored, sounding) => {
    const { context } = await renderBar(stored);
    await play("Resume All");
    expect(context.sounding()).toEqual(sounding);
    expect(barButton("Mute All")).toHaveAttribute("aria-pressed", "false");
    expect(barButton("Pause All")).toBeInTheDocument();
  });

  it("starts the last mix from the compact play button too, with the timer", async () => {
    const { context } = await renderBar({ lastMix: { activeSounds: ["rain"] } });
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    await switchToCompact();
    await play("Play");
    expect(context.sounding()).toEqual(["rain"]);
    expect(barButton("Pause")).toBeInTheDocument();
  });

  it("is shown unavailable with nothing to start, and never only mutes", async () => {
    const { context } = await renderBar();
    const unavailable = barButton("Choose a sound to play");
    expect(unavailable).toHaveAttribute("aria-disabled", "true");
    expect(unavailable).toHaveAttribute("title", "Choose a sound to play");
    await play("Choose a sound to play");
    expect(barButton("Mute All")).toHaveAttribute("aria-pressed", "false");

    await play("Rain");
    expect(context.sounding()).toEqual(["rain"]);
    // Everything off again: Play now has the mix that was just heard.
    await play("Rain");
    await play("Resume All");
    expect(context.sounding()).toEqual(["rain"]);
  });

  it("makes the first sound chosen audible while an older press left the empty mix muted", async () => {
    const { context } = await renderBar({ activeSounds: [], isMuted: true });
    await play("Rain");
    expect(context.sounding()).toEqual(["rain"]);
    expect(context.gainOf("rain")?.value).toBeGreaterThan(0);
    expect(barButton("Mute All")).toHaveAttribute("aria-pressed", "false");
  });
});

describe("Preferences view in a plain browser", () => {
  it("opens General on Ctrl+comma, hides the bar and closes again", async () => {
    await renderBar();
    pressPreferencesShortcut();
    expect(screen.getByRole("heading", { name: "General" })).toBeInTheDocument();
    expect(bar()).toHaveAttribute("aria-hidden", "true");
    expect(screen.queryByRole("button", { name: "Rain" })).not.toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Close settings" }));
    expect(screen.queryByRole("heading")).not.toBeInTheDocument();
    expect(barButton("Rain")).toBeInTheDocument();
  });

  it("ignores a comma without the modifier", async () => {
    await renderBar();
    fireEvent.keyDown(window, { key: ",", code: "Comma" });
    expect(screen.queryByRole("heading")).not.toBeInTheDocument();
  });
});

describe("rendering", () => {
  it("does not render again while a mix plays and nothing changes", async () => {
    const commits = vi.fn();
    const context = new FakeAudioContext();
    const files = new FakeFiles({ "/sounds/rain.m4a": "rain", "/sounds/fire.m4a": "fire" });
    render(
      <Profiler id="bar" onRender={commits}>
        <MainWindowPartsProvider
          make={() =>
            makeMainWindowParts({
              engineOptions: {
                createContext: () => context as unknown as AudioContext,
                createDecoder: () => context as unknown as AudioContext,
                fetch: files.fetch,
              },
              settingsStorage: new MemorySettings({ activeSounds: ["rain", "fire"] }),
              lofi: fakeLofi().lofi,
            })
          }
        >
          <MainWindow />
        </MainWindowPartsProvider>
      </Profiler>,
    );
    await settle();
    expect(context.sounding()).toEqual(["fire", "rain"]);
    expect(barButton("Pause All")).toBeInTheDocument();
    vi.useFakeTimers();
    commits.mockClear();
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(commits).not.toHaveBeenCalled();
  });
});

describe("inside the shell", () => {
  const MONITOR = {
    name: "HDMI-1",
    position: { x: 1920, y: 0 },
    size: { width: 2560, height: 1440 },
    scaleFactor: 1,
  };

  // The shell-presence flag is read when the modules load: load them after the fake shell.
  async function renderInShell(
    handlers: Record<string, CommandHandler> = {},
    parts: MainWindowPartOptions = {},
    stored: unknown = null,
  ) {
    const shell = installFakeShell({
      "window|current_monitor": () => MONITOR,
      "window|outer_size": () => ({ width: 500, height: 60 }),
      "window|outer_position": () => ({ x: 2930, y: 40 }),
      ...handlers,
    });
    vi.resetModules();
    const { renderBar: renderFresh } = await import("../test/renderBar");
    const rendered = await renderFresh(stored, parts);
    // The window's geometry; where it takes clicks follows the page and is not part of it.
    const windowCalls = () =>
      shell.calls
        .filter(({ cmd }) => cmd.startsWith("window|") && cmd !== "window|set_input_region")
        .map(({ cmd, args }) => [cmd, args]);
    return { ...rendered, shell, windowCalls };
  }

  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
  });

  it("resizes for the Preferences view once, switches sections in place and restores", async () => {
    const { shell, windowCalls } = await renderInShell();
    act(() => shell.dispatch("open-preferences", "sounds"));
    await settle();
    expect(screen.getByRole("region", { name: "Sound Mixer" })).toBeInTheDocument();
    expect(windowCalls()).toEqual([
      ["window|outer_size", {}],
      ["window|outer_position", {}],
      ["window|set_size", { width: 860, height: 640, logical: true }],
      ["window|current_monitor", {}],
      ["window|set_position", { x: 1920 + 850, y: 50 }],
    ]);

    act(() => shell.dispatch("open-preferences", "history"));
    await settle();
    expect(screen.getByRole("heading", { name: "Focus history" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Focus history" })).toHaveAttribute(
      "aria-current",
      "page",
    );
    act(() => shell.dispatch("open-preferences", "no-such-section"));
    expect(screen.getByRole("heading", { name: "General" })).toBeInTheDocument();
    expect(windowCalls()).toHaveLength(5);

    fireEvent.click(screen.getByRole("button", { name: "Close settings" }));
    await settle();
    expect(windowCalls().slice(5)).toEqual([
      ["window|set_size", { width: 500, height: 60, logical: false }],
      ["window|set_position", { x: 2930, y: 40 }],
    ]);
  });

  it("closes what is open inside the view on Escape first, then the view, restoring the window", async () => {
    const preset = { id: "p", name: "Study", activeSounds: ["rain"], createdAt: 1 };
    const { windowCalls, user } = await renderInShell({}, {}, { mixPresets: [preset] });
    const escape = () =>
      fireEvent.keyDown(document.activeElement ?? document.body, { key: "Escape" });
    const mixer = await openMixer(user);
    await settle();
    const opened = windowCalls().length;

    await user.click(mixerButton(mixer, "Study"));
    expect(within(mixer).getByRole("list", { name: "My Presets" })).toBeInTheDocument();
    escape();
    expect(within(mixer).queryByRole("list")).not.toBeInTheDocument();
    await user.click(mixerButton(mixer, "New preset (clear all)"));
    expect(within(mixer).getByRole("textbox")).toHaveFocus();
    escape();
    expect(within(mixer).queryByRole("textbox")).not.toBeInTheDocument();
    // A key an input method is composing with is not the user's Escape.
    fireEvent.keyDown(document.body, { key: "Escape", isComposing: true });
    expect(screen.getByRole("region", { name: "Sound Mixer" })).toBeInTheDocument();
    expect(windowCalls()).toHaveLength(opened);

    escape();
    expect(screen.queryByRole("region", { name: "Sound Mixer" })).not.toBeInTheDocument();
    await settle();
    expect(windowCalls().slice(opened)).toEqual([
      ["window|set_size", { width: 500, height: 60, logical: false }],
      ["window|set_position", { x: 2930, y: 40 }],
    ]);
  });

  it("leaves the view open on an Escape that a shortcut being recorded takes", async () => {
    const { user } = await renderInShell({ "store|get": () => null });
    pressPreferencesShortcut();
    const record = await screen.findByRole("button", { name: /Show\/Hide Window/ });
    await user.click(record);
    expect(record).toHaveTextContent("Press keys...");
    fireEvent.keyDown(document.body, { key: "Escape" });
    expect(screen.getByRole("heading", { name: "General" })).toBeInTheDocument();
  });

  it("starts the last mix on the playback shortcut with nothing selected", async () => {
    const stored = { activeSounds: [], lastMix: { activeSounds: ["fire"] } };
    const { shell, context } = await renderInShell({}, {}, stored);
    act(() => shell.dispatch("shortcut-toggle-playback", null));
    await settle();
    expect(context.sounding()).toEqual(["fire"]);
    expect(barButton("Pause All")).toBeInTheDocument();
  });

  it("answers the playback, mode and timer shortcuts in the current mode", async () => {
    const { lofi, togglePlayPause } = fakeLofi();
    const timerClock = new FakeTimerClock();
    const { shell } = await renderInShell({}, { lofi, timerClock });
    const shownTime = () => within(bar()).getByRole("timer");
    // Nothing to play: the shortcut leaves the mute switch alone.
    act(() => shell.dispatch("shortcut-toggle-playback", null));
    expect(barButton("Mute All")).toHaveAttribute("aria-pressed", "false");
    expect(togglePlayPause).not.toHaveBeenCalled();

    act(() => shell.dispatch("shortcut-toggle-mode", null));
    expect(barButton("Switch to Nature")).toBeInTheDocument();
    expect(togglePlayPause).toHaveBeenLastCalledWith("shortcut");
    act(() => shell.dispatch("shortcut-toggle-playback", null));
    expect(lofi.getState().isPlaybackRequested).toBe(false);
    act(() => timerClock.advance(3_000));
    expect(shownTime()).toHaveTextContent("00:00");

    act(() => shell.dispatch("shortcut-toggle-timer", null));
    act(() => timerClock.advance(3_000));
    expect(shownTime()).toHaveTextContent("00:03");
    expect(togglePlayPause).toHaveBeenCalledTimes(2);
  });

  it("starts and stops the sleep timer from the tray and tells the tray its status", async () => {
    const timerClock = new FakeTimerClock();
    const { shell } = await renderInShell({}, { timerClock }, { activeSounds: ["rain"] });
    const moon = () => barButton("Sleep Timer");
    const statuses = () => shell.commands("update_sleep_status").map(({ args }) => args);
    expect(statuses()).toEqual([{ phase: "off", minutes: 0 }]);

    act(() => shell.dispatch("tray-sleep", 30));
    await settle();
    expect(moon()).toHaveAttribute("aria-pressed", "true");
    expect(statuses().at(-1)).toEqual({ phase: "running", minutes: 30 });
    act(() => timerClock.advance(60_000));
    expect(statuses().at(-1)).toEqual({ phase: "running", minutes: 29 });

    act(() => shell.dispatch("tray-sleep", 0));
    await settle();
    expect(moon()).toHaveAttribute("aria-pressed", "false");
    expect(statuses().at(-1)).toEqual({ phase: "off", minutes: 0 });

    // Without a focus countdown there is no end to stop at: nothing starts.
    act(() => shell.dispatch("tray-sleep", "focus-end"));
    await settle();
    expect(moon()).toHaveAttribute("aria-pressed", "false");
    expect(statuses()).toHaveLength(4);
  });

  it("drags the window from the pill's background only", async () => {
    const { shell } = await renderInShell();
    fireEvent.mouseDown(barButton("Rain"));
    fireEvent.mouseDown(within(bar()).getByRole("slider", { name: "Rain volume" }));
    fireEvent.mouseDown(bar(), { button: 2 });
    await settle();
    expect(shell.commands("window|start_dragging")).toEqual([]);
    fireEvent.mouseDown(bar());
    await settle();
    expect(shell.commands("window|start_dragging")).toHaveLength(1);
  });

  it("sizes the window for each layout and centres it on its monitor", async () => {
    const { windowCalls } = await renderInShell();
    await switchToCompact();
    expect(windowCalls()).toEqual([
      ["window|set_size", { width: 500, height: 60, logical: true }],
      ["window|current_monitor", {}],
      ["window|outer_position", {}],
      ["window|set_position", { x: 1920 + 1030, y: 40 }],
    ]);
    expect(console.error).not.toHaveBeenCalled();
  });
});
