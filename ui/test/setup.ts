import "@testing-library/jest-dom/vitest";
import { cleanup, configure } from "@testing-library/react";
import { afterEach, vi } from "vitest";

// Waits end when the state is reached; their limits only catch "never", so a busy machine
// (the full suite beside other work) does not turn slow steps into failures.
const NEVER_MS = 20_000;
configure({ asyncUtilTimeout: NEVER_MS });
const waitFor = vi.waitFor.bind(vi);
vi.waitFor = ((callback, options) =>
  waitFor(
    callback,
    typeof options === "number" ? options : { timeout: NEVER_MS, ...options },
  )) as typeof vi.waitFor;

afterEach(() => {
  cleanup();
});

// jsdom lays nothing out, so nothing it holds ever resizes.
if (!("ResizeObserver" in globalThis)) {
  globalThis.ResizeObserver = class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
}
