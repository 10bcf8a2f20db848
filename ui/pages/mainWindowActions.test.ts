import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  REMOTE_ACTION_ROUTES,
  runRemoteAction,
  SHELL_ACTION_ROUTES,
  type MainWindowActions,
} from "./mainWindowActions";
import i18n from "../i18n";

const invoke = vi.hoisted(() =>
  vi.fn<(command: string, args?: Record<string, unknown>) => Promise<unknown>>(() =>
    Promise.resolve(null),
  ),
);
vi.mock("../bridge", async (original) => ({
  ...(await original<typeof import("../bridge")>()),
  invoke,
}));

const ACTION_NAMES = [
  "open-preferences",
  "toggle-playback",
  "toggle-mode",
  "toggle-timer",
  "play",
  "pause",
  "next",
  "previous",
  "apply-preset",
  "toggle-sound",
  "set-mode",
  "set-volume",
  "start-timer",
  "stop-timer",
  "reset-timer",
  "sleep",
] as const satisfies readonly (keyof MainWindowActions)[];

/** Actions that record their calls; `answers` gives some of them a refusal. */
function recordingActions(answers: Partial<Record<keyof MainWindowActions, string>> = {}) {
  const calls: unknown[][] = [];
  const actions = Object.fromEntries(
    ACTION_NAMES.map((action) => [
      action,
      vi.fn((...args: unknown[]) => {
        calls.push([action, ...args]);
        return answers[action] ?? null;
      }),
    ]),
  ) as unknown as MainWindowActions;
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
    ["tray-sleep", 30, ["sleep", 30]],
    ["tray-sleep", "focus-end", ["sleep", "focus-end"]],
    ["tray-sleep", 0, ["sleep", 0]],
    ["tray-sleep", "30", ["sleep", NaN]],
  ] as const)("%s (%s) runs one action", (event, payload, expected) => {
    const { actions, calls } = recordingActions();
    SHELL_ACTION_ROUTES.get(event)!(actions, payload);
    expect(calls).toEqual([expected]);
  });

  it("leaves showing and hiding the window to the shell services", () => {
    expect([...SHELL_ACTION_ROUTES.keys()].sort()).toEqual([
      "open-preferences",
      "remote-action",
      "shortcut-toggle-mode",
      "shortcut-toggle-playback",
      "shortcut-toggle-timer",
      "tray-sleep",
    ]);
  });
});

describe("remote actions", () => {
  beforeEach(() => invoke.mockClear());

  it.each([
    ["play", null, ["play", "remote"]],
    ["pause", null, ["pause", "remote"]],
    ["toggle-playback", null, ["toggle-playback", "remote"]],
    ["next", null, ["next", "remote"]],
    ["previous", null, ["previous", "remote"]],
    ["preset", "Deep Focus", ["apply-preset", "Deep Focus", "remote"]],
    ["sound", "rain", ["toggle-sound", "rain", "remote"]],
    ["mode", "nature", ["set-mode", "nature", "remote"]],
    ["mode", "lofi", ["set-mode", "lofi", "remote"]],
    ["volume", 0.2, ["set-volume", 0.2, "remote"]],
    ["timer-start", 25, ["start-timer", 25]],
    ["timer-start", 0, ["start-timer", 0]],
    ["timer-toggle", null, ["toggle-timer", "remote"]],
    ["timer-stop", null, ["stop-timer"]],
    ["timer-reset", null, ["reset-timer"]],
    ["sleep", 30, ["sleep", 30]],
    ["sleep", 0, ["sleep", 0]],
    ["preferences", "timer", ["open-preferences", "timer"]],
    ["preferences", null, ["open-preferences", "general"]],
  ] as const)("%s (%s) runs the window's handler as remote", async (name, parameter, expected) => {
    const { actions, calls } = recordingActions();
    await runRemoteAction(actions, { id: 7, name, parameter });
    expect(calls).toEqual([expected]);
    expect(invoke.mock.calls).toEqual([["remote_action_done", { id: 7, refusal: null }]]);
  });

  it("answers with the handler's reason, a late one included", async () => {
    const { actions } = recordingActions({ "apply-preset": 'no saved preset is named "x"' });
    await runRemoteAction(actions, { id: 1, name: "preset", parameter: "x" });
    actions.next = () => Promise.resolve("there are no saved presets");
    await runRemoteAction(actions, { id: 2, name: "next", parameter: null });
    expect(invoke.mock.calls).toEqual([
      ["remote_action_done", { id: 1, refusal: 'no saved preset is named "x"' }],
      ["remote_action_done", { id: 2, refusal: "there are no saved presets" }],
    ]);
  });

  it("answers every call, also one it has no route for or whose handler throws", async () => {
    const { actions } = recordingActions();
    actions.play = () => {
      throw new Error("broken");
    };
    await runRemoteAction(actions, { id: 3, name: "dance", parameter: null });
    await runRemoteAction(actions, { id: 4, name: "play", parameter: null });
    expect(invoke.mock.calls).toEqual([
      ["remote_action_done", { id: 3, refusal: 'unknown action "dance"' }],
      ["remote_action_done", { id: 4, refusal: "play failed: Error: broken" }],
    ]);
  });

  it("words its own reasons in the interface language", async () => {
    const { actions } = recordingActions();
    actions.play = () => {
      throw new Error("broken");
    };
    await i18n.changeLanguage("ko");
    try {
      await runRemoteAction(actions, { id: 5, name: "dance", parameter: null });
      await runRemoteAction(actions, { id: 6, name: "play", parameter: null });
    } finally {
      await i18n.changeLanguage("en");
    }
    expect(invoke.mock.calls).toEqual([
      ["remote_action_done", { id: 5, refusal: '알 수 없는 동작 "dance"' }],
      ["remote_action_done", { id: 6, refusal: "play 실패: Error: broken" }],
    ]);
  });

  it("leaves show, toggle-window and quit to the shell", () => {
    for (const name of ["show", "toggle-window", "quit"])
      expect(REMOTE_ACTION_ROUTES.has(name)).toBe(false);
  });
});
