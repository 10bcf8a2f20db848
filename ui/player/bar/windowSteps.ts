import {
  getCurrentWindow,
  type PhysicalPosition,
  type PhysicalSize,
  type ShellWindow,
} from "../../bridge";

export interface SavedGeometry {
  size: PhysicalSize;
  position: PhysicalPosition;
}

/**
 * Runs the geometry changes of one window one after another, so that no change reads a size
 * another one is about to replace. Each step's own failure reaches its caller; the steps after
 * it still run. While the Preferences view holds the window at its own size, `held` is where
 * the window goes back to, and changes to the bar's height are made there instead.
 */
export class WindowSteps<W = ShellWindow> {
  held: SavedGeometry | null = null;
  private queue: Promise<unknown> = Promise.resolve();

  constructor(private readonly window: () => Promise<W>) {}

  run(step: (window: W) => Promise<void>): Promise<void> {
    const done = this.queue.then(() => this.window().then(step));
    this.queue = done.catch(() => undefined);
    return done;
  }

  /** Like `run`, for a change that is skipped when it fails: its caller never sees an error. */
  attempt(step: (window: W) => Promise<void>): Promise<void> {
    return this.run(step).catch(() => undefined);
  }
}

/** The main window's steps, shared by every part of the bar that resizes it. */
export const mainWindowSteps = new WindowSteps(getCurrentWindow);
