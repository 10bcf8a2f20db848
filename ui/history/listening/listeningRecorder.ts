import type {
  EndReason,
  ListeningEvent,
  ListeningMode,
  ListeningSession,
} from "./listeningSession";

interface OpenSession {
  readonly id: string;
  readonly startedAt: number;
  readonly audioMode: ListeningMode;
  readonly activeSounds: readonly string[];
  readonly lofiTrack?: string;
  events: ListeningEvent[];
  lastResumedAt: number;
  accumulatedSeconds: number;
  isPaused: boolean;
}

export interface ListeningRecorderOptions {
  /** Where a closed session goes. */
  close: (session: ListeningSession) => void;
  now?: () => number;
  newId?: () => string;
}

const wholeSecondsBetween = (from: number, to: number) =>
  Math.max(0, Math.floor((to - from) / 1000));

/** The one listening session that may be open, and what becomes of it when it closes. */
export class ListeningRecorder {
  private readonly close: (session: ListeningSession) => void;
  private readonly now: () => number;
  private readonly newId: () => string;
  private open: OpenSession | null = null;

  constructor(options: ListeningRecorderOptions) {
    this.close = options.close;
    this.now = options.now ?? Date.now;
    this.newId = options.newId ?? (() => crypto.randomUUID());
  }

  /** Closes the open session (as stopped) and opens a new one. */
  startSession(mode: ListeningMode, sounds: readonly string[], trackTitle?: string): void {
    // The new session starts the moment the old one ends.
    const now = this.now();
    this.closeAt("stop", now);
    this.open = {
      id: this.newId(),
      startedAt: now,
      audioMode: mode,
      activeSounds: [...sounds],
      ...(trackTitle !== undefined && { lofiTrack: trackTitle }),
      events: [{ type: "start", timestamp: now }],
      lastResumedAt: now,
      accumulatedSeconds: 0,
      isPaused: false,
    };
  }

  pauseSession(): void {
    const open = this.open;
    if (!open || open.isPaused) return;
    const now = this.now();
    open.accumulatedSeconds += wholeSecondsBetween(open.lastResumedAt, now);
    open.events.push({ type: "pause", timestamp: now });
    open.isPaused = true;
  }

  /** Closes the open session, if any, and hands it on; returns what was closed. */
  closeSession(reason: EndReason): ListeningSession | null {
    return this.closeAt(reason, this.now());
  }

  /** The open session as it would be kept if the page went away now; null when none is. */
  snapshot(): ListeningSession | null {
    return this.open && closedForm(this.open, "page_close", this.now());
  }

  private closeAt(reason: EndReason, now: number): ListeningSession | null {
    const open = this.open;
    if (!open) return null;
    this.open = null;
    const session = closedForm(open, reason, now);
    this.close(session);
    return session;
  }
}

/** What `open` becomes when it is closed at `now` for `reason`. */
function closedForm(open: OpenSession, reason: EndReason, now: number): ListeningSession {
  const running = open.isPaused ? 0 : wholeSecondsBetween(open.lastResumedAt, now);
  return {
    id: open.id,
    startedAt: open.startedAt,
    endedAt: now,
    durationSeconds: open.accumulatedSeconds + running,
    audioMode: open.audioMode,
    activeSounds: open.activeSounds,
    ...(open.lofiTrack !== undefined && { lofiTrack: open.lofiTrack }),
    events: [...open.events, { type: reason === "pause" ? "pause" : "stop", timestamp: now }],
    endReason: reason,
  };
}
