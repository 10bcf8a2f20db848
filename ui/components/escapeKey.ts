import { useEffect, useRef } from "react";

// Escape while an input method composes (Korean, for one) belongs to the composition.
const isPlainEscape = (event: KeyboardEvent) =>
  event.key === "Escape" && !event.isComposing && !event.defaultPrevented;

/**
 * Escape dismisses something open inside a view (a list, a field being filled in) while
 * `open` holds. It is heard on the document, before the window hears it, and marks the key
 * handled, so that the view around it stays open.
 */
export function useDismissOnEscape(open: boolean, dismiss: () => void): void {
  const latest = useRef(dismiss);
  useEffect(() => {
    latest.current = dismiss;
  });
  useEffect(() => {
    if (!open) return;
    const onKeyDown = (event: KeyboardEvent) => {
      if (!isPlainEscape(event)) return;
      event.preventDefault();
      latest.current();
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, [open]);
}

/**
 * Escape closes the whole view, unless something inside it handled the key first (a list
 * that closed, a shortcut being recorded).
 */
export function useCloseOnEscape(close: () => void): void {
  const latest = useRef(close);
  useEffect(() => {
    latest.current = close;
  });
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!isPlainEscape(event)) return;
      event.preventDefault();
      latest.current();
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);
}
