import { describe, expect, it } from "vitest";
import type { Monitor, ShellWindow, WindowSize } from "../../bridge";
import { NoticeWindowResizer } from "../update/noticeWindow";
import { fitWindowToLayout, layoutWindowSize, PreferencesGeometry } from "./windowGeometry";
import { WindowSteps } from "./windowSteps";

// A second monitor right of a 1920 px one, at scale 2, with the window somewhere on it.
const SECOND_MONITOR: Monitor = {
  name: "DP-2",
  position: { x: 1920, y: 120 },
  size: { width: 3840, height: 2160 },
  scaleFactor: 2,
};

function fakeWindow(failing: string[] = []) {
  const ops: unknown[][] = [];
  let resolveFirst: (() => void) | null = null;
  const op =
    <T>(name: string, result: T) =>
    async (...args: unknown[]): Promise<T> => {
      ops.push([name, ...args]);
      if (failing.includes(name)) throw new Error(`${name} refused`);
      return result;
    };
  const window = {
    outerSize: op("outerSize", { width: 1000, height: 120 }),
    outerPosition: op("outerPosition", { x: 2500, y: 700 }),
    currentMonitor: op("currentMonitor", SECOND_MONITOR),
    setSize: (size: WindowSize) => {
      ops.push(["setSize", size]);
      // The first resize takes a while, so a queue that does not wait would show here.
      if (ops.filter(([name]) => name === "setSize").length === 1) {
        return new Promise<null>((resolve) => (resolveFirst = () => resolve(null)));
      }
      return Promise.resolve(null);
    },
    setPosition: op("setPosition", null),
  };
  return {
    window: window as unknown as ShellWindow,
    ops,
    finishFirstResize: () => resolveFirst?.(),
  };
}

describe("layout geometry", () => {
  it("sizes the window for the layout, with the notice allowance while it shows", () => {
    expect(layoutWindowSize("expanded", false)).toEqual({ width: 744, height: 100 });
    expect(layoutWindowSize("compact", false)).toEqual({ width: 500, height: 60 });
    expect(layoutWindowSize("compact", true)).toEqual({ width: 500, height: 88 });
  });

  it("centres the window horizontally on its own monitor and keeps its height", async () => {
    const { window, ops, finishFirstResize } = fakeWindow();
    const fitted = fitWindowToLayout(window, layoutWindowSize("compact", false));
    finishFirstResize();
    await fitted;
    expect(ops).toEqual([
      ["setSize", { kind: "logical", width: 500, height: 60 }],
      ["currentMonitor"],
      ["outerPosition"],
      ["setPosition", { x: 1920 + Math.round((3840 - 1000) / 2), y: 700 }],
    ]);
  });
});

describe("PreferencesGeometry", () => {
  it("enlarges near the monitor's top and restores exactly, strictly in order", async () => {
    const { window, ops, finishFirstResize } = fakeWindow();
    const geometry = new PreferencesGeometry(new WindowSteps(async () => window));
    void geometry.open();
    const closed = geometry.close();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(ops.at(-1)).toEqual(["setSize", { kind: "logical", width: 860, height: 640 }]);
    finishFirstResize();
    await closed;
    expect(ops).toEqual([
      ["outerSize"],
      ["outerPosition"],
      ["setSize", { kind: "logical", width: 860, height: 640 }],
      ["currentMonitor"],
      ["setPosition", { x: 1920 + Math.round((3840 - 1720) / 2), y: 120 + 100 }],
      ["setSize", { kind: "physical", width: 1000, height: 120 }],
      ["setPosition", { x: 2500, y: 700 }],
    ]);
  });

  it("carries on past a failing step", async () => {
    const { window, ops, finishFirstResize } = fakeWindow(["currentMonitor"]);
    const geometry = new PreferencesGeometry(new WindowSteps(async () => window));
    const opened = geometry.open();
    await new Promise((resolve) => setTimeout(resolve, 0));
    finishFirstResize();
    await opened;
    await geometry.close();
    expect(ops.slice(-2)).toEqual([
      ["setSize", { kind: "physical", width: 1000, height: 120 }],
      ["setPosition", { x: 2500, y: 700 }],
    ]);
  });
});

/** A window at scale 2 whose size and position follow what is set, one call at a time. */
function statefulWindow() {
  let size = { width: 1488, height: 200 };
  let position = { x: 1176, y: 0 };
  const window = {
    outerSize: async () => ({ ...size }),
    innerSize: async () => ({ ...size }),
    outerPosition: async () => ({ ...position }),
    scaleFactor: async () => 2,
    currentMonitor: async () => ({ ...SECOND_MONITOR, position: { x: 0, y: 0 } }),
    setSize: async (next: WindowSize) => {
      const scale = next.kind === "logical" ? 2 : 1;
      size = { width: next.width * scale, height: next.height * scale };
      return null;
    },
    setPosition: async (next: { x: number; y: number }) => {
      position = { ...next };
      return null;
    },
  };
  return { window: window as unknown as ShellWindow, size: () => size };
}

describe("the Preferences view and the update notice on one window", () => {
  // Physical heights at scale 2: the bar is 200, with the notice's room 256; the view 1280.
  it.each([
    ["before the view opens", ["grow", "open"], 256],
    ["while the view opens", ["open", "grow"], 256],
    ["and goes while the view shows", ["open", "grow", "shrink"], 200],
  ] as const)("a notice that comes %s leaves the view its size", async (_, order, barHeight) => {
    const { window, size } = statefulWindow();
    const steps = new WindowSteps(async () => window);
    const geometry = new PreferencesGeometry(steps);
    const notice = new NoticeWindowResizer(steps);
    // Started together, as a notice that arrives while the view is opening.
    await Promise.all(
      order.map((step) => (step === "open" ? geometry.open() : notice.resize(step))),
    );
    expect(size()).toEqual({ width: 1720, height: 1280 });
    await geometry.close();
    expect(size()).toEqual({ width: 1488, height: barHeight });
  });
});
