import type { ShellWindow } from "../../bridge";
import { UPDATE_NOTICE_ALLOWANCE } from "../bar/windowGeometry";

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
 * Grows and shrinks the window from its current size, keeping the width. The steps run one
 * after another, so a shrink always reads the size its grow has set; a failing step is skipped.
 */
export class NoticeWindowResizer {
  private queue: Promise<void> = Promise.resolve();

  constructor(private readonly window: () => Promise<NoticeWindow>) {}

  resize(change: NoticeResize): Promise<void> {
    this.queue = this.queue
      .then(async () => {
        const window = await this.window();
        const inner = await window.innerSize();
        const scale = await window.scaleFactor();
        await window.setSize({
          kind: "logical",
          width: inner.width / scale,
          height: noticeWindowHeight(inner.height / scale, change),
        });
      })
      .catch(() => undefined);
    return this.queue;
  }
}
