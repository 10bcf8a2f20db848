// Builds the UI when its output is missing or older than its sources, then runs the
// browser tests against a preview server on a free loopback port.
import { spawnSync } from "node:child_process";
import { existsSync, readdirSync, statSync } from "node:fs";
import { createServer } from "node:net";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const outDir = process.env.MURMEL_UI_OUT_DIR || join(root, "dist");
const pages = ["index.html", "settings.html", "dialog.html"].map((page) => join(outDir, page));
// Everything in the UI folder is a build input except these.
const notInputs = new Set([
  "node_modules",
  "dist",
  "e2e",
  "test",
  "test-results",
  "playwright-report",
  "README.md",
]);

// Newest file change below path; folders' own times move with test output, so they don't count.
function newestChange(path) {
  const stat = statSync(path);
  if (!stat.isDirectory()) return stat.mtimeMs;
  return readdirSync(path)
    .filter((entry) => !notInputs.has(entry))
    .reduce((newest, entry) => Math.max(newest, newestChange(join(path, entry))), 0);
}

function needsBuild() {
  if (!pages.every((page) => existsSync(page))) return true;
  const built = Math.min(...pages.map((page) => statSync(page).mtimeMs));
  return newestChange(root) > built;
}

function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

function run(command, args, env = process.env) {
  const result = spawnSync(command, args, { cwd: root, stdio: "inherit", env });
  if (result.error) throw result.error;
  return result.status ?? 1;
}

if (needsBuild()) {
  const status = run("npm", ["run", "build"]);
  if (status !== 0) process.exit(status);
}

const port = await freePort();
const cli = join(root, "node_modules", "@playwright", "test", "cli.js");
process.exit(
  run(process.execPath, [cli, "test", ...process.argv.slice(2)], {
    ...process.env,
    E2E_PORT: String(port),
  }),
);
