export type AnalyticsProperties = Readonly<Record<string, unknown>>;

export type TrackEvent = (event: string, properties?: AnalyticsProperties) => void;

/** Starts usage analytics for this page. Analytics are not collected yet. */
export function initAnalytics(): void {}

/**
 * The one way feature code reports a usage event. The analytics client is not part of
 * the app yet, so events end here.
 */
export const trackEvent: TrackEvent = () => {};
