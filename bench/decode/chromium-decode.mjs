// Headless Chromium for bench/decode/run: serves PAGES_DIR (the app's built ui-dist) over
// local HTTP, opens a blank page there and times decode-timing.js's timeLoopDecode for each
// request. Protocol: one JSON request per stdin line, {"url": "/sounds/x.m4a", "ownRate": n},
// answered by one JSON line on stdout, the result or {"error": text}; "ready" comes first.
//
// usage: node chromium-decode.mjs PAGES_DIR
import { createReadStream, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, normalize, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, "..", "..", "ui", "package.json"));
const { chromium } = require("playwright-core");

const pagesDir = resolve(process.argv[2] ?? "");
const timingScript = readFileSync(join(here, "decode-timing.js"), "utf8");
const BLANK = "<!doctype html><meta charset=utf-8><title>decode</title>";

const server = createServer((request, response) => {
  const path = new URL(request.url, "http://localhost").pathname;
  if (path === "/") {
    response.writeHead(200, { "content-type": "text/html" }).end(BLANK);
    return;
  }
  const file = join(pagesDir, normalize(path));
  let size;
  try {
    if (!file.startsWith(pagesDir + "/")) throw new Error("outside the pages");
    size = statSync(file).size;
  } catch {
    response.writeHead(404).end();
    return;
  }
  response.writeHead(200, {
    "content-type": "audio/mp4",
    "content-length": size,
  });
  createReadStream(file).pipe(response);
});
await new Promise((ready) => server.listen(0, "127.0.0.1", ready));

const profile = mkdtempSync(join(tmpdir(), "murmel-bench-chromium-"));
const args = [
  "--headless",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--disable-gpu",
  // What playwright itself needs once its default flags are left out.
  "--remote-debugging-pipe",
  `--user-data-dir=${profile}`,
];
if (process.getuid?.() === 0) args.push("--no-sandbox");

let browser;
let status = 0;
try {
  browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    ignoreDefaultArgs: true,
    args,
  });
  const page = await (await browser.newContext()).newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.addScriptTag({ content: timingScript });
  process.stdout.write("ready\n");
  for await (const line of createInterface({ input: process.stdin })) {
    if (!line.trim()) continue;
    const { url, ownRate } = JSON.parse(line);
    let reply;
    try {
      reply = await page.evaluate(([u, r]) => timeLoopDecode(u, r), [url, ownRate ?? 0]);
    } catch (error) {
      reply = { error: String(error?.message ?? error) };
    }
    process.stdout.write(JSON.stringify(reply) + "\n");
  }
} catch (error) {
  process.stderr.write(`chromium-decode: ${error?.message ?? error}\n`);
  status = 1;
} finally {
  await browser?.close().catch(() => undefined);
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
process.exit(status);
