import type { DeliveryOptions } from "../../analytics";
// The structured events straight from their catalogue: a test of the bar that stubs the
// module's plain events still gets a tracker that can send.
import { analytics } from "../../analytics";
import { findSound } from "../ownSounds/soundList";

/** What sounds (`audioMode`) or what the user chose (`selectedMode`). */
export type PlaybackMode = "ambient" | "lofi";

/** The player's play state as the floating bar hands it over after every change. */
export interface PlaybackSnapshot {
  readonly isPlaying: boolean;
  readonly audioMode: PlaybackMode;
  readonly selectedMode: PlaybackMode;
  readonly activeSoundIds: readonly string[];
  readonly lofiTrackId?: string | null;
  readonly triggerSource?: string | null;
  readonly selectionTriggerSource?: string | null;
  readonly ambientTriggerSource?: string | null;
}

/** The analytics operations the tracker sends through. */
export type PlaybackSink = Pick<
  typeof analytics,
  | "playbackStarted"
  | "playbackProgressed"
  | "playbackSegmentEnded"
  | "playbackEnded"
  | "playbackMilestoneReached"
  | "audioModeSelected"
  | "soundSelectionChanged"
>;

export interface PlaybackTrackerOptions {
  /** Milliseconds; only differences between readings count. */
  readonly clock?: () => number;
  readonly newId?: () => string;
  readonly sink?: PlaybackSink;
}

export type EndReason =
  | "stopped"
  | "paused"
  | "mode_changed"
  | "track_changed"
  | "sound_selection_changed"
  | "page_close";

type ProgressReason = "heartbeat" | "segment_end" | "page_close";

/** Longer steps than this (the machine slept, the page was frozen) are not counted as heard. */
const QUALIFICATION_LIMIT_SECONDS = 90;
const MILESTONE_SECONDS: readonly number[] = [600, 1800, 3600];

// Sent while the page goes away: the beacon outlives the page, and nothing waits in a batch.
const CLOSING_DELIVERY: DeliveryOptions = { transport: "sendBeacon", sendInstantly: true };

interface Normalised {
  readonly isPlaying: boolean;
  readonly audioMode: PlaybackMode;
  readonly selectedMode: PlaybackMode;
  readonly activeSoundIds: readonly string[];
  readonly lofiTrackId: string | undefined;
  readonly triggerSource: string;
  readonly selectionTriggerSource: string;
  readonly ambientTriggerSource: string;
}

interface Session {
  readonly id: string;
  qualifiedSeconds: number;
  segmentCount: number;
  readonly milestones: Set<number>;
}

interface Segment {
  readonly id: string;
  readonly mode: PlaybackMode;
  readonly activeSoundIds: readonly string[];
  readonly lofiTrackId: string | undefined;
  readonly index: number;
  heartbeatSequence: number;
  qualifiedSeconds: number;
  lastProgressAt: number;
}

interface Listening {
  readonly session: Session;
  readonly segment: Segment;
}

const roundSeconds = (seconds: number) => Math.round(seconds * 1000) / 1000;

function monotonicClock(): () => number {
  if (typeof performance !== "undefined" && typeof performance.now === "function") {
    return () => performance.now();
  }
  return () => Date.now();
}

function newPlaybackId(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") {
    return crypto.randomUUID();
  }
  return `${Date.now()}-${Math.random().toString(36).slice(2)}`;
}

function normalise(snapshot: PlaybackSnapshot): Normalised {
  // The default sort compares UTF-16 code units, independent of any locale.
  const ids = [...new Set(snapshot.activeSoundIds)].sort();
  return {
    isPlaying: snapshot.isPlaying,
    audioMode: snapshot.audioMode,
    selectedMode: snapshot.selectedMode,
    activeSoundIds: ids,
    lofiTrackId: snapshot.audioMode === "lofi" ? (snapshot.lofiTrackId ?? undefined) : undefined,
    triggerSource: snapshot.triggerSource ?? "unknown",
    selectionTriggerSource: snapshot.selectionTriggerSource ?? "unknown",
    ambientTriggerSource: snapshot.ambientTriggerSource ?? "unknown",
  };
}

const ambientIds = (snapshot: Normalised): readonly string[] =>
  snapshot.audioMode === "ambient" ? snapshot.activeSoundIds : [];

const sameIds = (a: readonly string[], b: readonly string[]) =>
  a.length === b.length && a.every((id, i) => id === b[i]);

// Checked in this order: what sounds, then which lo-fi set, then which ambient sounds.
function segmentChange(segment: Segment, next: Normalised): EndReason | null {
  if (segment.mode !== next.audioMode) return "mode_changed";
  if (segment.lofiTrackId !== next.lofiTrackId) return "track_changed";
  if (!sameIds(segment.activeSoundIds, ambientIds(next))) return "sound_selection_changed";
  return null;
}

// A segment's mode, sounds and lo-fi set are its own, fixed when it started.
function segmentValues(session: Session, segment: Segment) {
  return {
    playbackSessionId: session.id,
    playbackSegmentId: segment.id,
    audioMode: segment.mode,
    activeSoundIds: segment.activeSoundIds,
    lofiTrackId: segment.lofiTrackId,
  };
}

/**
 * Turns the player's play state into listening sessions and segments and reports them.
 * It only computes and hands events to the sink; it never throws into the player.
 */
export class PlaybackTracker {
  private readonly clock: () => number;
  private readonly newId: () => string;
  private readonly sink: PlaybackSink;
  private listening: Listening | null = null;
  private last: Normalised | null = null;

  constructor({ clock, newId, sink }: PlaybackTrackerOptions = {}) {
    this.clock = clock ?? monotonicClock();
    this.newId = newId ?? newPlaybackId;
    this.sink = sink ?? analytics;
  }

  update(snapshot: PlaybackSnapshot): void {
    const next = normalise(snapshot);
    const previous = this.last;
    this.last = next;
    if (previous) this.reportSelectionChanges(previous, next);

    const listening = this.listening;
    if (!listening) {
      if (next.isPlaying) this.startSession(next);
      return;
    }
    if (!next.isPlaying) {
      const allOff = listening.segment.mode === "ambient" && next.activeSoundIds.length === 0;
      this.endSession(listening, allOff ? "stopped" : "paused");
      return;
    }
    const reason = segmentChange(listening.segment, next);
    if (reason) {
      this.endSegment(listening, reason);
      this.startSegment(listening.session, next, false);
    }
  }

  heartbeat(): void {
    if (this.listening) this.flushProgress(this.listening, "heartbeat");
  }

  close(reason: EndReason = "page_close"): void {
    if (this.listening) this.endSession(this.listening, reason, CLOSING_DELIVERY);
  }

  private reportSelectionChanges(previous: Normalised, next: Normalised): void {
    const playbackSessionId = this.listening?.session.id;
    if (previous.selectedMode !== next.selectedMode) {
      this.send(() =>
        this.sink.audioModeSelected({
          insertId: `${this.newId()}:mode-selected`,
          previousMode: previous.selectedMode,
          selectedMode: next.selectedMode,
          triggerSource: next.selectionTriggerSource,
          playbackSessionId,
        }),
      );
    }
    const soundChanged = (soundId: string, action: "on" | "off") =>
      this.send(() =>
        this.sink.soundSelectionChanged({
          insertId: `${this.newId()}:sound:${action}`,
          soundId,
          soundCategory: findSound(soundId)?.category ?? "unknown",
          action,
          selectedMode: next.selectedMode,
          activeSoundIds: next.activeSoundIds,
          triggerSource: next.ambientTriggerSource,
          playbackSessionId,
        }),
      );
    for (const id of next.activeSoundIds) {
      if (!previous.activeSoundIds.includes(id)) soundChanged(id, "on");
    }
    for (const id of previous.activeSoundIds) {
      if (!next.activeSoundIds.includes(id)) soundChanged(id, "off");
    }
  }

  private startSession(snapshot: Normalised): void {
    const session: Session = {
      id: this.newId(),
      qualifiedSeconds: 0,
      segmentCount: 0,
      milestones: new Set(),
    };
    this.startSegment(session, snapshot, true);
  }

  private startSegment(session: Session, snapshot: Normalised, isNewSession: boolean): void {
    session.segmentCount += 1;
    const segment: Segment = {
      id: this.newId(),
      mode: snapshot.audioMode,
      activeSoundIds: ambientIds(snapshot),
      lofiTrackId: snapshot.lofiTrackId,
      index: session.segmentCount,
      heartbeatSequence: 0,
      qualifiedSeconds: 0,
      lastProgressAt: this.clock(),
    };
    this.listening = { session, segment };
    this.send(() =>
      this.sink.playbackStarted({
        insertId: `${segment.id}:started`,
        ...segmentValues(session, segment),
        segmentIndex: segment.index,
        isNewSession,
        triggerSource: snapshot.triggerSource,
      }),
    );
  }

  private endSegment(listening: Listening, reason: EndReason, delivery?: DeliveryOptions): void {
    this.flushProgress(listening, reason === "page_close" ? "page_close" : "segment_end", delivery);
    const { session, segment } = listening;
    this.send(() =>
      this.sink.playbackSegmentEnded(
        {
          insertId: `${segment.id}:ended`,
          ...segmentValues(session, segment),
          segmentIndex: segment.index,
          segmentQualifiedSeconds: segment.qualifiedSeconds,
          endReason: reason,
        },
        delivery,
      ),
    );
  }

  private endSession(listening: Listening, reason: EndReason, delivery?: DeliveryOptions): void {
    this.endSegment(listening, reason, delivery);
    const { session, segment } = listening;
    this.listening = null;
    this.send(() =>
      this.sink.playbackEnded(
        {
          insertId: `${session.id}:ended`,
          playbackSessionId: session.id,
          lastPlaybackSegmentId: segment.id,
          finalAudioMode: segment.mode,
          qualifiedSessionSeconds: session.qualifiedSeconds,
          segmentCount: session.segmentCount,
          endReason: reason,
        },
        delivery,
      ),
    );
  }

  private flushProgress(
    { session, segment }: Listening,
    reason: ProgressReason,
    delivery?: DeliveryOptions,
  ): void {
    const now = this.clock();
    const delta = Math.max(0, (now - segment.lastProgressAt) / 1000);
    segment.lastProgressAt = now;
    if (delta === 0) return;

    const verified = delta <= QUALIFICATION_LIMIT_SECONDS;
    const qualified = verified ? roundSeconds(delta) : 0;
    segment.qualifiedSeconds = roundSeconds(segment.qualifiedSeconds + qualified);
    session.qualifiedSeconds = roundSeconds(session.qualifiedSeconds + qualified);
    segment.heartbeatSequence += 1;
    const sequence = segment.heartbeatSequence;
    this.send(() =>
      this.sink.playbackProgressed(
        {
          insertId: `${segment.id}:progress:${sequence}`,
          ...segmentValues(session, segment),
          heartbeatSequence: sequence,
          qualifiedDeltaSeconds: qualified,
          unverifiedGapSeconds: verified ? 0 : roundSeconds(delta),
          segmentQualifiedSeconds: segment.qualifiedSeconds,
          sessionQualifiedSeconds: session.qualifiedSeconds,
          progressReason: reason,
        },
        delivery,
      ),
    );

    for (const milestone of MILESTONE_SECONDS) {
      if (session.qualifiedSeconds < milestone || session.milestones.has(milestone)) continue;
      session.milestones.add(milestone);
      const reached = session.qualifiedSeconds;
      this.send(() =>
        this.sink.playbackMilestoneReached(
          {
            insertId: `${session.id}:milestone:${milestone}`,
            playbackSessionId: session.id,
            playbackSegmentId: segment.id,
            audioMode: segment.mode,
            milestoneSeconds: milestone,
            qualifiedSessionSeconds: reached,
          },
          delivery,
        ),
      );
    }
  }

  // A failing sink must not leave the tracker half way through a change, nor reach the player.
  private send(event: () => void): void {
    try {
      event();
    } catch (error) {
      console.error("[PlaybackTracker] Failed to send an event:", error);
    }
  }
}
