import type { MouseEvent } from "react";
import { getCurrentWindow, IN_SHELL } from "../bridge";

const INTERACTIVE = "button, input, select, textarea, a, [role='slider']";

/** Lets a press on a window's own background move the frameless window; controls never drag. */
export function startWindowDrag(event: MouseEvent): void {
  if (event.button !== 0 || !IN_SHELL) return;
  if (event.target instanceof Element && event.target.closest(INTERACTIVE)) return;
  void getCurrentWindow()
    .then((window) => window.startDragging())
    .catch(() => undefined);
}
