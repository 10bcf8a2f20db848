import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import "../i18n";
import { FakeTimerClock } from "../test/fakeTimerClock";
import { installFakeShell, removeFakeShell } from "../test/fakeShell";
import { MemorySettings } from "../test/memorySettings";
import type { LockedSounds } from "./useAwayTimer";

// The shell-presence flag is decided once per page load; these tests run "inside" the shell.
vi.mock("../bridge/shell", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../bridge/shell")>()),
  IN_SHELL: true,
}));

const { useFocusTimer } = await import("./useFocusTimer");
const { useTimerNotifications } = await import("./useTimerNotifications");
const { useAwayTimer } = await import("./useAwayTimer");
const { TimerAlerts } = await import("./timerAlerts");

const MIN = 60_000;
const silent = { playCompleteSound: vi.fn(), playWarningSound: vi.fn() };

async function mountTimer(stored: unknown = null) {
  const shell = installFakeShell();
  const clock = new FakeTimerClock();
  const alerts = new TimerAlerts(new MemorySettings(stored));
  await alerts.load();
  const sounds: LockedSounds = { pause: vi.fn(() => true), resume: vi.fn() };
  let timer!: ReturnType<typeof useFocusTimer>;
  function Harness() {
    timer = useFocusTimer({ clock, chimes: silent, trackEvent: vi.fn(), activeSounds: [] });
    useTimerNotifications(timer.engine, timer.runs, alerts);
    useAwayTimer(timer.engine, alerts, sounds);
    return null;
  }
  render(<Harness />);
  // The subscriptions are made one after another.
  await act(async () => undefined);
  const notified = () => shell.commands("notifications|notify").map((call) => call.args);
  const advance = (ms: number) => act(() => clock.advance(ms));
  const news = (event: string, payload: unknown) => act(() => shell.dispatch(event, payload));
  /** A countdown of a custom length, as the Timer settings start it. */
  const countdown = (seconds: number, { autoRepeat = true, task = "" } = {}) =>
    act(() => {
      if (timer.engine.getState().mode === "stopwatch") timer.engine.toggleMode();
      if (timer.engine.getState().autoRepeat !== autoRepeat) timer.engine.toggleAutoRepeat();
      timer.runs.handleSetCustom(seconds, task);
    });
  return { shell, clock, sounds, timer: () => timer, countdown, notified, advance, news };
}

afterEach(() => {
  cleanup();
  removeFakeShell();
});

describe("the timer's notifications in the shell", () => {
  it("tell of a countdown's end with its length, the task and the bar's actions", async () => {
    const { countdown, notified, advance } = await mountTimer();
    countdown(25 * 60, { autoRepeat: false, task: "Write the report" });
    await advance(25 * MIN);
    expect(notified()).toEqual([
      {
        tag: expect.stringMatching(/^timer-\d+$/),
        summary: "Focus session complete",
        body: "25 min · Write the report",
        actions: [
          { id: "start-break", label: "Start break" },
          { id: "extend", label: "+5 min" },
        ],
      },
    ]);
  });

  it("run a chosen action for the last notification only", async () => {
    const { timer, countdown, notified, advance, news } = await mountTimer();
    countdown(60, { autoRepeat: false });
    await advance(MIN);
    const [{ tag }] = notified() as [{ tag: string }];

    await news("deskview://notification", { tag: "timer-1", action: "extend" });
    await news("deskview://notification", { tag, closed: true });
    expect(timer().state).toMatchObject({ isCompleted: true, isRunning: false });

    await news("deskview://notification", { tag, action: "extend" });
    await advance(1000);
    expect(timer().state).toMatchObject({ formattedTime: "04:59", isRunning: true });
  });

  it("stay away when switched off", async () => {
    const { countdown, notified, advance } = await mountTimer({
      timerAlerts: { notifications: false },
    });
    countdown(60);
    await advance(3 * MIN);
    expect(notified()).toEqual([]);
  });
});

describe("the timer across a sleep and a screen lock", () => {
  it("stands at the suspend, lets the machine sleep, and offers the time away", async () => {
    const { shell, clock, timer, countdown, advance, news } = await mountTimer();
    countdown(25 * 60);
    await advance(10 * MIN);
    await news("deskview://sleep", { sleeping: true, at: clock.now() });
    expect(timer().state.isPaused).toBe(true);
    expect(shell.commands("power|ready_to_sleep")).toHaveLength(1);

    clock.shiftWallClock(8 * 60 * MIN + 2 * MIN);
    await news("deskview://sleep", { sleeping: false, at: clock.now() });
    await advance(1000);
    expect(timer().state).toMatchObject({
      isPaused: false,
      formattedTime: "14:59",
      awayMs: 8 * 60 * MIN + 2 * MIN,
    });
  });

  it.each([
    ["keep-running", "24:00", false],
    ["pause-timer", "24:59", false],
    ["pause-all", "24:59", true],
  ] as const)("with the rule %s", async (rule, shown, soundsPaused) => {
    const { sounds, timer, countdown, advance, news } = await mountTimer({
      timerAlerts: { onScreenLock: rule },
    });
    countdown(25 * 60);
    await advance(1000);
    await news("deskview://screen-lock", { locked: true });
    await advance(59_000);
    expect(timer().state.formattedTime).toBe(shown);
    expect(vi.mocked(sounds.pause).mock.calls.length > 0).toBe(soundsPaused);
    await news("deskview://screen-lock", { locked: false });
    await advance(1000);
    expect(timer().state.isPaused).toBe(false);
    expect(vi.mocked(sounds.resume).mock.calls.length > 0).toBe(soundsPaused);
  });
});
