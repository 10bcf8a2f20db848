import type { ShellWindow } from "../../bridge";
import type { WindowSteps } from "./windowSteps";

export type MenuRoomWindow = Pick<ShellWindow, "innerSize" | "scaleFactor" | "setSize">;

interface Grown {
  /** The physical width the window had; another width means another layout took over. */
  width: number;
  /** Logical heights before and added. */
  before: number;
  extra: number;
}

/**
 * Makes the window taller while a menu hangs below the bar and gives the room back after.
 * A window that another layout resized meanwhile keeps its new size. The window may report
 * its new height a little late, so giving back never goes below the height it had. The steps
 * share the window's queue; a failing step is skipped.
 */
export class MenuRoom {
  private grown: Grown | null = null;

  constructor(private readonly steps: WindowSteps<MenuRoomWindow>) {}

  /** Makes the window `extra` logical points taller; nothing for no extra room. */
  grow(extra: number): Promise<void> {
    return this.steps.attempt(async (window) => {
      if (this.grown || extra <= 0) return;
      const inner = await window.innerSize();
      const scale = await window.scaleFactor();
      const before = inner.height / scale;
      await window.setSize({ kind: "logical", width: inner.width / scale, height: before + extra });
      this.grown = { width: inner.width, before, extra };
    });
  }

  shrink(): Promise<void> {
    return this.steps.attempt(async (window) => {
      const grown = this.grown;
      this.grown = null;
      if (!grown) return;
      const inner = await window.innerSize();
      if (inner.width !== grown.width) return;
      const scale = await window.scaleFactor();
      const height = Math.max(grown.before, inner.height / scale - grown.extra);
      await window.setSize({ kind: "logical", width: inner.width / scale, height });
    });
  }
}
