import { act, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { trackEvent } from "../analytics";
import { renderBar, switchToCompact } from "../test/renderBar";
import { fakeLofi } from "../test/fakeLofi";
import { FakeTimerClock } from "../test/fakeTimerClock";
import { TimerControl } from "./TimerControl";
import { TimerDisplay } from "./TimerDisplay";
import { deriveSnapshot, INITIAL_TIMER_STATE, type TimerState } from "./timerEngine";
import type { TimerSessionRecord } from "./timerSession";

// The usage events are counted here; the rest of the analytics module stays as it is.
vi.mock(import("../analytics"), async (importOriginal) => ({
  ...(await importOriginal()),
  trackEvent: vi.fn(),
}));

const bar = () => screen.getByTestId("floating-bar");
const barButton = (name: string) => within(bar()).getByRole("button", { name });
const queryBarButton = (name: string) => within(bar()).queryByRole("button", { name });
const shownTime = () => within(bar()).getByRole("timer");
/** Width of the progress line, in percent of the display. */
const progressWidth = () =>
  Number.parseFloat(
    (within(bar()).getByTestId("timer-progress").firstElementChild as HTMLElement).style.width,
  );

async function renderTimerBar(props = {}) {
  const clock = new FakeTimerClock();
  const chimes = { playCompleteSound: vi.fn(), playWarningSound: vi.fn() };
  const records: TimerSessionRecord[] = [];
  const rendered = await renderBar(null, {
    timerClock: clock,
    timerChimes: chimes,
    recordTimerSession: (record) => records.push(record),
    ...props,
  });
  const advance = (ms: number) => act(() => clock.advance(ms));
  return { ...rendered, clock, chimes, records, advance };
}

beforeEach(() => vi.mocked(trackEvent).mockClear());
afterEach(() => vi.useRealTimers());

describe("caption of the time display", () => {
  const cases: {
    state: Partial<TimerState>;
    variant: "control" | "compact";
    caption: string;
  }[] = [
    { state: {}, variant: "control", caption: "Stopwatch" },
    { state: { mode: "timer" }, variant: "control", caption: "Focus" },
    { state: { mode: "timer", phase: "break" }, variant: "control", caption: "Break" },
    { state: { mode: "timer", autoRepeat: false }, variant: "control", caption: "Timer" },
    { state: { mode: "timer", phase: "break" }, variant: "compact", caption: "Timer" },
    { state: {}, variant: "compact", caption: "Stopwatch" },
    // A finished countdown says so in both displays until the next start.
    {
      state: { mode: "timer", currentSeconds: 0, completedAt: 1 },
      variant: "control",
      caption: "Done",
    },
    {
      state: { mode: "timer", currentSeconds: 0, completedAt: 1 },
      variant: "compact",
      caption: "Done",
    },
  ];
  it.each(cases)("$caption for $state in the $variant display", ({ state, variant, caption }) => {
    const snapshot = deriveSnapshot({ ...INITIAL_TIMER_STATE, ...state });
    const { container } = render(<TimerDisplay state={snapshot} variant={variant} />);
    expect(container).toHaveTextContent(new RegExp(`^${caption}\\d`));
  });
});

describe("timer control in the bar", () => {
  it("starts, pauses, resumes and stops a stopwatch run, recording it", async () => {
    const { advance, records } = await renderTimerBar();
    expect(queryBarButton("Stop & Save")).not.toBeInTheDocument();
    fireEvent.click(barButton("Start"));
    advance(12_000);
    expect(shownTime()).toHaveTextContent("00:12");
    expect(within(bar()).queryByTestId("timer-progress")).not.toBeInTheDocument();

    fireEvent.click(barButton("Pause"));
    expect(shownTime()).toHaveClass("opacity-40");
    advance(5000);
    expect(shownTime()).toHaveTextContent("00:12");
    fireEvent.click(barButton("Start"));
    expect(shownTime()).not.toHaveClass("opacity-40");

    fireEvent.click(barButton("Stop & Save"));
    expect(shownTime()).toHaveTextContent("00:00");
    expect(queryBarButton("Stop & Save")).not.toBeInTheDocument();
    expect(records).toMatchObject([{ mode: "stopwatch", actualSeconds: 12, completed: false }]);
    expect(trackEvent).toHaveBeenCalledWith("timer_finished_early", {
      mode: "stopwatch",
      target_seconds: 1500,
      actual_seconds: 12,
      progress_percent: null,
    });
  });

  it("draws a countdown's progress, pulses in the warning and chimes at the end", async () => {
    const { advance, chimes, records } = await renderTimerBar();
    fireEvent.click(barButton("Timer Settings"));
    const view = screen.getByRole("region", { name: "Timer Settings" });
    fireEvent.click(within(view).getByRole("button", { name: "Timer" }));
    fireEvent.click(within(view).getByRole("switch", { name: "Auto Repeat" }));
    fireEvent.click(within(view).getByRole("button", { name: /Short Break/ }));
    expect(screen.queryByRole("region", { name: "Timer Settings" })).not.toBeInTheDocument();

    expect(bar()).toHaveTextContent(/Timer05:00/);
    expect(chimes.playWarningSound).toHaveBeenCalledWith(0.5);
    expect(shownTime()).toHaveClass("animate-pulse");
    advance(60_000);
    expect(shownTime()).toHaveTextContent("04:00");
    expect(progressWidth()).toBeCloseTo(20);

    fireEvent.click(barButton("Pause"));
    expect(shownTime()).not.toHaveClass("animate-pulse");
    expect(progressWidth()).toBeCloseTo(20);
    fireEvent.click(barButton("Start"));
    advance(4 * 60_000);
    expect(shownTime()).toHaveTextContent("00:00");
    expect(chimes.playCompleteSound).toHaveBeenCalledWith(0.7);
    expect(within(bar()).queryByTestId("timer-progress")).not.toBeInTheDocument();
    expect(queryBarButton("Stop & Save")).not.toBeInTheDocument();
    expect(records).toMatchObject([{ completed: true, preset: "short-break" }]);

    fireEvent.click(barButton("Reset"));
    expect(shownTime()).toHaveTextContent("05:00");
    expect(records).toHaveLength(1);
  });

  it("plays the phase-change chime when an auto-repeat cycle moves on", async () => {
    const { advance, chimes, records } = await renderTimerBar();
    fireEvent.click(barButton("Timer Settings"));
    const view = screen.getByRole("region", { name: "Timer Settings" });
    fireEvent.click(within(view).getByRole("button", { name: "Timer" }));
    fireEvent.click(within(view).getByRole("button", { name: "Start" }));
    advance(25 * 60_000);
    expect(chimes.playCompleteSound.mock.calls).toEqual([[0.7]]);
    advance(1500);
    expect(chimes.playCompleteSound.mock.calls).toEqual([[0.7], [0.5]]);
    expect(bar()).toHaveTextContent(/Break05:00/);
    expect(records).toMatchObject([{ targetSeconds: 1500, completed: true }]);
  });

  it("shows Done with +5 min and Start break at a countdown's end, and Skip break in the break", async () => {
    const { advance } = await renderTimerBar();
    fireEvent.click(barButton("Timer Settings"));
    const view = screen.getByRole("region", { name: "Timer Settings" });
    fireEvent.click(within(view).getByRole("button", { name: "Timer" }));
    fireEvent.click(within(view).getByRole("switch", { name: "Auto Repeat" }));
    fireEvent.click(within(view).getByRole("button", { name: /Short Break/ }));
    expect(queryBarButton("+5 min")).not.toBeInTheDocument();
    advance(5 * 60_000);
    expect(bar()).toHaveTextContent(/Done00:00/);
    expect(shownTime()).toHaveClass("text-emerald-400");

    fireEvent.click(barButton("+5 min"));
    advance(1000);
    expect(bar()).toHaveTextContent(/Timer04:59/);
    expect(queryBarButton("Start break")).not.toBeInTheDocument();
    advance(5 * 60_000);
    fireEvent.click(barButton("Start break"));
    advance(1000);
    expect(shownTime()).toHaveTextContent("04:59");
    expect(queryBarButton("Start break")).not.toBeInTheDocument();

    // The focus length is the preset's: five minutes.
    fireEvent.click(barButton("Skip break"));
    advance(2000);
    expect(shownTime()).toHaveTextContent("04:58");
    expect(queryBarButton("Skip break")).not.toBeInTheDocument();
  });

  it.each([
    ["expanded_view", false],
    ["lofi_view", true],
  ] as const)("opens the Timer settings from the %s", async (source, inLofi) => {
    const { lofi } = fakeLofi();
    await renderTimerBar({ lofi });
    if (inLofi) fireEvent.click(barButton("Switch to Lofi"));
    fireEvent.click(barButton("Timer Settings"));
    expect(screen.getByRole("region", { name: "Timer Settings" })).toBeInTheDocument();
    expect(trackEvent).toHaveBeenCalledWith("modal_opened", { modal: "timer_settings", source });
  });

  it("shows the compact timer as one button that opens the Timer settings", async () => {
    const { advance } = await renderTimerBar();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    await switchToCompact();
    fireEvent.click(barButton("Play"));
    advance(3000);
    const compact = barButton("Timer Settings");
    expect(compact).toHaveTextContent("Stopwatch00:03");
    expect(queryBarButton("Reset")).not.toBeInTheDocument();
    fireEvent.click(compact);
    expect(screen.getByRole("region", { name: "Timer Settings" })).toBeInTheDocument();
    expect(trackEvent).toHaveBeenCalledWith("modal_opened", {
      modal: "timer_settings",
      source: "compact_view",
    });
  });
});

describe("the time away after a sleep", () => {
  it.each([
    [8 * 3_600_000 + 2 * 60_000 + 20_000, "You were away 8 h 2 min"],
    [25 * 60_000, "You were away 25 min"],
    [40_000, "You were away 40 s"],
  ])("is offered in the bar for %i ms", (awayMs, text) => {
    const handlers = {
      onTogglePlayPause: vi.fn(),
      onFinish: vi.fn(),
      onReset: vi.fn(),
      onOpenSettings: vi.fn(),
      onExtend: vi.fn(),
      onStartBreak: vi.fn(),
      onSkipBreak: vi.fn(),
      onKeepAway: vi.fn(),
      onDiscardAway: vi.fn(),
    };
    const state = deriveSnapshot({ ...INITIAL_TIMER_STATE, isRunning: true, awayMs });
    render(<TimerControl state={state} source="expanded_view" {...handlers} />);
    const notice = screen.getByRole("status");
    expect(notice).toHaveTextContent(`${text}Keep runningDiscard`);
    fireEvent.click(within(notice).getByRole("button", { name: "Keep running" }));
    fireEvent.click(within(notice).getByRole("button", { name: "Discard" }));
    expect([
      handlers.onKeepAway.mock.calls.length,
      handlers.onDiscardAway.mock.calls.length,
    ]).toEqual([1, 1]);
  });
});
