import { useCallback, useEffect, useRef, useState } from "react";
import type { BarLayout } from "./windowGeometry";

export const FADE_OUT_MS = 100;
export const SETTLE_MS = 50;

export interface LayoutSwitch {
  readonly isCompact: boolean;
  /** A switch is under way: the bar is faded out and further requests are dropped. */
  readonly isResizing: boolean;
  readonly requestSwitch: () => void;
}

/**
 * Compact and expanded layouts. A switch fades the bar out, flips the layout, lets
 * `fitWindow` size the window for it (its failure is logged), and fades back in shortly after.
 */
export function useLayoutSwitch(fitWindow: (layout: BarLayout) => Promise<void>): LayoutSwitch {
  const [isCompact, setCompact] = useState(false);
  const [isResizing, setResizing] = useState(false);
  const compact = useRef(false);
  const busy = useRef(false);
  const mounted = useRef(true);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const pending = timers.current;
    mounted.current = true;
    return () => {
      mounted.current = false;
      pending.forEach(clearTimeout);
      pending.clear();
    };
  }, []);

  const later = useCallback((ms: number, run: () => void) => {
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      run();
    }, ms);
    timers.current.add(timer);
  }, []);

  const requestSwitch = useCallback(() => {
    if (busy.current) return;
    busy.current = true;
    setResizing(true);
    later(FADE_OUT_MS, () => {
      compact.current = !compact.current;
      setCompact(compact.current);
      void fitWindow(compact.current ? "compact" : "expanded")
        .catch((error: unknown) => console.error("Failed to resize/reposition window:", error))
        .then(() => {
          if (!mounted.current) return;
          later(SETTLE_MS, () => {
            busy.current = false;
            setResizing(false);
          });
        });
    });
  }, [fitWindow, later]);

  return { isCompact, isResizing, requestSwitch };
}
