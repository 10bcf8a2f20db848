import { vi } from "vitest";
import type { TriggerSource } from "../player/engine/soundEngine";
import type { LofiPlayback, LofiPlaybackState } from "../player/lofi/lofiPlayback";

/** A lo-fi player whose request flips on togglePlayPause and that sounds whenever requested. */
export function fakeLofi(requested = false) {
  const listeners = new Set<() => void>();
  let state: LofiPlaybackState = {
    isPlaybackRequested: requested,
    isPlaying: requested,
    currentTrack: { id: "set-1", title: "Rainy Afternoon" },
    lastTriggerSource: "restore",
  };
  const togglePlayPause = vi.fn((source: TriggerSource = "ui") => {
    const on = !state.isPlaybackRequested;
    state = { ...state, isPlaybackRequested: on, isPlaying: on, lastTriggerSource: source };
    listeners.forEach((listener) => listener());
  });
  const lofi: LofiPlayback = {
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    getState: () => state,
    togglePlayPause,
  };
  return { lofi, togglePlayPause };
}
