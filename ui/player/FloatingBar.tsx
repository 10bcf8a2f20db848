import type { MouseEvent } from "react";
import { getCurrentWindow, IN_SHELL } from "../bridge";

function startWindowDrag(event: MouseEvent) {
  if (event.button !== 0 || !IN_SHELL) return;
  void getCurrentWindow()
    .then((window) => window.startDragging())
    .catch(() => undefined);
}

export default function FloatingBar() {
  return (
    <div
      data-testid="floating-bar"
      onMouseDown={startWindowDrag}
      className="h-[84px] w-[calc(100%-16px)] max-w-[728px] cursor-default select-none rounded-full border border-white/10 bg-[#1A1A1A]/95"
    />
  );
}
