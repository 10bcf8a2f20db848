import { useEffect, type DependencyList } from "react";
import { listen } from "./core";
import type { EventHandler, Unlisten } from "./shell";

export type EventSubscription = readonly [event: string, handler: EventHandler<never>];

function release(unlisten: Unlisten): void {
  try {
    unlisten().catch(() => undefined);
  } catch {
    // Already gone on the shell's side.
  }
}

/**
 * Subscribes to shell events for as long as the calling component lives, renewing the
 * subscriptions whenever a dependency changes. Subscriptions are made one after another;
 * one that completes after the component has gone is released at once and ends the set-up.
 * `onSubscribed` runs each time the whole set is in place.
 */
export function useShellEvents(
  subscriptions: readonly EventSubscription[],
  deps: DependencyList,
  onSubscribed?: () => void,
) {
  useEffect(() => {
    let active = true;
    const unlisteners: Unlisten[] = [];

    void (async () => {
      try {
        for (const [event, handler] of subscriptions) {
          const unlisten = await listen(event, handler as EventHandler);
          if (!active) {
            release(unlisten);
            return;
          }
          unlisteners.push(unlisten);
        }
        onSubscribed?.();
      } catch {
        // Outside the shell, or the shell refused: the handlers already subscribed stay.
      }
    })();

    return () => {
      active = false;
      unlisteners.forEach(release);
    };
    // The caller's dependency list decides when the subscriptions are renewed.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);
}
