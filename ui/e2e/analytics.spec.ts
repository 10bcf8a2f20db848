import { resolve } from "node:path";
import { gunzipSync } from "node:zlib";
import { expect, test, type Page, type Request } from "@playwright/test";
import { build, type Rolldown } from "vite";

const uiRoot = resolve(import.meta.dirname, "..");
const HOST = "https://analytics.murmel.test";
const KEY = `phc_${"PlaywrightHarnessKey".padEnd(43, "0")}`;
const HARNESS_PAGE = "/analytics-harness.html";

let bundle: Promise<string> | null = null;

// The module built as the app builds it, with a key and a host of the test's own.
function harnessScript(): Promise<string> {
  bundle ??= (async () => {
    const result = await build({
      configFile: false,
      root: uiRoot,
      logLevel: "silent",
      define: {
        "process.env.NODE_ENV": JSON.stringify("production"),
        "import.meta.env.VITE_ANALYTICS_KEY": JSON.stringify(KEY),
        "import.meta.env.VITE_ANALYTICS_HOST": JSON.stringify(HOST),
      },
      build: {
        write: false,
        minify: false,
        // One file: the page is served from memory, chunk by chunk would need routes of its own.
        rollupOptions: { output: { codeSplitting: false } },
        lib: {
          entry: resolve(import.meta.dirname, "harness/analyticsHarness.ts"),
          formats: ["es"],
          fileName: "harness",
        },
      },
    });
    const outputs = (Array.isArray(result) ? result : [result]) as Rolldown.RolldownOutput[];
    const entry = outputs
      .flatMap((output) => output.output)
      .find((file) => file.type === "chunk" && file.isEntry);
    if (!entry || entry.type !== "chunk") throw new Error("The harness bundle has no entry");
    return entry.code;
  })();
  return bundle;
}

interface SentEvent {
  event: string;
  properties: Record<string, unknown>;
}

interface Sent {
  url: URL;
  beacon: boolean;
  events: SentEvent[];
}

// The events of one capture request, whatever wrapping the client chose.
function decode(body: Buffer): SentEvent[] {
  let raw = body;
  if (raw[0] === 0x1f && raw[1] === 0x8b) raw = gunzipSync(raw);
  let text = raw.toString("utf8").trim();
  if (text.startsWith("data=")) text = new URLSearchParams(text).get("data") ?? "";
  if (!text.startsWith("[") && !text.startsWith("{")) {
    return decode(Buffer.from(text, "base64"));
  }
  const value = JSON.parse(text) as SentEvent | SentEvent[] | { batch: SentEvent[] };
  if (Array.isArray(value)) return value;
  return "batch" in value ? value.batch : [value];
}

async function openHarness(page: Page) {
  const sent: Sent[] = [];
  const script = await harnessScript();
  await page.route(`**${HARNESS_PAGE}`, (route) =>
    route.fulfill({
      contentType: "text/html",
      body: '<!doctype html><title>analytics</title><script type="module" src="/analytics-harness.js"></script>',
    }),
  );
  await page.route("**/analytics-harness.js", (route) =>
    route.fulfill({ contentType: "text/javascript", body: script }),
  );
  await page.route(`${HOST}/**`, (route) => {
    const request: Request = route.request();
    if (request.method() === "OPTIONS") {
      return route.fulfill({
        status: 204,
        headers: {
          "access-control-allow-origin": new URL(page.url()).origin,
          "access-control-allow-credentials": "true",
          "access-control-allow-headers": request.headers()["access-control-request-headers"] ?? "",
        },
      });
    }
    const body = request.postDataBuffer();
    sent.push({
      url: new URL(request.url()),
      beacon: request.resourceType() === "ping",
      events: body ? decode(body) : [],
    });
    return route.fulfill({
      contentType: "application/json",
      headers: {
        "access-control-allow-origin": new URL(page.url()).origin,
        "access-control-allow-credentials": "true",
      },
      body: '{"status": 1}',
    });
  });
  await page.goto(HARNESS_PAGE);
  await page.waitForFunction(() => window.analyticsHarness !== undefined);
  const events = () => sent.flatMap((request) => request.events);
  return {
    sent,
    async waitForEvent(name: string): Promise<SentEvent> {
      await expect
        .poll(() => events().some((e) => e.event === name), { timeout: 30_000 })
        .toBe(true);
      return events().find((e) => e.event === name)!;
    },
  };
}

test.describe("analytics in a plain browser", () => {
  test("page start sends app_started with platform web and no app_version", async ({ page }) => {
    const capture = await openHarness(page);
    await page.evaluate(() => window.analyticsHarness.reportPageStart());

    const started = await capture.waitForEvent("app_started");
    expect(started.properties).toMatchObject({ platform: "web" });
    expect(started.properties).not.toHaveProperty("app_version");
    expect(await page.evaluate(() => window.analyticsHarness.getAnalyticsStatus())).toEqual({
      isReady: true,
      error: null,
    });
    // Event capture only: no flags, remote configuration or scripts were asked for.
    expect(capture.sent.map((request) => request.url.pathname)).toEqual(["/e/"]);
  });

  test("a structured event with delivery options goes out at once as a beacon", async ({
    page,
  }) => {
    const capture = await openHarness(page);
    await page.evaluate(() =>
      window.analyticsHarness.analytics.playbackStarted(
        {
          insertId: "seg-1:started",
          playbackSessionId: "ses-1",
          playbackSegmentId: "seg-1",
          audioMode: "noise",
          activeSoundIds: ["rain", "fire"],
          segmentIndex: 0,
          isNewSession: true,
          triggerSource: "ui",
        },
        { transport: "sendBeacon", sendInstantly: true },
      ),
    );

    const started = await capture.waitForEvent("playback_started");
    expect(started.properties).toMatchObject({
      $insert_id: "seg-1:started",
      schema_version: 2,
      active_sound_ids: ["rain", "fire"],
      platform: "web",
    });
    expect(started.properties).not.toHaveProperty("lofi_track_id");
    // The module's order survives the client; $insert_id replaces the client's own one in place.
    const own = ["schema_version", "trigger_source", "timestamp", "platform"];
    expect(Object.keys(started.properties).filter((name) => own.includes(name))).toEqual(own);
    expect(capture.sent.find((r) => r.events.includes(started))?.beacon).toBe(true);
  });
});
