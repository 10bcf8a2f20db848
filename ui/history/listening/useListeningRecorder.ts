import { useEffect, useState } from "react";
import type { LofiPlaybackState } from "../../player";
import { ListeningObserver } from "./listeningObserver";
import { ListeningRecorder } from "./listeningRecorder";
import { listeningSessionStore, type ListeningSessionStore } from "./listeningSessionStore";

interface MixPlayback {
  readonly isPlaying: boolean;
  readonly activeSounds: readonly string[];
}

export interface ListeningRecorderHookOptions {
  store?: ListeningSessionStore;
  now?: () => number;
  newId?: () => string;
}

// How often the open session's copy in local storage is renewed: what a page that ends without
// an unload (the app quit or killed) loses at most.
export const OPEN_SESSION_RENEWAL_MS = 10_000;

/**
 * Keeps the listening sessions of what the bar plays: every change of the lo-fi stream, the
 * mix or its selection goes to the observer, a session still open as the page goes away is
 * closed there, and while one is open a copy of it is kept for a page that ends unannounced.
 */
export function useListeningRecorder(
  mix: MixPlayback,
  lofi: LofiPlaybackState | null,
  options: ListeningRecorderHookOptions = {},
): void {
  const [{ store, recorder, observer, keepOpen }] = useState(() => {
    const store = options.store ?? listeningSessionStore();
    const recorder = new ListeningRecorder({
      close: (session) =>
        session.endReason === "page_close"
          ? store.addSessionAtUnload(session)
          : store.addSession(session),
      now: options.now,
      newId: options.newId,
    });
    const keepOpen = () => store.keepOpenSession(recorder.snapshot());
    return { store, recorder, observer: new ListeningObserver(recorder), keepOpen };
  });

  const lofiPlaying = lofi?.isPlaying ?? false;
  const lofiTitle = lofi?.currentTrack.title ?? "";
  const { isPlaying: mixPlaying, activeSounds: selection } = mix;
  useEffect(() => {
    observer.observe({ lofiPlaying, mixPlaying, selection, lofiTitle });
    keepOpen();
  }, [observer, keepOpen, lofiPlaying, mixPlaying, selection, lofiTitle]);

  // Only a session that is being heard grows; a paused one's copy was written as it paused.
  // A silent app is thus not woken every few seconds to write the same copy again. (This runs
  // after the effect above, so the recorder already knows of the change.)
  useEffect(() => {
    if (!(lofiPlaying || mixPlaying) || recorder.snapshot() === null) return;
    const renewal = setInterval(keepOpen, OPEN_SESSION_RENEWAL_MS);
    return () => clearInterval(renewal);
  }, [recorder, keepOpen, lofiPlaying, mixPlaying, selection, lofiTitle]);

  useEffect(() => {
    // The copy becomes the closed session: should its filing not outlive the page either,
    // the next start still finds it whole.
    const closeOnUnload = () => {
      const closed = recorder.closeSession("page_close");
      if (closed) store.keepOpenSession(closed);
    };
    window.addEventListener("pagehide", closeOnUnload);
    return () => window.removeEventListener("pagehide", closeOnUnload);
  }, [store, recorder]);
}
