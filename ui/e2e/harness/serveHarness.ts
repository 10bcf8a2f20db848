import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import type { Page, Route } from "@playwright/test";
import { build, type Rolldown } from "vite";

const here = import.meta.dirname;
const uiRoot = resolve(here, "../..");
const LOOP_FIXTURE = readFileSync(resolve(here, "../fixtures/tone-440.m4a"));

export const HARNESS_PAGE = "/engine-harness.html";

let bundle: Promise<string> | null = null;

// Bundled on demand, so the test-only script never enters the app's build.
function harnessScript(): Promise<string> {
  bundle ??= (async () => {
    const result = await build({
      configFile: false,
      root: uiRoot,
      logLevel: "silent",
      define: { "process.env.NODE_ENV": JSON.stringify("production") },
      build: {
        write: false,
        minify: false,
        lib: { entry: resolve(here, "engineHarness.ts"), formats: ["es"], fileName: "harness" },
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

/** How the fake asset table answers a loop request. */
export type LoopAnswer = "loop" | "missing" | "corrupt" | "hold";

/**
 * Serves the harness page and the loop files. Every sound answers with the fixture loop
 * unless `answers` says otherwise; held requests wait for `release`.
 */
export async function openHarness(page: Page) {
  const answers = new Map<string, LoopAnswer>();
  const held: Route[] = [];
  const script = await harnessScript();

  const answer = (route: Route, how: LoopAnswer) => {
    if (how === "missing") return route.fulfill({ status: 404, body: "not found" });
    if (how === "corrupt") return route.fulfill({ contentType: "audio/mp4", body: "not audio" });
    return route.fulfill({ contentType: "audio/mp4", body: LOOP_FIXTURE });
  };

  await page.route(`**${HARNESS_PAGE}`, (route) =>
    route.fulfill({
      contentType: "text/html",
      body: '<!doctype html><title>engine</title><script type="module" src="/engine-harness.js"></script>',
    }),
  );
  await page.route("**/engine-harness.js", (route) =>
    route.fulfill({ contentType: "text/javascript", body: script }),
  );
  await page.route("**/sounds/*.m4a", (route) => {
    const id = new URL(route.request().url()).pathname.replace(/^\/sounds\/|\.m4a$/g, "");
    const how = answers.get(id) ?? "loop";
    if (how === "hold") held.push(route);
    else return answer(route, how);
  });

  await page.goto(HARNESS_PAGE);
  await page.waitForFunction(() => window.harness !== undefined);
  await page.evaluate(() => window.harness.open());

  return {
    answers,
    /** Answers every held request with the fixture loop. */
    async release() {
      for (const route of held.splice(0)) await answer(route, "loop");
    },
  };
}
