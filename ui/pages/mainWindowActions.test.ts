import { describe, expect, it, vi } from "vitest";
import { SHELL_ACTION_ROUTES, type MainWindowActions } from "./mainWindowActions";

function recordingActions() {
  const calls: [keyof MainWindowActions, unknown][] = [];
  const record = (action: keyof MainWindowActions) =>
    vi.fn((argument: unknown) => void calls.push([action, argument]));
  const actions: MainWindowActions = {
    "open-preferences": record("open-preferences"),
    "toggle-playback": record("toggle-playback"),
    "toggle-mode": record("toggle-mode"),
    "toggle-timer": record("toggle-timer"),
  };
  return { actions, calls };
}

describe("shell events of the main window", () => {
  it.each([
    ["shortcut-toggle-playback", null, ["toggle-playback", "shortcut"]],
    ["shortcut-toggle-mode", null, ["toggle-mode", "shortcut"]],
    ["shortcut-toggle-timer", null, ["toggle-timer", "shortcut"]],
    ["open-preferences", "history", ["open-preferences", "history"]],
    ["open-preferences", null, ["open-preferences", "general"]],
    ["open-preferences", "no-such-section", ["open-preferences", "general"]],
  ] as const)("%s (%s) runs one action", (event, payload, expected) => {
    const { actions, calls } = recordingActions();
    SHELL_ACTION_ROUTES.get(event)!(actions, payload);
    expect(calls).toEqual([expected]);
  });

  it("leaves showing and hiding the window to the shell services", () => {
    expect([...SHELL_ACTION_ROUTES.keys()].sort()).toEqual([
      "open-preferences",
      "shortcut-toggle-mode",
      "shortcut-toggle-playback",
      "shortcut-toggle-timer",
    ]);
  });
});
