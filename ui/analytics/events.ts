import { IN_SHELL } from "../bridge";
import { withClient, type CaptureOptions } from "./client";

export type AnalyticsProperties = Readonly<Record<string, unknown>>;

export type TrackEvent = (event: string, properties?: AnalyticsProperties) => void;

/** How a structured event is delivered; without options the client batches as usual. */
export interface DeliveryOptions {
  transport?: "sendBeacon";
  sendInstantly?: boolean;
}

const SCHEMA_VERSION = 2;

// Properties without a value are left out of the event; null is a value and is sent.
function definedEntries(properties: AnalyticsProperties): [string, unknown][] {
  return Object.entries(properties).filter(([, value]) => value !== undefined);
}

// Last, so that a caller can neither override nor reorder them.
function withCommonProperties(entries: [string, unknown][]): Record<string, unknown> {
  const own = entries.filter(([name]) => name !== "timestamp" && name !== "platform");
  return {
    ...Object.fromEntries(own),
    timestamp: new Date().toISOString(),
    platform: IN_SHELL ? "desktop" : "web",
  };
}

function captureOptions(delivery: DeliveryOptions | undefined): CaptureOptions | undefined {
  if (!delivery) return undefined;
  const options: CaptureOptions = {};
  if (delivery.transport !== undefined) options.transport = delivery.transport;
  if (delivery.sendInstantly !== undefined) options.send_instantly = delivery.sendInstantly;
  return options;
}

function send(event: string, properties: Record<string, unknown>, delivery?: DeliveryOptions) {
  const options = captureOptions(delivery);
  withClient((client) => {
    if (options) client.capture(event, properties, options);
    else client.capture(event, properties);
  });
}

/** Sends a plain event with the caller's properties followed by the common ones. */
export const trackEvent: TrackEvent = (event, properties = {}) => {
  send(event, withCommonProperties(definedEntries(properties)));
};

/** Sends a structured event: schema version, its own values in order, the common ones. */
export function trackStructured(
  event: string,
  properties: readonly [string, unknown][],
  delivery?: DeliveryOptions,
): void {
  const own = properties.filter(([, value]) => value !== undefined);
  send(event, withCommonProperties([["schema_version", SCHEMA_VERSION], ...own]), delivery);
}

/** Super properties: the client adds them to every later event of this page origin. */
export function registerUserProperties(properties: AnalyticsProperties): void {
  const registered = Object.fromEntries(definedEntries(properties));
  withClient((client) => client.register(registered));
}
