import { useEffect, useState } from "react";
import type { LofiPlaybackState } from "../player/lofi/lofiPlayback";
import { ListeningObserver } from "./listeningObserver";
import { ListeningRecorder } from "./listeningRecorder";
import { playtimeStore, type PlaytimeStore } from "./playtimeStore";

interface MixPlayback {
  readonly isPlaying: boolean;
  readonly activeSounds: readonly string[];
}

export interface ListeningRecorderHookOptions {
  store?: PlaytimeStore;
  now?: () => number;
  newId?: () => string;
}

/**
 * Keeps the playtime history of what the bar plays: every change of the lo-fi stream, the
 * mix or its selection goes to the observer, and a session still open as the page goes away
 * is closed there.
 */
export function useListeningRecorder(
  mix: MixPlayback,
  lofi: LofiPlaybackState | null,
  options: ListeningRecorderHookOptions = {},
): void {
  const [{ recorder, observer }] = useState(() => {
    const store = options.store ?? playtimeStore();
    const recorder = new ListeningRecorder({
      close: (session) =>
        session.endReason === "page_close"
          ? store.addSessionAtUnload(session)
          : store.addSession(session),
      now: options.now,
      newId: options.newId,
    });
    return { recorder, observer: new ListeningObserver(recorder) };
  });

  const lofiPlaying = lofi?.isPlaying ?? false;
  const lofiTitle = lofi?.currentTrack.title ?? "";
  const { isPlaying: mixPlaying, activeSounds: selection } = mix;
  useEffect(() => {
    observer.observe({ lofiPlaying, mixPlaying, selection, lofiTitle });
  }, [observer, lofiPlaying, mixPlaying, selection, lofiTitle]);

  useEffect(() => {
    const closeOnUnload = () => void recorder.closeSession("page_close");
    window.addEventListener("pagehide", closeOnUnload);
    return () => window.removeEventListener("pagehide", closeOnUnload);
  }, [recorder]);
}
