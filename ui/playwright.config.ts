import { resolve } from "node:path";
import { defineConfig } from "@playwright/test";
import { findChromium } from "./e2e/chromium";

const port = Number(process.env.E2E_PORT ?? 4173);
const baseURL = `http://127.0.0.1:${port}`;
const junitDir = process.env.JUNIT_OUTPUT_DIR;
const asRoot = process.getuid?.() === 0;

export default defineConfig({
  testDir: "e2e",
  outputDir: "test-results",
  forbidOnly: !!process.env.CI,
  // Waits only catch "never": a busy machine with two cores is slow, not broken.
  timeout: 120_000,
  expect: { timeout: 30_000 },
  reporter: junitDir
    ? [["list"], ["junit", { outputFile: resolve(junitDir, "playwright.xml") }]]
    : [["list"]],
  use: {
    baseURL,
    browserName: "chromium",
    headless: true,
    launchOptions: {
      chromiumSandbox: !asRoot,
      executablePath: findChromium(),
      args: [
        "--headless",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-gpu",
        ...(asRoot ? ["--no-sandbox"] : []),
      ],
    },
  },
  webServer: {
    // Serves the built output exactly as it is laid out for the shell.
    command: `node node_modules/vite/bin/vite.js preview --host 127.0.0.1 --port ${port} --strictPort`,
    url: `${baseURL}/index.html`,
    reuseExistingServer: false,
    stdout: "ignore",
  },
});
