// The one way the rest of the UI reaches the analytics client.
export { analytics } from "./catalog";
export type {
  AudioModeSelectedValues,
  PlaybackEndedValues,
  PlaybackMilestoneReachedValues,
  PlaybackProgressedValues,
  PlaybackSegmentEndedValues,
  PlaybackStartedValues,
  SoundSelectionChangedValues,
} from "./catalog";
export { getAnalyticsStatus, initializeAnalytics, type AnalyticsStatus } from "./client";
export {
  trackEvent,
  type AnalyticsProperties,
  type DeliveryOptions,
  type TrackEvent,
} from "./events";
export { useAnalyticsStatus } from "./analyticsStatus";
export { AnalyticsProvider } from "./AnalyticsProvider";
