import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import "../../i18n";
import type { SleepPhase, SleepPlan } from "./sleepTimer";
import { SleepButton } from "./SleepButton";

const NOW = Date.UTC(2026, 0, 5, 22, 0, 0);

function controller() {
  let state: { plan: SleepPlan | null; phase: SleepPhase | "off" } = { plan: null, phase: "off" };
  const listeners = new Set<() => void>();
  return {
    subscribe: (listener: () => void) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    getState: () => state,
    set(minutes: number | null, phase: SleepPhase = "waiting") {
      state =
        minutes === null
          ? { plan: null, phase: "off" }
          : { plan: { endsAt: NOW + minutes * 60_000, fadeMs: 60_000 }, phase };
      listeners.forEach((listener) => listener());
    },
  };
}

describe("SleepButton", () => {
  it("steps through the lengths on each click, then turns the timer off", () => {
    const sleep = controller();
    const onChoose = vi.fn((minutes: number | null) => sleep.set(minutes));
    render(<SleepButton sleep={sleep} onChoose={onChoose} now={() => NOW} />);
    const button = screen.getByRole("button", { name: "Sleep Timer" });
    for (let i = 0; i < 7; i += 1) fireEvent.click(button);
    expect(onChoose.mock.calls.map(([minutes]) => minutes)).toEqual([
      15,
      30,
      45,
      60,
      90,
      120,
      null,
    ]);
    fireEvent.click(button);
    expect(onChoose).toHaveBeenLastCalledWith(15);
  });

  it.each([
    {
      name: "off",
      minutes: null,
      phase: "waiting",
      pressed: "false",
      shown: "",
      title: /^Sleep Timer: click/,
    },
    {
      name: "running",
      minutes: 12,
      phase: "waiting",
      pressed: "true",
      shown: "12m",
      title: "Sounds stop in 12 min",
    },
    {
      name: "fading",
      minutes: 1,
      phase: "fading",
      pressed: "true",
      shown: "…",
      title: "Fading out",
    },
  ] as const)("shows its state when $name", ({ minutes, phase, pressed, shown, title }) => {
    const sleep = controller();
    sleep.set(minutes, phase);
    render(<SleepButton sleep={sleep} onChoose={vi.fn()} now={() => NOW} />);
    const button = screen.getByRole("button", { name: "Sleep Timer" });
    expect(button.getAttribute("aria-pressed")).toBe(pressed);
    expect(button.textContent).toBe(shown);
    expect(button.title).toMatch(title);
  });

  it("turns a fade under way off with one click", () => {
    const sleep = controller();
    sleep.set(1, "fading");
    const onChoose = vi.fn();
    render(<SleepButton sleep={sleep} onChoose={onChoose} now={() => NOW} />);
    fireEvent.click(screen.getByRole("button", { name: "Sleep Timer" }));
    expect(onChoose).toHaveBeenCalledWith(null);
  });
});
