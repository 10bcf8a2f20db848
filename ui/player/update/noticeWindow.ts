import type { ShellWindow } from "../../bridge";
import { UPDATE_NOTICE_ALLOWANCE } from "../bar/windowGeometry";
import type { WindowSteps } from "../bar/windowSteps";

/** The lowest the window gets when the notice gives its room back. */
export const MIN_WINDOW_HEIGHT = 100;

export type NoticeResize = "grow" | "shrink";

export type NoticeWindow = Pick<ShellWindow, "innerSize" | "scaleFactor" | "setSize">;

/** The window's logical height after the notice takes or gives back its room. */
export function noticeWindowHeight(logicalHeight: number, change: NoticeResize): number {
  return change === "grow"
    ? logicalHeight + UPDATE_NOTICE_ALLOWANCE
    : Math.max(MIN_WINDOW_HEIGHT, logicalHeight - UPDATE_NOTICE_ALLOWANCE);
}

/**
 * Grows and shrinks the window from its current size, keeping the width. The steps share the
 * window's queue, so a shrink always reads the size its grow has set; a failing step is
 * skipped. While the Preferences view holds the window, the size it goes back to changes
 * instead, so the bar returns with the notice's room as it then is. `applied` is called
 * within the step, when the change is made or has failed: steps queued after it (a layout
 * switch) then see the room as it is.
 */
export class NoticeWindowResizer {
  constructor(private readonly steps: WindowSteps<NoticeWindow>) {}

  resize(change: NoticeResize, applied: () => void = () => undefined): Promise<void> {
    let told = false;
    const tell = () => {
      if (told) return;
      told = true;
      applied();
    };
    return this.steps
      .attempt(async (window) => {
        try {
          await this.apply(window, change);
        } finally {
          tell();
        }
      })
      .then(tell);
  }

  private async apply(window: NoticeWindow, change: NoticeResize): Promise<void> {
    const scale = await window.scaleFactor();
    const held = this.steps.held;
    if (held) {
      const height = noticeWindowHeight(held.size.height / scale, change);
      held.size = { ...held.size, height: Math.round(height * scale) };
      return;
    }
    const inner = await window.innerSize();
    await window.setSize({
      kind: "logical",
      width: inner.width / scale,
      height: noticeWindowHeight(inner.height / scale, change),
    });
  }
}
