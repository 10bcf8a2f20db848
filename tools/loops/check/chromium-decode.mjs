// Decodes loop files in headless Chromium over the DevTools protocol and prints the
// measurements of decode.js as JSON.
//
// usage: node --experimental-websocket chromium-decode.mjs DIR FILES_JSON [--samples]
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, existsSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { basename, dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const [loopDir, filesJson, ...flags] = process.argv.slice(2);
const withSamples = flags.includes("--samples");

const server = createServer((req, res) => {
  const name = basename(new URL(req.url, "http://x").pathname);
  const path = name.startsWith("decode.") ? join(here, name) : join(loopDir, name);
  if (!existsSync(path)) {
    res.writeHead(404).end();
    return;
  }
  const type = name.endsWith(".html") ? "text/html" : name.endsWith(".js") ? "text/javascript" : "audio/mp4";
  res.writeHead(200, { "content-type": type }).end(readFileSync(path));
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));

const profile = mkdtempSync(join(tmpdir(), "loops-chromium-"));
const args = [
  "--headless", "--no-first-run", "--disable-background-networking", "--disable-component-update",
  "--disable-sync", "--disable-gpu", "--autoplay-policy=no-user-gesture-required",
  "--remote-debugging-port=0", `--user-data-dir=${profile}`,
];
if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
const browser = spawn("/usr/bin/chromium", [...args, "about:blank"], { stdio: "ignore" });

async function waitForPort() {
  const file = join(profile, "DevToolsActivePort");
  for (let i = 0; i < 300; i++) {
    if (existsSync(file)) {
      const port = readFileSync(file, "utf8").split("\n")[0];
      if (port) return port;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error("chromium did not open its debugging port");
}

function connect(url) {
  const ws = new WebSocket(url);
  let nextId = 1;
  const pending = new Map();
  ws.onmessage = (event) => {
    const msg = JSON.parse(event.data);
    if (msg.id && pending.has(msg.id)) {
      pending.get(msg.id)(msg);
      pending.delete(msg.id);
    }
  };
  const send = (method, params = {}) =>
    new Promise((resolve) => {
      const id = nextId++;
      pending.set(id, resolve);
      ws.send(JSON.stringify({ id, method, params }));
    });
  return new Promise((resolve, reject) => {
    ws.onopen = () => resolve({ send, close: () => ws.close() });
    ws.onerror = () => reject(new Error("devtools websocket failed"));
  });
}

let exitCode = 0;
try {
  const port = await waitForPort();
  const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
  const page = targets.find((t) => t.type === "page");
  const cdp = await connect(page.webSocketDebuggerUrl);
  await cdp.send("Page.enable");
  await cdp.send("Page.navigate", { url: `http://127.0.0.1:${server.address().port}/decode.html` });
  let ready = false;
  for (let i = 0; i < 100 && !ready; i++) {
    await new Promise((r) => setTimeout(r, 100));
    const r = await cdp.send("Runtime.evaluate", { expression: "typeof decodeAll", returnByValue: true });
    ready = r.result?.result?.value === "function";
  }
  const reply = await cdp.send("Runtime.evaluate", {
    expression: `decodeAll(${filesJson}, ${withSamples}).then(JSON.stringify)`,
    awaitPromise: true,
    returnByValue: true,
  });
  if (reply.result?.exceptionDetails || !reply.result?.result) {
    throw new Error(JSON.stringify(reply.result?.exceptionDetails ?? reply));
  }
  process.stdout.write(reply.result.result.value + "\n");
  cdp.close();
} catch (e) {
  process.stderr.write(`chromium-decode: ${e.message}\n`);
  exitCode = 1;
} finally {
  browser.kill();
  server.close();
  await new Promise((r) => setTimeout(r, 300));
  rmSync(profile, { recursive: true, force: true });
}
process.exit(exitCode);
