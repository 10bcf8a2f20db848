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

type Operation = (client: AnalyticsClient) => void;

const NO_KEY = "This build has no analytics key (MURMEL_ANALYTICS_KEY); nothing is sent";

let attempted = false;
let status: AnalyticsStatus = { isReady: false, error: null };
let client: AnalyticsClient | null = null;
// Operations made while the client library loads, in call order; null when none will load.
let pending: Operation[] | null = null;
let loading: Promise<void> = Promise.resolve();
const listeners = new Set<() => void>();

function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function setStatus(next: AnalyticsStatus): void {
  status = next;
  for (const listener of listeners) listener();
}

function reportFailure(error: unknown): void {
  const text = errorText(error);
  const message = `[Analytics] Failed to initialize PostHog: ${text}`;
  console.error(message);
  void logErrorToShell(message);
  setStatus({ isReady: false, error: text });
}

function run(operation: Operation, target: AnalyticsClient): void {
  try {
    operation(target);
  } catch (error) {
    // Analytics never disturb the app.
    console.error("[Analytics] The client failed:", error);
  }
}

// The library stays out of the page's start: it loads after the first call, and only in a
// build that has somewhere to send to.
async function loadClient(): Promise<void> {
  let library: AnalyticsClient & { init(key: string, settings: object): unknown };
  try {
    library = (await import("posthog-js/no-external")).default;
  } catch (error) {
    pending = null;
    reportFailure(error);
    return;
  }
  try {
    library.init(config.analyticsKey, clientSettings(config.analyticsHost));
    setStatus({ isReady: true, error: null });
  } catch (error) {
    reportFailure(error);
  }
  // Also after a failed init: the client object exists and delivers what it can.
  client = library;
  const queued = pending ?? [];
  pending = null;
  for (const operation of queued) run(operation, library);
}

export function getAnalyticsStatus(): AnalyticsStatus {
  return status;
}

/** Settles once the page's one attempt to load the client has ended; at once when none began. */
export function clientLoaded(): Promise<void> {
  return loading;
}

/** Calls listener whenever the status changes; returns the unsubscribe function. */
export function subscribeAnalyticsStatus(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/**
 * Starts creating the client on the first call (one attempt per page); later calls only
 * answer. The status turns ready once the client exists.
 */
export function initializeAnalytics(): AnalyticsStatus {
  if (attempted) return status;
  attempted = true;
  if (config.analyticsKey === "") {
    // A build without a key (a fork's default build) creates no client and sends nothing.
    setStatus({ isReady: false, error: NO_KEY });
    return status;
  }
  const problem = settingsProblem(config.analyticsKey, config.analyticsHost);
  if (problem) {
    reportFailure(problem);
    return status;
  }
  pending = [];
  loading = loadClient();
  return status;
}

/** Runs operation on the client, at once or once it has loaded; dropped when none will. */
export function withClient(operation: Operation): void {
  initializeAnalytics();
  if (client) run(operation, client);
  else pending?.push(operation);
}
