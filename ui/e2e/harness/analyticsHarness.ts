// Test-only page script: the analytics module with the real client in a plain page, so the
// tests can see what the client puts on the wire.
import { analytics, getAnalyticsStatus, trackEvent } from "../../analytics";
import { reportPageStart } from "../../analytics/pageStart";

export interface AnalyticsHarness {
  analytics: typeof analytics;
  trackEvent: typeof trackEvent;
  getAnalyticsStatus: typeof getAnalyticsStatus;
  reportPageStart: typeof reportPageStart;
}

declare global {
  interface Window {
    analyticsHarness: AnalyticsHarness;
  }
}

window.analyticsHarness = { analytics, trackEvent, getAnalyticsStatus, reportPageStart };
