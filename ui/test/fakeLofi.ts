import { vi } from "vitest";
import type { TriggerSource } from "../player/engine/soundEngine";
import type { LofiPlayback, LofiPlaybackState, LofiTrack } from "../player/lofi/lofiPlayback";

const SETS: readonly LofiTrack[] = [
  { id: "set-1", title: "Rainy Afternoon", artist: "Test", sources: ["https://lofi.test/1.mp3"] },
  { id: "set-2", title: "Night Drive", artist: "Test", sources: ["https://lofi.test/2.mp3"] },
];

/**
 * A lo-fi player whose request flips on togglePlayPause and that sounds whenever requested
 * at a volume above 0. `set` changes its state directly, as the media element would.
 */
export function fakeLofi(requested = false) {
  const listeners = new Set<() => void>();
  let setIndex = 0;
  let state: LofiPlaybackState = {
    isPlaybackRequested: requested,
    isPlaying: requested,
    currentTrack: SETS[0]!,
    currentSourceIndex: 0,
    totalSources: 1,
    volume: 0.5,
    lastTriggerSource: "restore",
  };
  const set = (change: Partial<LofiPlaybackState>) => {
    state = { ...state, ...change };
    listeners.forEach((listener) => listener());
  };
  const request = (on: boolean, source: TriggerSource) =>
    set({ isPlaybackRequested: on, isPlaying: on && state.volume > 0, lastTriggerSource: source });
  const turnSet = (step: number, source: TriggerSource) => {
    setIndex = (setIndex + step + SETS.length) % SETS.length;
    set({ currentTrack: SETS[setIndex]!, currentSourceIndex: 0 });
    request(true, source);
  };
  const togglePlayPause = vi.fn((source: TriggerSource = "ui") =>
    request(!state.isPlaybackRequested, source),
  );
  const lofi: LofiPlayback = {
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    getState: () => state,
    togglePlayPause,
    nextSet: vi.fn((source: TriggerSource = "ui") => turnSet(1, source)),
    prevSet: vi.fn((source: TriggerSource = "ui") => turnSet(-1, source)),
    nextSource: vi.fn((source: TriggerSource = "ui") => request(true, source)),
    prevSource: vi.fn((source: TriggerSource = "ui") => request(true, source)),
    setVolume: vi.fn((volume: number) =>
      set({ volume, isPlaying: state.isPlaybackRequested && volume > 0 }),
    ),
    setMasterVolume: vi.fn(),
    setFadeGain: vi.fn(),
  };
  return { lofi, togglePlayPause, set };
}
