import type { PostHogConfig } from "posthog-js/no-external";

const PROJECT_KEY = /^phc_[A-Za-z0-9]{43}$/;
const LOOPBACK_HOSTS = new Set(["127.0.0.1", "localhost", "[::1]"]);

/** Why the build's key and host cannot be used, or null when they can. */
export function settingsProblem(key: string, host: string): string | null {
  if (!PROJECT_KEY.test(key)) {
    return "The analytics key is not a project key (phc_ and 43 letters and digits)";
  }
  let url: URL;
  try {
    url = new URL(host);
  } catch {
    return `The analytics host is not a URL: ${host}`;
  }
  // Events leave the machine only over TLS; plain http is for a local test server.
  const secure =
    url.protocol === "https:" || (url.protocol === "http:" && LOOPBACK_HOSTS.has(url.hostname));
  if (!secure) return `The analytics host must be https (or http on loopback): ${host}`;
  return null;
}

/**
 * The client's options: event capture and nothing else. Every feature that would fetch
 * configuration, load a script or record the page on its own is switched off, so the only
 * requests the client makes are the events this app hands it.
 */
export function clientSettings(host: string): Partial<PostHogConfig> {
  return {
    api_host: host,
    person_profiles: "identified_only",
    persistence: "localStorage",
    autocapture: false,
    capture_pageview: false,
    capture_pageleave: false,
    debug: false,
    // No /flags request, which also carries the remote configuration.
    advanced_disable_flags: true,
    advanced_disable_feature_flags: true,
    advanced_disable_toolbar_metrics: true,
    disable_external_dependency_loading: true,
    disable_session_recording: true,
    disable_surveys: true,
    disable_product_tours: true,
    disable_conversations: true,
    disable_web_experiments: true,
    capture_heatmaps: false,
    capture_dead_clicks: false,
    capture_exceptions: false,
    capture_performance: false,
    rageclick: false,
    // The filter is meant for crawlers, which never run a desktop app; here all it would do is
    // drop every event of a WebDriver-driven run (navigator.webdriver), the tests' included.
    opt_out_useragent_filter: true,
  };
}
