import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import type { AudioMode, AudioModeState } from "../audioMode";
import type { SoundEngineState } from "../engine/soundEngine";
import type { LofiPlaybackState } from "../lofi/lofiPlayback";
import { PlaybackTracker, type PlaybackSnapshot } from "./playbackTracker";

export const HEARTBEAT_MS = 60_000;

export interface PlayerStates {
  /** Null while the bar has no lo-fi player: then lo-fi is silent. */
  readonly lofi: LofiPlaybackState | null;
  readonly mix: SoundEngineState;
  readonly audioMode: AudioModeState;
}

export interface PlaybackTrackerInputs {
  readonly lofi: LofiPlaybackState | null;
  readonly mix: SoundEngineState;
  readonly audioMode: Pick<AudioMode, "subscribe" | "getState">;
}

export function playbackSnapshot({ lofi, mix, audioMode }: PlayerStates): PlaybackSnapshot {
  const lofiPlaying = lofi?.isPlaying ?? false;
  return {
    isPlaying: lofiPlaying || mix.isPlaying,
    audioMode: lofiPlaying ? "lofi" : "ambient",
    selectedMode: audioMode.mode === "lofi" ? "lofi" : "ambient",
    activeSoundIds: mix.activeSounds,
    lofiTrackId: lofi?.currentTrack.id ?? null,
    triggerSource: lofiPlaying ? lofi?.lastTriggerSource : mix.lastTriggerSource,
    selectionTriggerSource: audioMode.lastTriggerSource,
    ambientTriggerSource: mix.lastTriggerSource,
  };
}

/**
 * Feeds the player's state to a playback tracker for the life of the calling component:
 * every change, a heartbeat every minute while it plays, a close when the page is hidden or unloaded and
 * the latest state again when it is shown once more.
 */
export function usePlaybackTracker(
  inputs: PlaybackTrackerInputs,
  makeTracker: () => PlaybackTracker = () => new PlaybackTracker(),
): PlaybackTracker {
  const [tracker] = useState(makeTracker);
  const audioMode = useSyncExternalStore(inputs.audioMode.subscribe, inputs.audioMode.getState);
  const { lofi, mix } = inputs;
  // Only a change of a snapshot field is a change for the tracker: a volume is not, and after
  // a close an unrelated change must not open a session.
  const fields = JSON.stringify(playbackSnapshot({ lofi, mix, audioMode }));
  const snapshot = useMemo(() => JSON.parse(fields) as PlaybackSnapshot, [fields]);
  const latest = useRef(snapshot);
  useEffect(() => {
    latest.current = snapshot;
    tracker.update(snapshot);
  }, [tracker, snapshot]);

  // The beat keeps the minutes counted from mount, but runs only while something plays: a
  // heartbeat of a silent player flushes nothing, and the timer would still wake the page.
  const [mountedAt] = useState(() => Date.now());
  const playing = snapshot.isPlaying;
  useEffect(() => {
    if (!playing) return;
    let beat: number | undefined;
    const untilNext = HEARTBEAT_MS - ((Date.now() - mountedAt) % HEARTBEAT_MS);
    const first = window.setTimeout(() => {
      tracker.heartbeat();
      beat = window.setInterval(() => tracker.heartbeat(), HEARTBEAT_MS);
    }, untilNext);
    return () => {
      window.clearTimeout(first);
      window.clearInterval(beat);
    };
  }, [tracker, playing, mountedAt]);

  useEffect(() => {
    const close = () => tracker.close();
    const reopen = () => tracker.update(latest.current);
    window.addEventListener("pagehide", close);
    window.addEventListener("beforeunload", close);
    window.addEventListener("pageshow", reopen);
    return () => {
      window.removeEventListener("pagehide", close);
      window.removeEventListener("beforeunload", close);
      window.removeEventListener("pageshow", reopen);
    };
  }, [tracker]);

  return tracker;
}
