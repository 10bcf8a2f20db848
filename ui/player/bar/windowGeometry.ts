import type { Monitor, PhysicalPosition, PhysicalSize, ShellWindow } from "../../bridge";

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
 * enlarges it near the top of its monitor; closing puts it back exactly. The steps form one
 * queue, so a restore never overtakes the resize it undoes; a failing step is skipped.
 */
export class PreferencesGeometry {
  private queue: Promise<void> = Promise.resolve();
  private saved: { size: PhysicalSize; position: PhysicalPosition } | null = null;

  constructor(private readonly window: () => Promise<ShellWindow>) {}

  open(): Promise<void> {
    return this.enqueue(async (window) => {
      this.saved = { size: await window.outerSize(), position: await window.outerPosition() };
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
    return this.enqueue(async (window) => {
      const saved = this.saved;
      this.saved = null;
      if (!saved) return;
      await window.setSize({ kind: "physical", ...saved.size });
      await window.setPosition(saved.position);
    });
  }

  private enqueue(step: (window: ShellWindow) => Promise<void>): Promise<void> {
    this.queue = this.queue.then(() => this.window().then(step)).catch(() => undefined);
    return this.queue;
  }
}
