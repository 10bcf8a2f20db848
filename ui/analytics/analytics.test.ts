import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const fake = vi.hoisted(() => ({
  client: { init: vi.fn(), capture: vi.fn(), register: vi.fn() },
  config: { analyticsKey: "", analyticsHost: "" },
  shell: { inShell: true },
  getAppVersion: vi.fn(),
  writeLog: vi.fn(),
}));

vi.mock("posthog-js/no-external", () => ({ default: fake.client }));
vi.mock("../config", () => ({ config: fake.config }));
vi.mock("../bridge", () => ({
  get IN_SHELL() {
    return fake.shell.inShell;
  },
  getAppVersion: fake.getAppVersion,
}));
vi.mock("../bridge/log", () => ({ writeLog: fake.writeLog }));

const KEY = `phc_${"Ab3".repeat(14)}x`;
const HOST = "http://127.0.0.1:18432";
const NOW = "2025-03-14T09:26:53.589Z";

// Each test gets the module as a fresh page load would.
async function loadModule() {
  return import("./index");
}

// A page whose client has loaded: events reach it at once.
async function loadReady() {
  const module = await loadModule();
  module.initializeAnalytics();
  await settle();
  return module;
}

// Lets the client library finish loading and take the events made meanwhile. The load is
// awaited itself: an import of a module mocked inside a test may still be resolving when
// vi.dynamicImportSettled() returns.
async function settle() {
  const { clientLoaded } = await import("./client");
  await clientLoaded();
  await vi.dynamicImportSettled();
}

function captured() {
  return fake.client.capture.mock.calls.map(([event, properties, options]) => ({
    event: event as string,
    properties: properties as Record<string, unknown>,
    options: options as unknown,
  }));
}

function lastProperties(): Record<string, unknown> {
  const calls = captured();
  const last = calls[calls.length - 1];
  if (!last) throw new Error("nothing was captured");
  return last.properties;
}

beforeEach(() => {
  vi.resetModules();
  vi.doMock("posthog-js/no-external", () => ({ default: fake.client }));
  vi.clearAllMocks();
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date(NOW));
  fake.config.analyticsKey = KEY;
  fake.config.analyticsHost = HOST;
  fake.shell.inShell = true;
  fake.client.init.mockReturnValue(fake.client);
  fake.client.capture.mockReturnValue(undefined);
  fake.writeLog.mockResolvedValue(undefined);
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(async () => {
  // A client still loading would otherwise hand its events to the next test's fakes.
  await settle();
  vi.useRealTimers();
});

describe("initialisation", () => {
  it("creates the client once with event capture only", async () => {
    const { initializeAnalytics, getAnalyticsStatus } = await loadModule();
    expect(getAnalyticsStatus()).toEqual({ isReady: false, error: null });

    expect(initializeAnalytics()).toEqual({ isReady: false, error: null });
    await settle();
    expect(initializeAnalytics()).toEqual({ isReady: true, error: null });

    expect(fake.client.init).toHaveBeenCalledTimes(1);
    const [key, settings] = fake.client.init.mock.calls[0] ?? [];
    expect(key).toBe(KEY);
    expect(settings).toMatchObject({
      api_host: HOST,
      person_profiles: "identified_only",
      persistence: "localStorage",
      autocapture: false,
      capture_pageview: false,
      capture_pageleave: false,
      debug: false,
      advanced_disable_flags: true,
      disable_external_dependency_loading: true,
      disable_session_recording: true,
      disable_surveys: true,
    });
  });

  it("without a key creates no client and sends nothing", async () => {
    fake.config.analyticsKey = "";
    const { initializeAnalytics, trackEvent, analytics } = await loadModule();

    const status = initializeAnalytics();
    trackEvent("preset_saved", { preset_id: "p" });
    analytics.appStarted();
    await settle();

    expect(status.isReady).toBe(false);
    expect(status.error).toMatch(/no analytics key/);
    expect(fake.client.init).not.toHaveBeenCalled();
    expect(fake.client.capture).not.toHaveBeenCalled();
    expect(console.error).not.toHaveBeenCalled();
  });

  it.each([
    ["a key in another format", "sk_live_123", HOST, /not a project key/],
    ["a key one character short", KEY.slice(0, -1), HOST, /not a project key/],
    ["plain http to a remote host", KEY, "http://analytics.example.com", /must be https/],
    ["a host that is no URL", KEY, "us.i.posthog.com", /not a URL/],
  ])("refuses %s and sends nothing", async (_case, key, host, error) => {
    fake.config.analyticsKey = key;
    fake.config.analyticsHost = host;
    const { initializeAnalytics, trackEvent } = await loadModule();

    expect(initializeAnalytics().error).toMatch(error);
    trackEvent("preset_saved");
    await settle();
    expect(fake.client.init).not.toHaveBeenCalled();
    expect(fake.client.capture).not.toHaveBeenCalled();
  });

  it("accepts the service's https host", async () => {
    fake.config.analyticsHost = "https://us.i.posthog.com";
    const { initializeAnalytics, getAnalyticsStatus } = await loadModule();
    initializeAnalytics();
    await settle();
    expect(getAnalyticsStatus()).toEqual({ isReady: true, error: null });
  });

  it("keeps a failed start in the status, logs it, and still hands events over", async () => {
    fake.client.init.mockImplementation(() => {
      throw new Error("storage is full");
    });
    const { initializeAnalytics, getAnalyticsStatus, trackEvent } = await loadModule();
    const message = "[Analytics] Failed to initialize PostHog: storage is full";

    initializeAnalytics();
    await settle();
    expect(getAnalyticsStatus()).toEqual({ isReady: false, error: "storage is full" });
    await vi.waitFor(() =>
      expect(fake.writeLog).toHaveBeenCalledWith("error", message, "analytics"),
    );
    expect(console.error).toHaveBeenCalledWith(message);

    fake.client.capture.mockImplementation(() => {
      throw new Error("not loaded");
    });
    expect(() => trackEvent("preset_deleted", { preset_id: "p" })).not.toThrow();
    expect(fake.client.capture).toHaveBeenCalledTimes(1);
    initializeAnalytics();
    expect(fake.client.init).toHaveBeenCalledTimes(1);
    expect(getAnalyticsStatus()).toEqual({ isReady: false, error: "storage is full" });
  });

  it("outside the shell logs a failed start to the console only", async () => {
    fake.shell.inShell = false;
    fake.client.init.mockImplementation(() => {
      throw new Error("storage is full");
    });
    const { initializeAnalytics } = await loadModule();

    initializeAnalytics();
    await settle();

    expect(console.error).toHaveBeenCalledWith(
      "[Analytics] Failed to initialize PostHog: storage is full",
    );
    expect(fake.writeLog).not.toHaveBeenCalled();
  });

  it("ignores a shell log that fails", async () => {
    fake.client.init.mockImplementation(() => {
      throw new Error("storage is full");
    });
    fake.writeLog.mockRejectedValue(new Error("bridge closed"));
    const { initializeAnalytics, getAnalyticsStatus } = await loadModule();

    initializeAnalytics();
    await settle();
    expect(getAnalyticsStatus().isReady).toBe(false);
    await vi.waitFor(() => expect(fake.writeLog).toHaveBeenCalled());
  });

  it("hands the events made while the client loads over in call order", async () => {
    const { trackEvent, analytics } = await loadModule();
    analytics.registerUserProperties({ app_version: "1.2.3" });
    trackEvent("timer_preset_selected", { preset_id: "pomodoro", preset_seconds: 1500 });
    analytics.appStarted();
    expect(fake.client.capture).not.toHaveBeenCalled();

    await settle();
    const order = (fn: { mock: { invocationCallOrder: number[] } }) => fn.mock.invocationCallOrder;
    expect(order(fake.client.register)[0]).toBeLessThan(order(fake.client.capture)[0] ?? 0);
    expect(captured().map(({ event, properties }) => [event, properties.timestamp])).toEqual([
      ["timer_preset_selected", NOW],
      ["app_started", NOW],
    ]);
  });

  it("reports a client library that cannot load and drops events quietly", async () => {
    vi.doMock("posthog-js/no-external", () => ({
      get default() {
        throw new Error("chunk missing");
      },
    }));
    const { initializeAnalytics, getAnalyticsStatus, trackEvent } = await loadModule();

    initializeAnalytics();
    expect(() => trackEvent("app_started")).not.toThrow();
    await settle();

    expect(getAnalyticsStatus().isReady).toBe(false);
    expect(getAnalyticsStatus().error).toMatch(/chunk missing/);
    expect(console.error).toHaveBeenCalledWith(
      expect.stringMatching(/^\[Analytics\] Failed to initialize PostHog: .*chunk missing/),
    );
    expect(fake.client.capture).not.toHaveBeenCalled();
  });

  it("initialises on the first event when nothing did before", async () => {
    const { trackEvent, getAnalyticsStatus } = await loadModule();
    trackEvent("modal_opened", { modal: "timer_settings" });
    await settle();
    expect(fake.client.init).toHaveBeenCalledTimes(1);
    expect(fake.client.capture).toHaveBeenCalledTimes(1);
    expect(getAnalyticsStatus().isReady).toBe(true);
  });
});

describe("trackEvent", () => {
  it("puts the caller's properties first and timestamp and platform last", async () => {
    const { trackEvent } = await loadReady();
    trackEvent("timer_completed", { mode: "timer", target_seconds: 1500, active_sounds_count: 2 });

    expect(captured()).toEqual([
      {
        event: "timer_completed",
        properties: {
          mode: "timer",
          target_seconds: 1500,
          active_sounds_count: 2,
          timestamp: NOW,
          platform: "desktop",
        },
        options: undefined,
      },
    ]);
    expect(Object.keys(lastProperties())).toEqual([
      "mode",
      "target_seconds",
      "active_sounds_count",
      "timestamp",
      "platform",
    ]);
    expect(fake.client.capture.mock.calls[0]).toHaveLength(2);
  });

  it("replaces a caller's timestamp and platform with its own, at the end", async () => {
    const { trackEvent } = await loadReady();
    trackEvent("timer_custom_set", { timestamp: "yesterday", platform: "ios", seconds: 600 });

    expect(Object.entries(lastProperties())).toEqual([
      ["seconds", 600],
      ["timestamp", NOW],
      ["platform", "desktop"],
    ]);
  });

  it("leaves out a property without a value and sends null as null", async () => {
    const { trackEvent } = await loadReady();
    trackEvent("timer_abandoned", {
      mode: "stopwatch",
      preset: undefined,
      target_seconds: 0,
      actual_seconds: 42,
      progress_percent: null,
    });

    expect(lastProperties()).not.toHaveProperty("preset");
    expect(lastProperties()).toHaveProperty("progress_percent", null);
  });

  it.each([
    [true, "desktop"],
    [false, "web"],
  ])("inside the shell %s sends platform %s", async (inShell, platform) => {
    fake.shell.inShell = inShell;
    const { trackEvent } = await loadReady();
    trackEvent("app_started");
    expect(lastProperties()).toEqual({ timestamp: NOW, platform });
  });
});

describe("structured events", () => {
  const segment = {
    // Written out of order on purpose: the event's order is the module's, not the caller's.
    triggerSource: "ui",
    activeSoundIds: ["rain", "fire"],
    isNewSession: true,
    segmentIndex: 0,
    audioMode: "noise",
    playbackSegmentId: "seg-1",
    playbackSessionId: "ses-1",
    insertId: "seg-1:started",
  };

  it("sends schema_version first, the values in their order under snake-case names, then the common ones", async () => {
    const { analytics } = await loadReady();
    analytics.playbackStarted(segment);

    expect(Object.entries(lastProperties())).toEqual([
      ["schema_version", 2],
      ["$insert_id", "seg-1:started"],
      ["playback_session_id", "ses-1"],
      ["playback_segment_id", "seg-1"],
      ["audio_mode", "noise"],
      ["active_sound_ids", ["rain", "fire"]],
      ["segment_index", 0],
      ["is_new_session", true],
      ["trigger_source", "ui"],
      ["timestamp", NOW],
      ["platform", "desktop"],
    ]);
  });

  it("passes the delivery options as the client's capture options", async () => {
    const { analytics } = await loadReady();
    analytics.playbackStarted(segment, { transport: "sendBeacon", sendInstantly: true });
    analytics.playbackEnded(
      {
        insertId: "ses-1:ended",
        playbackSessionId: "ses-1",
        lastPlaybackSegmentId: "seg-3",
        finalAudioMode: "lofi",
        qualifiedSessionSeconds: 1200,
        segmentCount: 3,
        endReason: "page_close",
      },
      { sendInstantly: true },
    );
    analytics.playbackMilestoneReached({
      insertId: "ses-1:milestone:600",
      playbackSessionId: "ses-1",
      playbackSegmentId: "seg-1",
      audioMode: "noise",
      milestoneSeconds: 600,
      qualifiedSessionSeconds: 600,
    });

    expect(captured().map(({ event, options }) => [event, options])).toEqual([
      ["playback_started", { transport: "sendBeacon", send_instantly: true }],
      ["playback_ended", { send_instantly: true }],
      ["playback_milestone_reached", undefined],
    ]);
    expect(fake.client.capture.mock.calls[2]).toHaveLength(2);
  });

  it("sends lofi_track_id only when there is one", async () => {
    const { analytics } = await loadReady();
    const progress = {
      insertId: "seg-2:progress:4",
      playbackSessionId: "ses-1",
      playbackSegmentId: "seg-2",
      audioMode: "lofi",
      activeSoundIds: [],
      heartbeatSequence: 4,
      qualifiedDeltaSeconds: 0,
      unverifiedGapSeconds: 200,
      segmentQualifiedSeconds: 120,
      sessionQualifiedSeconds: 300,
      progressReason: "heartbeat",
    };
    analytics.playbackProgressed({ ...progress, lofiTrackId: "set-3/track-2" });
    expect(Object.keys(lastProperties()).slice(1, 8)).toEqual([
      "$insert_id",
      "playback_session_id",
      "playback_segment_id",
      "audio_mode",
      "active_sound_ids",
      "lofi_track_id",
      "heartbeat_sequence",
    ]);

    analytics.playbackProgressed(progress);
    expect(lastProperties()).not.toHaveProperty("lofi_track_id");
    expect(lastProperties()).toMatchObject({
      unverified_gap_seconds: 200,
      qualified_delta_seconds: 0,
    });
  });

  it("counts the active sounds of a sound selection change", async () => {
    const { analytics } = await loadReady();
    analytics.soundSelectionChanged({
      playbackSessionId: null,
      triggerSource: "ui",
      activeSoundIds: ["rain", "fire", "wind"],
      selectedMode: "noise",
      action: "on",
      soundCategory: "nature",
      soundId: "wind",
      insertId: "sel-1",
    });

    expect(Object.entries(lastProperties())).toEqual([
      ["schema_version", 2],
      ["$insert_id", "sel-1"],
      ["sound_id", "wind"],
      ["sound_category", "nature"],
      ["action", "on"],
      ["selected_mode", "noise"],
      ["active_sound_ids", ["rain", "fire", "wind"]],
      ["sound_count", 3],
      ["trigger_source", "ui"],
      ["playback_session_id", null],
      ["timestamp", NOW],
      ["platform", "desktop"],
    ]);
  });

  it("sends a mode change under its own names", async () => {
    const { analytics } = await loadReady();
    analytics.audioModeSelected({
      insertId: "mode-1",
      previousMode: "noise",
      selectedMode: "lofi",
      triggerSource: "shortcut",
    });
    expect(captured()[0]?.event).toBe("audio_mode_selected");
    expect(Object.keys(lastProperties())).toEqual([
      "schema_version",
      "$insert_id",
      "previous_mode",
      "selected_mode",
      "trigger_source",
      "timestamp",
      "platform",
    ]);
  });
});
