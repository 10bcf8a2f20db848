import type { Monitor, ShellWindow } from "../../bridge";
import type { WindowSteps } from "./windowSteps";

export type BarLayout = "expanded" | "compact";

interface LogicalSize {
  readonly width: number;
  readonly height: number;
}

export const LAYOUT_WINDOW_SIZES: Readonly<Record<BarLayout, LogicalSize>> = {
  expanded: { width: 744, height: 100 },
  compact: { width: 500, height: 60 },
};

export const PREFERENCES_WINDOW_SIZE: LogicalSize = { width: 860, height: 640 };
const PREFERENCES_TOP_OFFSET = 50;

/** The extra height the window carries while the update notice shows above the bar. */
export const UPDATE_NOTICE_ALLOWANCE = 28;

export function layoutWindowSize(layout: BarLayout, updateNoticeShown: boolean): LogicalSize {
  const size = LAYOUT_WINDOW_SIZES[layout];
  return updateNoticeShown ? { ...size, height: size.height + UPDATE_NOTICE_ALLOWANCE } : size;
}

/** The physical x that centres a window `logicalWidth` points wide on `monitor`. */
export function centredX(monitor: Monitor, logicalWidth: number): number {
  return (
    monitor.position.x + Math.round((monitor.size.width - logicalWidth * monitor.scaleFactor) / 2)
  );
}

/** Gives the window the layout's size and centres it on its monitor at its current height. */
export async function fitWindowToLayout(window: ShellWindow, size: LogicalSize): Promise<void> {
  await window.setSize({ kind: "logical", ...size });
  const monitor = await window.currentMonitor();
  if (!monitor) return;
  const { y } = await window.outerPosition();
  await window.setPosition({ x: centredX(monitor, size.width), y });
}

/**
 * The window geometry of the Preferences view. Opening remembers where the window was and
 * enlarges it near the top of its monitor; closing puts it back exactly. The steps share the
 * window's queue, so a restore never overtakes the resize it undoes; a failing step is skipped.
 */
export class PreferencesGeometry {
  constructor(private readonly steps: WindowSteps) {}

  open(): Promise<void> {
    return this.steps.attempt(async (window) => {
      this.steps.held = {
        size: await window.outerSize(),
        position: await window.outerPosition(),
      };
      await window.setSize({ kind: "logical", ...PREFERENCES_WINDOW_SIZE });
      const monitor = await window.currentMonitor();
      if (!monitor) return;
      await window.setPosition({
        x: centredX(monitor, PREFERENCES_WINDOW_SIZE.width),
        y: monitor.position.y + Math.round(PREFERENCES_TOP_OFFSET * monitor.scaleFactor),
      });
    });
  }

  close(): Promise<void> {
    return this.steps.attempt(async (window) => {
      const held = this.steps.held;
      this.steps.held = null;
      if (!held) return;
      await window.setSize({ kind: "physical", ...held.size });
      await window.setPosition(held.position);
    });
  }
}
