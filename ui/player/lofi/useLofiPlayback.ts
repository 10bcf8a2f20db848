import { useSyncExternalStore } from "react";
import type { LofiPlayback, LofiPlaybackState } from "./lofiPlayback";

const noSubscription = () => () => undefined;
const noState = () => null;

/** The lo-fi player's state, or null while the bar has no lo-fi player. */
export function useLofiPlayback(lofi: LofiPlayback | null): LofiPlaybackState | null {
  return useSyncExternalStore(lofi?.subscribe ?? noSubscription, lofi?.getState ?? noState);
}
