import posthog from "posthog-js/no-external";
import { config } from "../config";
import { clientSettings, settingsProblem } from "./clientSettings";
import { logErrorToShell } from "./shellLog";

export interface AnalyticsStatus {
  isReady: boolean;
  error: string | null;
}

export interface CaptureOptions {
  transport?: "sendBeacon";
  send_instantly?: boolean;
}

/** What the module needs of the client library. */
export interface AnalyticsClient {
  capture(event: string, properties: Record<string, unknown>, options?: CaptureOptions): unknown;
  register(properties: Record<string, unknown>): void;
}

let attempted = false;
let client: AnalyticsClient | null = null;
let failure: string | null = null;

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function reportFailure(error: unknown): void {
  failure = errorText(error);
  const message = `[Analytics] Failed to initialize PostHog: ${failure}`;
  console.error(message);
  void logErrorToShell(message);
}

export function getAnalyticsStatus(): AnalyticsStatus {
  return { isReady: attempted && failure === null, error: failure };
}

/** Creates the client on the first call (one attempt per page); later calls only answer. */
export function initializeAnalytics(): AnalyticsStatus {
  if (attempted) return getAnalyticsStatus();
  attempted = true;
  failure = null;
  if (config.analyticsKey === "") {
    // A build without a key (a fork's default build) creates no client and sends nothing.
    failure = "This build has no analytics key (MURMEL_ANALYTICS_KEY); nothing is sent";
    return getAnalyticsStatus();
  }
  const problem = settingsProblem(config.analyticsKey, config.analyticsHost);
  if (problem) {
    reportFailure(problem);
    return getAnalyticsStatus();
  }
  // The client object exists before init runs; when init fails part way, events still go
  // to it and it delivers what it can.
  client = posthog;
  try {
    posthog.init(config.analyticsKey, clientSettings(config.analyticsHost));
  } catch (error) {
    reportFailure(error);
  }
  return getAnalyticsStatus();
}

/** The client after initialisation, or null when the build's settings allow none. */
export function analyticsClient(): AnalyticsClient | null {
  initializeAnalytics();
  return client;
}
