import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import "../i18n";
import {
  installFakeShell,
  removeFakeShell,
  type CommandHandler,
  type FakeShell,
} from "../test/fakeShell";
import { DEFAULT_SHORTCUTS } from "./shortcutList";
import { ShortcutsBox } from "./ShortcutsBox";
import { useShortcutList } from "./useShortcutList";

const defaults = () => DEFAULT_SHORTCUTS.map((e) => ({ ...e }));

function Editor({ inShell }: { inShell: boolean }) {
  const shortcuts = useShortcutList(inShell);
  return shortcuts.loading ? <p>loading</p> : <ShortcutsBox shortcuts={shortcuts} />;
}

/** The editor in a shell whose store holds `record`; records emitted events and writes. */
async function renderEditor(
  record: unknown = { shortcuts: defaults() },
  handlers = {},
  onEmit: (event: string, shell: FakeShell) => void = () => undefined,
) {
  let stored = record;
  const writes: unknown[] = [];
  const shell = installFakeShell({
    "store|get": () => stored,
    "store|set": ({ value } = {}) => {
      stored = value;
      writes.push(value);
    },
    ...(handlers as Record<string, CommandHandler>),
  });
  const emitted: Array<[string, unknown]> = [];
  window.__DESKVIEW__!.emit = async (event, payload) => {
    emitted.push([event, payload]);
    onEmit(event, shell);
  };
  render(<Editor inShell />);
  await screen.findByRole("heading", { name: "Keyboard Shortcuts" });
  const events = (...names: string[]) => emitted.filter(([event]) => names.includes(event));
  return { shell, writes, emitted, events };
}

const row = (label: string) => screen.getByText(label).closest("li") as HTMLElement;
const button = (label: string) => within(row(label)).getByRole("button");
const press = (key: string, modifiers: Partial<KeyboardEventInit> = {}) =>
  fireEvent.keyDown(document.activeElement ?? document.body, { key, ...modifiers });
const release = (key: string, modifiers: Partial<KeyboardEventInit> = {}) =>
  fireEvent.keyUp(document.activeElement ?? document.body, { key, ...modifiers });

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  // Unmounted while the shell is still there: an editor left recording gives it back.
  cleanup();
  removeFakeShell();
});

describe("the Keyboard Shortcuts box", () => {
  it("shows each action with its combination in display form", async () => {
    await renderEditor();
    expect(
      screen.getAllByRole("listitem").map((item) => within(item).getByRole("button").textContent),
    ).toEqual(["Ctrl + Shift + Space", "Ctrl + Shift + P", "Ctrl + Shift + T", "Ctrl + Shift + Y"]);
    expect(screen.getByText("Toggle between Nature and Lofi")).toBeInTheDocument();
  });

  it("records Ctrl+Shift+K as CommandOrControl+Shift+K, ends recording, then saves and announces", async () => {
    const { writes, events, shell } = await renderEditor({
      shortcuts: defaults(),
      activeSounds: ["rain"],
    });
    fireEvent.click(button("Start/Pause Timer"));
    await waitFor(() =>
      expect(events("shortcut-recording-state")).toEqual([
        ["shortcut-recording-state", { active: true }],
      ]),
    );
    expect(button("Start/Pause Timer")).toHaveTextContent("Press keys...");
    expect(screen.getByText(/Click anywhere to cancel/)).toBeInTheDocument();

    press("Control", { ctrlKey: true });
    expect(button("Start/Pause Timer")).toHaveTextContent("Ctrl");
    press("Shift", { ctrlKey: true, shiftKey: true });
    press("K", { ctrlKey: true, shiftKey: true });

    const expected = defaults().map((e) =>
      e.action === "toggle-timer" ? { ...e, shortcut: "CommandOrControl+Shift+K" } : e,
    );
    await waitFor(() => expect(writes).toEqual([{ activeSounds: ["rain"], shortcuts: expected }]));
    await waitFor(() =>
      expect(events("shortcut-recording-state", "shortcuts-changed")).toEqual([
        ["shortcut-recording-state", { active: true }],
        ["shortcut-recording-state", { active: false }],
        ["shortcuts-changed", expected],
      ]),
    );
    expect(shell.commands("update_shortcut_display").at(-1)?.args).toEqual({
      shortcut: "CommandOrControl+Shift+Space",
      label: "Show Window",
    });
    expect(button("Start/Pause Timer")).toHaveTextContent("Ctrl + Shift + K");
    expect(screen.queryByText(/Click anywhere to cancel/)).toBeNull();
  });

  it("refuses a combination another action uses and saves nothing", async () => {
    const { writes, events } = await renderEditor();
    fireEvent.click(button("Start/Pause Timer"));
    press("p", { ctrlKey: true, shiftKey: true });
    expect(await within(row("Start/Pause Timer")).findByRole("alert")).toHaveTextContent(
      'Already used by "Play/Stop Music"',
    );
    await waitFor(() =>
      expect(events("shortcut-recording-state").at(-1)?.[1]).toEqual({ active: false }),
    );
    expect(writes).toEqual([]);
    expect(button("Start/Pause Timer")).toHaveTextContent("Ctrl + Shift + T");
  });

  it("saves an action's own combination again without a conflict", async () => {
    const { writes } = await renderEditor();
    fireEvent.click(button("Play/Stop Music"));
    press("P", { ctrlKey: true, shiftKey: true });
    await waitFor(() => expect(writes).toEqual([{ shortcuts: defaults() }]));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows a lone key until it is released, and Escape does not cancel", async () => {
    const { writes } = await renderEditor();
    fireEvent.click(button("Switch Audio Mode"));
    press("k");
    expect(button("Switch Audio Mode")).toHaveTextContent(/^K$/);
    release("k");
    expect(button("Switch Audio Mode")).toHaveTextContent("Press keys...");
    press("Escape");
    expect(button("Switch Audio Mode")).toHaveTextContent("Esc");
    release("Escape");
    expect(button("Switch Audio Mode")).toHaveTextContent("Press keys...");
    // A lone modifier, released the way WebKitGTK reports it: with its own flag still set.
    press("Control", { ctrlKey: true });
    expect(button("Switch Audio Mode")).toHaveTextContent("Ctrl");
    release("Control", { ctrlKey: true });
    expect(button("Switch Audio Mode")).toHaveTextContent("Press keys...");
    expect(writes).toEqual([]);
  });

  it("keeps key presses from every other handler while recording", async () => {
    const { writes } = await renderEditor();
    const elsewhere = vi.fn();
    window.addEventListener("keydown", elsewhere);
    document.addEventListener("keydown", elsewhere, true);
    fireEvent.click(button("Show/Hide Window"));
    press("Control", { ctrlKey: true });
    press("Escape");
    press(",", { ctrlKey: true });
    expect(elsewhere).not.toHaveBeenCalled();
    window.removeEventListener("keydown", elsewhere);
    document.removeEventListener("keydown", elsewhere, true);
    await waitFor(() => expect(writes).toHaveLength(1));
  });

  it.each([
    ["the window loses the focus", () => fireEvent.blur(window)],
    [
      "the page is hidden",
      () => {
        vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
        fireEvent(document, new Event("visibilitychange"));
      },
    ],
  ])("ends the recording when %s", async (_, leave) => {
    const { events, writes } = await renderEditor();
    fireEvent.click(button("Switch Audio Mode"));
    press("Control", { ctrlKey: true });
    leave();
    await waitFor(() =>
      expect(events("shortcut-recording-state").map(([, payload]) => payload)).toEqual([
        { active: true },
        { active: false },
      ]),
    );
    expect(button("Switch Audio Mode")).toHaveAttribute("aria-pressed", "false");
    press("K", { ctrlKey: true, shiftKey: true });
    expect(writes).toEqual([]);
  });

  it("cancels on a click anywhere once 100 ms have passed, and on its own button", async () => {
    const { events } = await renderEditor();
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    fireEvent.click(button("Start/Pause Timer"));
    fireEvent.click(document.body);
    expect(button("Start/Pause Timer")).toHaveAttribute("aria-pressed", "true");
    act(() => vi.advanceTimersByTime(100));
    fireEvent.click(document.body);
    expect(button("Start/Pause Timer")).toHaveAttribute("aria-pressed", "false");

    fireEvent.click(button("Start/Pause Timer"));
    fireEvent.click(button("Start/Pause Timer"));
    expect(button("Start/Pause Timer")).toHaveAttribute("aria-pressed", "false");
    await act(async () => undefined);
    expect(events("shortcut-recording-state").map(([, payload]) => payload)).toEqual([
      { active: true },
      { active: false },
      { active: true },
      { active: false },
    ]);
  });

  it("switches the recording to another row", async () => {
    const { writes } = await renderEditor();
    fireEvent.click(button("Start/Pause Timer"));
    fireEvent.click(button("Switch Audio Mode"));
    expect(button("Start/Pause Timer")).toHaveAttribute("aria-pressed", "false");
    expect(button("Switch Audio Mode")).toHaveAttribute("aria-pressed", "true");
    press("M", { altKey: true, shiftKey: true });
    await waitFor(() => expect(writes).toHaveLength(1));
    expect(button("Switch Audio Mode")).toHaveTextContent("Alt + Shift + M");
  });

  it("shows the registrar's list and an error under each refused row, until it registers", async () => {
    const { shell } = await renderEditor();
    await waitFor(() => expect(shell.listenerCount("shortcuts-registration-result")).toBe(1));
    const taken = "failed to register shortcut: the key is taken by another application";
    const result = (failures: string[]) => ({
      success: failures.length === 0,
      shortcuts: defaults().map((e) =>
        e.action === "toggle-timer" ? { ...e, shortcut: "Alt+T" } : e,
      ),
      failures: failures.map((action) => ({ action, error: taken })),
    });
    const alertUnder = (label: string) => within(row(label)).queryByRole("alert");

    act(() =>
      shell.dispatch("shortcuts-registration-result", result(["toggle-window", "toggle-mode"])),
    );
    expect(button("Start/Pause Timer")).toHaveTextContent("Alt + T");
    expect(alertUnder("Show/Hide Window")).toHaveTextContent(
      "This shortcut may be used by another app",
    );
    expect(alertUnder("Switch Audio Mode")).toHaveTextContent(
      "This shortcut may be used by another app",
    );
    expect(alertUnder("Play/Stop Music")).toBeNull();

    act(() => shell.dispatch("shortcuts-registration-result", result(["toggle-mode"])));
    expect(alertUnder("Show/Hide Window")).toBeNull();
    expect(alertUnder("Switch Audio Mode")).not.toBeNull();

    // A pass that failed as a whole leaves the rows' lines as they are.
    act(() =>
      shell.dispatch("shortcuts-registration-result", {
        success: false,
        shortcuts: defaults(),
        error: "no X server",
      }),
    );
    expect(alertUnder("Switch Audio Mode")).not.toBeNull();

    act(() => shell.dispatch("shortcuts-registration-result", result([])));
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows the error of an entry the registrar refused before the box appeared", async () => {
    // The registrar answers the box's question with the result of its last pass.
    await renderEditor({ shortcuts: defaults() }, {}, (event, shell) => {
      if (event !== "shortcuts-registration-query") return;
      shell.dispatch("shortcuts-registration-result", {
        success: false,
        shortcuts: defaults(),
        failures: [{ action: "toggle-playback", error: "the key is taken" }],
      });
    });
    expect(await within(row("Play/Stop Music")).findByRole("alert")).toHaveTextContent(
      "This shortcut may be used by another app",
    );
  });

  it("keeps a conflict line through the successful restore that follows it", async () => {
    const { shell } = await renderEditor();
    await waitFor(() => expect(shell.listenerCount("shortcuts-registration-result")).toBe(1));
    fireEvent.click(button("Start/Pause Timer"));
    press(" ", { ctrlKey: true, shiftKey: true });
    await within(row("Start/Pause Timer")).findByRole("alert");
    act(() =>
      shell.dispatch("shortcuts-registration-result", {
        success: true,
        shortcuts: defaults(),
        failures: [],
      }),
    );
    expect(within(row("Start/Pause Timer")).getByRole("alert")).toHaveTextContent(
      'Already used by "Show/Hide Window"',
    );
  });

  it("keeps the old combination when the store cannot be written", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { events } = await renderEditor(
      { shortcuts: defaults() },
      {
        "store|set": () => {
          throw new Error("disk full");
        },
      },
    );
    fireEvent.click(button("Start/Pause Timer"));
    press("K", { ctrlKey: true, shiftKey: true });
    await waitFor(() =>
      expect(log).toHaveBeenCalledWith("Failed to save settings:", expect.any(Error)),
    );
    expect(button("Start/Pause Timer")).toHaveTextContent("Ctrl + Shift + T");
    expect(events("shortcuts-changed")).toEqual([]);
    log.mockRestore();
  });

  it("shows the defaults when the store cannot be read", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await renderEditor(null, {
      "store|get": () => {
        throw new Error("corrupt");
      },
    });
    expect(button("Show/Hide Window")).toHaveTextContent("Ctrl + Shift + Space");
    expect(log).toHaveBeenCalledWith("Failed to load settings:", expect.any(Error));
    log.mockRestore();
  });

  it("says so under the box on a Wayland session", async () => {
    await renderEditor({ shortcuts: defaults() }, { "shortcut|session_type": () => "wayland" });
    const line = await screen.findByText(/On Wayland, these shortcuts work only/);
    expect(screen.getByRole("region", { name: "Keyboard Shortcuts" })).not.toContainElement(line);
  });

  it("shows the defaults at once outside the shell and cannot record", () => {
    render(<Editor inShell={false} />);
    expect(button("Show/Hide Window")).toBeDisabled();
    expect(button("Show/Hide Window")).toHaveTextContent("Ctrl + Shift + Space");
  });
});
