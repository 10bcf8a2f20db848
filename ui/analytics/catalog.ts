import {
  trackEvent,
  trackStructured,
  registerUserProperties,
  type DeliveryOptions,
} from "./events";

interface SegmentValues {
  insertId: string;
  playbackSessionId: string;
  playbackSegmentId: string;
  audioMode: string;
  activeSoundIds: readonly string[];
  /** Left out of the event outside lo-fi mode. */
  lofiTrackId?: string;
}

export interface PlaybackStartedValues extends SegmentValues {
  segmentIndex: number;
  isNewSession: boolean;
  triggerSource: string;
}

export interface PlaybackProgressedValues extends SegmentValues {
  heartbeatSequence: number;
  qualifiedDeltaSeconds: number;
  unverifiedGapSeconds: number;
  segmentQualifiedSeconds: number;
  sessionQualifiedSeconds: number;
  progressReason: string;
}

export interface PlaybackSegmentEndedValues extends SegmentValues {
  segmentIndex: number;
  segmentQualifiedSeconds: number;
  endReason: string;
}

export interface PlaybackEndedValues {
  insertId: string;
  playbackSessionId: string;
  lastPlaybackSegmentId: string;
  finalAudioMode: string;
  qualifiedSessionSeconds: number;
  segmentCount: number;
  endReason: string;
}

export interface PlaybackMilestoneReachedValues {
  insertId: string;
  playbackSessionId: string;
  playbackSegmentId: string;
  audioMode: string;
  milestoneSeconds: number;
  qualifiedSessionSeconds: number;
}

export interface AudioModeSelectedValues {
  insertId: string;
  previousMode: string | null;
  selectedMode: string;
  triggerSource: string;
  playbackSessionId?: string | null;
}

export interface SoundSelectionChangedValues {
  insertId: string;
  soundId: string;
  soundCategory: string;
  action: string;
  selectedMode: string;
  activeSoundIds: readonly string[];
  triggerSource: string;
  playbackSessionId?: string | null;
}

// The sent name of a value: insertId is the client's deduplication key, the rest snake case.
function propertyName(name: string): string {
  return name === "insertId" ? "$insert_id" : name.replace(/[A-Z]/g, (c) => `_${c.toLowerCase()}`);
}

// The values in the event's own order, whatever order the caller wrote them in.
function ordered<T extends object>(values: T, order: readonly (keyof T & string)[]) {
  return order.map((name): [string, unknown] => [propertyName(name), values[name]]);
}

const SEGMENT: readonly (keyof SegmentValues)[] = [
  "insertId",
  "playbackSessionId",
  "playbackSegmentId",
  "audioMode",
  "activeSoundIds",
  "lofiTrackId",
];

export const analytics = {
  appStarted(): void {
    trackEvent("app_started");
  },

  playbackStarted(values: PlaybackStartedValues, delivery?: DeliveryOptions): void {
    const order = [...SEGMENT, "segmentIndex", "isNewSession", "triggerSource"] as const;
    trackStructured("playback_started", ordered(values, order), delivery);
  },

  playbackProgressed(values: PlaybackProgressedValues, delivery?: DeliveryOptions): void {
    const order = [
      ...SEGMENT,
      "heartbeatSequence",
      "qualifiedDeltaSeconds",
      "unverifiedGapSeconds",
      "segmentQualifiedSeconds",
      "sessionQualifiedSeconds",
      "progressReason",
    ] as const;
    trackStructured("playback_progressed", ordered(values, order), delivery);
  },

  playbackSegmentEnded(values: PlaybackSegmentEndedValues, delivery?: DeliveryOptions): void {
    const order = [...SEGMENT, "segmentIndex", "segmentQualifiedSeconds", "endReason"] as const;
    trackStructured("playback_segment_ended", ordered(values, order), delivery);
  },

  playbackEnded(values: PlaybackEndedValues, delivery?: DeliveryOptions): void {
    const order = [
      "insertId",
      "playbackSessionId",
      "lastPlaybackSegmentId",
      "finalAudioMode",
      "qualifiedSessionSeconds",
      "segmentCount",
      "endReason",
    ] as const;
    trackStructured("playback_ended", ordered(values, order), delivery);
  },

  playbackMilestoneReached(
    values: PlaybackMilestoneReachedValues,
    delivery?: DeliveryOptions,
  ): void {
    const order = [
      "insertId",
      "playbackSessionId",
      "playbackSegmentId",
      "audioMode",
      "milestoneSeconds",
      "qualifiedSessionSeconds",
    ] as const;
    trackStructured("playback_milestone_reached", ordered(values, order), delivery);
  },

  audioModeSelected(values: AudioModeSelectedValues): void {
    const order = [
      "insertId",
      "previousMode",
      "selectedMode",
      "triggerSource",
      "playbackSessionId",
    ] as const;
    trackStructured("audio_mode_selected", ordered(values, order));
  },

  soundSelectionChanged(values: SoundSelectionChangedValues): void {
    const before = ["insertId", "soundId", "soundCategory", "action", "selectedMode"] as const;
    const after = ["triggerSource", "playbackSessionId"] as const;
    trackStructured("sound_selection_changed", [
      ...ordered(values, before),
      ["active_sound_ids", values.activeSoundIds],
      ["sound_count", values.activeSoundIds.length],
      ...ordered(values, after),
    ]);
  },

  registerUserProperties,
};
