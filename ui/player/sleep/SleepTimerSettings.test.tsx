import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import "../../i18n";
import { WEB_SETTINGS_KEY } from "../../appSettings";
import { SleepTimerSettings } from "./SleepTimerSettings";

const OFF = { plan: null, phase: "off" as const };
const off = { subscribe: () => () => {}, getState: () => OFF };
const stored = () => JSON.parse(localStorage.getItem(WEB_SETTINGS_KEY) ?? "{}") as object;

describe("SleepTimerSettings", () => {
  beforeEach(() => localStorage.clear());

  it("starts each length, the focus timer's end and a custom length, and turns it off", () => {
    const onStart = vi.fn();
    const onOff = vi.fn();
    render(<SleepTimerSettings sleep={off} onStart={onStart} onOff={onOff} />);
    for (const name of ["15 min", "90 min", "2 hours", "When the focus timer ends", "Off"])
      fireEvent.click(screen.getByRole("button", { name }));
    fireEvent.change(screen.getByLabelText("Custom length (min)"), { target: { value: "999" } });
    fireEvent.click(screen.getByRole("button", { name: "Start" }));
    expect(onStart.mock.calls.map(([choice]) => choice)).toEqual([
      { minutes: 15 },
      { minutes: 90 },
      { minutes: 120 },
      { focusEnd: true },
      { minutes: 720 },
    ]);
    expect(onOff).toHaveBeenCalledOnce();
    expect(screen.getByRole("status").textContent).toBe("Off");
  });

  it.each([
    { typed: "90", kept: 90 },
    { typed: "3", kept: 10 },
    { typed: "5000", kept: 600 },
  ])(
    "keeps a fade of $typed s as $kept s, every other field as stored",
    async ({ typed, kept }) => {
      localStorage.setItem(WEB_SETTINGS_KEY, JSON.stringify({ settings: { language: "en" } }));
      render(<SleepTimerSettings sleep={off} onStart={vi.fn()} onOff={vi.fn()} />);
      const fade = screen.getByLabelText("Fade over");
      await waitFor(() => expect((fade as HTMLInputElement).disabled).toBe(false));
      expect((fade as HTMLInputElement).value).toBe("60");
      fireEvent.change(fade, { target: { value: typed } });
      await waitFor(() =>
        expect(stored()).toEqual({ settings: { language: "en" }, sleepFadeSeconds: kept }),
      );
    },
  );
});
