import { describe, expect, it, vi } from "vitest";
import type { PhysicalSize, WindowSize } from "../../bridge";
import { WindowSteps } from "../bar/windowSteps";
import { NoticeWindowResizer, noticeWindowHeight, type NoticeWindow } from "./noticeWindow";

describe("noticeWindowHeight", () => {
  it.each([
    [100, "grow", 128],
    [60, "grow", 88],
    [128, "shrink", 100],
    [668, "shrink", 640],
    // A layout switch while the notice showed: the floor keeps the window 100 high.
    [88, "shrink", 100],
    [60, "shrink", 100],
    [120.5, "shrink", 100],
  ] as const)("%d %s gives %d", (height, change, expected) => {
    expect(noticeWindowHeight(height, change)).toBe(expected);
  });
});

/** A window whose size follows set_size, with a scale factor. */
function fakeWindow(physical: PhysicalSize, scale: number) {
  const sizes: WindowSize[] = [];
  const window = {
    innerSize: vi.fn(async () => ({ ...physical })),
    scaleFactor: vi.fn(async () => scale),
    setSize: vi.fn(async (size: WindowSize) => {
      sizes.push(size);
      if (size.kind === "logical") {
        physical = { width: size.width * scale, height: size.height * scale };
      }
      return null;
    }),
  };
  return { window, sizes };
}

describe("NoticeWindowResizer", () => {
  it("works in logical points from the physical inner size and keeps the width", async () => {
    const { window, sizes } = fakeWindow({ width: 1488, height: 200 }, 2);
    const resizer = new NoticeWindowResizer(
      new WindowSteps(async () => window as unknown as NoticeWindow),
    );
    void resizer.resize("grow");
    await resizer.resize("shrink");
    expect(sizes).toEqual([
      { kind: "logical", width: 744, height: 128 },
      { kind: "logical", width: 744, height: 100 },
    ]);
  });

  it("skips a step that fails and still runs the next one", async () => {
    const { window, sizes } = fakeWindow({ width: 744, height: 100 }, 1);
    window.innerSize.mockRejectedValueOnce(new Error("Permission denied"));
    const resizer = new NoticeWindowResizer(
      new WindowSteps(async () => window as unknown as NoticeWindow),
    );
    await expect(resizer.resize("grow")).resolves.toBeUndefined();
    await resizer.resize("grow");
    expect(sizes).toEqual([{ kind: "logical", width: 744, height: 128 }]);
  });

  // A layout switch queued behind the change reads whether the room is in the window, so it
  // must learn of the change before it runs, whether the change worked or not.
  it.each([
    ["made", false],
    ["failed", true],
  ])("tells that the change is %s before the next step runs", async (_, fails) => {
    const { window } = fakeWindow({ width: 744, height: 100 }, 1);
    if (fails) window.setSize.mockRejectedValueOnce(new Error("gone"));
    const steps = new WindowSteps(async () => window as unknown as NoticeWindow);
    const order: string[] = [];
    void new NoticeWindowResizer(steps).resize("grow", () => order.push("applied"));
    await steps.run(async () => void order.push("next step"));
    expect(order).toEqual(["applied", "next step"]);
  });
});
