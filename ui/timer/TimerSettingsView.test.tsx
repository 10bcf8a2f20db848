import { act, fireEvent, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { trackEvent } from "../analytics";
import { renderBar } from "../test/renderBar";
import { FakeTimerClock } from "../test/fakeTimerClock";
import type { TimerSessionRecord } from "./timerSession";

// The usage events are counted here; the rest of the analytics module stays as it is.
vi.mock(import("../analytics"), async (importOriginal) => ({
  ...(await importOriginal()),
  trackEvent: vi.fn(),
}));

const bar = () => screen.getByTestId("floating-bar");
// Behind the open view the bar is hidden from assistive technology, yet still drawn.
const shownTime = () => within(bar()).getByRole("timer", { hidden: true });
const view = () => screen.getByRole("region", { name: "Timer Settings" });
const viewButton = (name: string | RegExp) => within(view()).getByRole("button", { name });
const field = (name: string) => within(view()).getByRole("spinbutton", { name });
const taskField = () => within(view()).getByRole("textbox", { name: "Task" });
const presetTiles = () =>
  within(view())
    .getAllByRole("button", { name: /\d+ min$/ })
    .map((tile) => [tile.textContent, tile.getAttribute("aria-pressed")]);

async function openView() {
  const clock = new FakeTimerClock();
  const records: TimerSessionRecord[] = [];
  await renderBar(
    { activeSounds: ["rain"] },
    {
      timerClock: clock,
      timerChimes: { playCompleteSound: vi.fn(), playWarningSound: vi.fn() },
      recordTimerSession: (record) => records.push(record),
    },
  );
  const open = () => fireEvent.click(within(bar()).getByRole("button", { name: "Timer Settings" }));
  open();
  const advance = (ms: number) => act(() => clock.advance(ms));
  return { open, advance, records };
}

beforeEach(() => vi.mocked(trackEvent).mockClear());

describe("Timer settings view", () => {
  it("shows only the guide in stopwatch mode and switches mode with the other button", async () => {
    await openView();
    expect(viewButton("Stopwatch")).toHaveAttribute("aria-pressed", "true");
    expect(view()).toHaveTextContent(
      "In stopwatch mode, time increases indefinitely.You can reset it using the reset button.",
    );
    expect(within(view()).queryByRole("switch", { name: "Auto Repeat" })).not.toBeInTheDocument();
    expect(within(view()).queryByRole("textbox")).not.toBeInTheDocument();

    fireEvent.click(viewButton("Stopwatch"));
    expect(viewButton("Stopwatch")).toHaveAttribute("aria-pressed", "true");
    fireEvent.click(viewButton("Timer"));
    expect(viewButton("Timer")).toHaveAttribute("aria-pressed", "true");
    expect(view()).not.toHaveTextContent("In stopwatch mode");
    expect(shownTime()).toHaveTextContent("25:00");
  });

  it("with auto-repeat: clamped lengths, three focus presets that start nothing, and Start", async () => {
    const { advance, records } = await openView();
    fireEvent.click(viewButton("Timer"));
    expect(within(view()).getByRole("switch", { name: "Auto Repeat" })).toBeChecked();
    expect(within(view()).getByTestId("auto-repeat-summary")).toHaveTextContent("25m → 5m");

    // [field, typed, shown while typing, shown after leaving the field]
    const cases: [string, string, string, string][] = [
      ["Focus", "200", "90", "90"],
      ["Focus", "", "", "5"],
      ["Focus", "3", "3", "5"],
      ["Break", "45", "30", "30"],
      ["Break", "", "", "1"],
      ["Break", "10", "10", "10"],
    ];
    for (const [name, typed, whileTyping, kept] of cases) {
      fireEvent.change(field(name), { target: { value: typed } });
      expect(field(name), `${name} typing "${typed}"`).toHaveDisplayValue(whileTyping);
      fireEvent.blur(field(name));
      expect(field(name), `${name} after "${typed}"`).toHaveValue(Number(kept));
    }
    expect(shownTime()).toHaveTextContent("05:00");
    // On the way to 25 the field keeps the 2 it was given; the length is clamped at once.
    fireEvent.change(field("Focus"), { target: { value: "2" } });
    expect(field("Focus")).toHaveDisplayValue("2");
    expect(shownTime()).toHaveTextContent("05:00");
    fireEvent.change(field("Focus"), { target: { value: "25" } });
    expect(shownTime()).toHaveTextContent("25:00");
    fireEvent.change(field("Focus"), { target: { value: "5" } });
    fireEvent.blur(field("Focus"));
    expect(within(view()).getByTestId("auto-repeat-summary")).toHaveTextContent("5m → 10m");
    expect(shownTime()).toHaveTextContent("05:00");

    expect(presetTiles()).toEqual([
      ["Pomodoro25 min", "false"],
      ["Focus Session45 min", "false"],
      ["1 Hour60 min", "false"],
    ]);
    fireEvent.click(viewButton(/Focus Session/));
    expect(field("Focus")).toHaveValue(45);
    expect(presetTiles()[1]).toEqual(["Focus Session45 min", "true"]);
    expect(shownTime()).toHaveTextContent("45:00");
    expect(vi.mocked(trackEvent).mock.calls.map(([name]) => name)).toEqual(["modal_opened"]);

    fireEvent.change(taskField(), { target: { value: "Chapter 3" } });
    fireEvent.click(viewButton("Start"));
    expect(screen.queryByRole("region", { name: "Timer Settings" })).not.toBeInTheDocument();
    expect(trackEvent).toHaveBeenCalledWith("timer_auto_repeat_started", {
      focus_duration: 2700,
      break_duration: 600,
    });
    advance(45 * 60_000);
    expect(records).toMatchObject([
      {
        targetSeconds: 2700,
        completed: true,
        taskDescription: "Chapter 3",
        activeSounds: ["rain"],
      },
    ]);
  });

  it("without auto-repeat: five presets that start at once, and a custom length", async () => {
    const { open, advance, records } = await openView();
    fireEvent.click(viewButton("Timer"));
    fireEvent.click(within(view()).getByRole("switch", { name: "Auto Repeat" }));
    expect(within(view()).queryByTestId("auto-repeat-summary")).not.toBeInTheDocument();
    expect(within(view()).queryByRole("spinbutton", { name: "Focus" })).not.toBeInTheDocument();
    expect(presetTiles()).toEqual([
      ["Pomodoro25 min", "true"],
      ["Short Break5 min", "false"],
      ["Long Break15 min", "false"],
      ["Focus Session45 min", "false"],
      ["1 Hour60 min", "false"],
    ]);

    fireEvent.change(taskField(), { target: { value: "Reading" } });
    fireEvent.click(viewButton(/Long Break/));
    expect(screen.queryByRole("region", { name: "Timer Settings" })).not.toBeInTheDocument();
    advance(10 * 60_000);
    expect(shownTime()).toHaveTextContent("05:00");
    expect(trackEvent).toHaveBeenCalledWith("timer_preset_selected", {
      preset_id: "long-break",
      preset_seconds: 900,
    });

    // Opened again: the task starts empty, the custom length is the current one.
    open();
    expect(taskField()).toHaveValue("");
    expect(field("Custom")).toHaveValue(15);
    fireEvent.change(field("Custom"), { target: { value: "200" } });
    expect(field("Custom")).toHaveValue(180);
    fireEvent.change(field("Custom"), { target: { value: "" } });
    fireEvent.blur(field("Custom"));
    expect(field("Custom")).toHaveValue(1);
    fireEvent.change(field("Custom"), { target: { value: "30" } });
    fireEvent.click(viewButton("Apply"));
    expect(screen.queryByRole("region", { name: "Timer Settings" })).not.toBeInTheDocument();
    // Ten minutes counted already: the run goes on with the new length.
    expect(shownTime()).toHaveTextContent("20:00");
    expect(trackEvent).toHaveBeenCalledWith("timer_custom_set", { seconds: 1800 });
    advance(20 * 60_000);
    expect(records).toMatchObject([{ targetSeconds: 1800, actualSeconds: 1800, completed: true }]);
    // The length and the task given with Apply replace those given with the preset.
    expect(records[0]).not.toHaveProperty("preset");
    expect(records[0]).not.toHaveProperty("taskDescription");
  });
});
