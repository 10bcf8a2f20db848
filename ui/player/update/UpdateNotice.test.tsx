import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { settle } from "../../test/fakeAudio";
import { installFakeShell, removeFakeShell, type CommandHandler } from "../../test/fakeShell";
import { DISMISSAL_KEY, type DismissalStorage } from "./dismissal";
import type { NoticeClock, TimerHandle } from "./updateNotice";

/** Time that moves only when told to, with the timers due on the way. */
class ManualClock implements NoticeClock {
  private time: number;
  private nextId = 1;
  private readonly timers = new Map<number, { at: number; run: () => void }>();

  constructor(iso: string) {
    this.time = Date.parse(iso);
  }

  now = () => new Date(this.time);

  setTimeout = (run: () => void, ms: number) => {
    const id = this.nextId++;
    this.timers.set(id, { at: this.time + ms, run });
    return id as unknown as TimerHandle;
  };

  clearTimeout = (handle: TimerHandle) => {
    this.timers.delete(handle as unknown as number);
  };

  get pending() {
    return this.timers.size;
  }

  advance(ms: number) {
    const end = this.time + ms;
    for (;;) {
      const due = [...this.timers].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at);
      const first = due[0];
      if (!first) break;
      this.timers.delete(first[0]);
      this.time = first[1].at;
      act(() => first[1].run());
    }
    this.time = end;
  }
}

function memoryStorage(): DismissalStorage & { values: Map<string, string> } {
  const values = new Map<string, string>();
  return {
    values,
    getItem: (key) => values.get(key) ?? null,
    setItem: (key, value) => void values.set(key, value),
  };
}

/** Window operations of a window whose size follows set_size (scale factor 1). */
function windowHandlers(initial: { width: number; height: number }) {
  let size = { ...initial };
  const handlers: Record<string, CommandHandler> = {
    "window|inner_size": () => ({ ...size }),
    "window|outer_size": () => ({ ...size }),
    "window|scale_factor": () => 1,
    "window|outer_position": () => ({ x: 588, y: 40 }),
    "window|current_monitor": () => ({
      name: "screen",
      position: { x: 0, y: 0 },
      size: { width: 1920, height: 1080 },
      scaleFactor: 1,
    }),
    "window|set_size": (args) => {
      size = { width: Number(args?.width), height: Number(args?.height) };
      return null;
    },
  };
  return { handlers, size: () => size };
}

const notice = () => screen.queryByTestId("update-notice");
const shown = () => notice()?.classList.contains("opacity-100") ?? false;

// The shell-presence flag is read when the modules load: load them after the fake shell.
async function mountNotice(
  clock: ManualClock,
  storage: DismissalStorage,
  handlers: Record<string, CommandHandler> = windowHandlers({ width: 744, height: 100 }).handlers,
) {
  const shell = installFakeShell(handlers);
  vi.resetModules();
  await import("../../i18n");
  const { UpdateNotice } = await import("./UpdateNotice");
  const onInstall = vi.fn();
  const view = render(<UpdateNotice onInstall={onInstall} clock={clock} storage={() => storage} />);
  await act(settle);
  const sizesSet = () => shell.commands("window|set_size").map(({ args }) => args);
  return { shell, view, onInstall, sizesSet };
}

afterEach(() => {
  vi.useRealTimers();
  removeFakeShell();
});

describe("update notice inside the shell", () => {
  it("shows the offered version 100 ms after the offer, 28 points higher", async () => {
    const clock = new ManualClock("2025-03-14T10:00:00Z");
    const { shell, sizesSet } = await mountNotice(clock, memoryStorage());
    expect(notice()).toBeNull();

    act(() => shell.dispatch("update-available", "2.0.0"));
    expect(notice()).toHaveTextContent("v2.0.0");
    expect(shown()).toBe(false);
    clock.advance(99);
    expect(shown()).toBe(false);
    clock.advance(1);
    expect(shown()).toBe(true);
    expect(screen.getByRole("button", { name: "Update" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Close" })).toBeInTheDocument();
    await vi.waitFor(() =>
      expect(sizesSet()).toEqual([{ width: 744, height: 128, logical: true }]),
    );
  });

  it.each([
    ["the same version later that UTC day", "2.0.0", "2025-03-14T23:59:59Z", false],
    ["the same version after midnight UTC", "2.0.0", "2025-03-15T00:00:00Z", true],
    ["a newer version the same day", "2.0.1", "2025-03-14T23:59:59Z", true],
  ])("after closing, %s is shown: %s", async (_case, version, later, shownAgain) => {
    const storage = memoryStorage();
    const clock = new ManualClock("2025-03-14T23:00:00Z");
    const first = await mountNotice(clock, storage);
    act(() => first.shell.dispatch("update-available", "2.0.0"));
    clock.advance(100);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    expect(storage.values.get(DISMISSAL_KEY)).toBe('{"date":"2025-03-14","ver":"2.0.0"}');
    expect(shown()).toBe(false);
    clock.advance(299);
    expect(notice()).not.toBeNull();
    clock.advance(1);
    expect(notice()).toBeNull();
    await vi.waitFor(() =>
      expect(first.sizesSet()).toEqual([
        { width: 744, height: 128, logical: true },
        { width: 744, height: 100, logical: true },
      ]),
    );
    first.view.unmount();

    // The next page load.
    const laterClock = new ManualClock(later);
    const second = await mountNotice(laterClock, storage);
    act(() => second.shell.dispatch("update-available", version));
    laterClock.advance(100);
    expect(shown()).toBe(shownAgain);
    if (shownAgain) expect(notice()).toHaveTextContent(`v${version}`);
    else expect(laterClock.pending).toBe(0);
  });

  it("Update starts the install once, hides the notice and records no dismissal", async () => {
    const storage = memoryStorage();
    const clock = new ManualClock("2025-03-14T10:00:00Z");
    const { shell, onInstall, sizesSet } = await mountNotice(clock, storage);
    act(() => shell.dispatch("update-available", "2.0.0"));
    clock.advance(100);
    fireEvent.click(screen.getByRole("button", { name: "Update" }));
    expect(onInstall).toHaveBeenCalledTimes(1);
    expect(shown()).toBe(false);
    clock.advance(300);
    expect(notice()).toBeNull();
    expect(storage.values.size).toBe(0);
    await vi.waitFor(() =>
      expect(sizesSet()).toEqual([
        { width: 744, height: 128, logical: true },
        { width: 744, height: 100, logical: true },
      ]),
    );

    // Closed for the rest of the page's life.
    act(() => shell.dispatch("update-available", "2.0.1"));
    clock.advance(100);
    expect(notice()).toBeNull();
    await act(settle);
    expect(sizesSet()).toHaveLength(2);
  });

  it("unmounting releases the subscription and cancels the pending timer", async () => {
    const clock = new ManualClock("2025-03-14T10:00:00Z");
    const { shell, view, sizesSet } = await mountNotice(clock, memoryStorage());
    expect(shell.listenerCount("update-available")).toBe(1);
    act(() => shell.dispatch("update-available", "2.0.0"));
    expect(clock.pending).toBe(1);
    view.unmount();
    await act(settle);
    expect(shell.listenerCount("update-available")).toBe(0);
    expect(clock.pending).toBe(0);
    expect(sizesSet()).toEqual([]);
  });

  it("still shows and closes when storage and window operations fail", async () => {
    const refusing: DismissalStorage = {
      getItem: () => {
        throw new Error("storage disabled");
      },
      setItem: () => {
        throw new Error("storage disabled");
      },
    };
    const denied = () => {
      throw new Error("Permission denied");
    };
    const clock = new ManualClock("2025-03-14T10:00:00Z");
    const { shell } = await mountNotice(clock, refusing, {
      "window|inner_size": denied,
      "window|scale_factor": denied,
      "window|set_size": denied,
    });
    act(() => shell.dispatch("update-available", "2.0.0"));
    clock.advance(100);
    expect(shown()).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    clock.advance(300);
    await act(settle);
    expect(notice()).toBeNull();
  });
});

describe("update notice outside the shell", () => {
  it("never subscribes, so a bridge that appears later shows nothing", async () => {
    vi.resetModules();
    await import("../../i18n");
    const { UpdateNotice } = await import("./UpdateNotice");
    const clock = new ManualClock("2025-03-14T10:00:00Z");
    render(<UpdateNotice onInstall={vi.fn()} clock={clock} storage={memoryStorage} />);
    const shell = installFakeShell();
    await act(settle);
    act(() => shell.dispatch("update-available", "2.0.0"));
    clock.advance(100);
    expect(shell.listenerCount("update-available")).toBe(0);
    expect(notice()).toBeNull();
  });
});

describe("update notice in the floating bar", () => {
  async function renderBarInShell() {
    const window = windowHandlers({ width: 744, height: 100 });
    const shell = installFakeShell(window.handlers);
    const emit = vi.spyOn(globalThis.window.__DESKVIEW__!, "emit");
    vi.resetModules();
    const { renderBar } = await import("../../test/renderBar");
    await renderBar();
    vi.useFakeTimers();
    const offer = async (version: string) => {
      act(() => shell.dispatch("update-available", version));
      await act(() => vi.advanceTimersByTimeAsync(150));
    };
    return { shell, emit, size: window.size, offer };
  }

  it("emits trigger-update-install once with no payload when Update is pressed", async () => {
    const { emit, offer } = await renderBarInShell();
    await offer("2.0.0");
    fireEvent.click(screen.getByRole("button", { name: "Update" }));
    await act(() => vi.advanceTimersByTimeAsync(400));
    expect(emit.mock.calls).toEqual([["trigger-update-install", null]]);
    expect(notice()).toBeNull();
    expect(localStorage.getItem(DISMISSAL_KEY)).toBeNull();
  });

  it("keeps the room above the bar through a layout switch and closes onto the 100-point floor", async () => {
    const { size, offer } = await renderBarInShell();
    // The bar centres itself below the room, so the notice never covers it.
    const barRoom = () => screen.getByTestId("floating-bar").style.marginTop;
    await offer("2.0.0");
    expect(size()).toEqual({ width: 744, height: 128 });
    expect(barRoom()).toBe("28px");

    fireEvent.click(screen.getByRole("button", { name: "Compact Mode" }));
    await act(() => vi.advanceTimersByTimeAsync(300));
    expect(size()).toEqual({ width: 500, height: 88 });
    expect(barRoom()).toBe("28px");

    fireEvent.click(screen.getByRole("button", { name: "Close" }));
    await act(() => vi.advanceTimersByTimeAsync(400));
    expect(size()).toEqual({ width: 500, height: 100 });
    expect(barRoom()).toBe("");

    fireEvent.click(screen.getByRole("button", { name: "Expand" }));
    await act(() => vi.advanceTimersByTimeAsync(300));
    expect(size()).toEqual({ width: 744, height: 100 });
  });
});
