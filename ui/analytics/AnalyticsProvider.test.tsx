import { render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const fake = vi.hoisted(() => ({
  client: { init: vi.fn(), capture: vi.fn(), register: vi.fn() },
  config: { analyticsKey: `phc_${"k".repeat(43)}`, analyticsHost: "https://us.i.posthog.com" },
  shell: { inShell: true },
  getAppVersion: vi.fn(),
}));

vi.mock("posthog-js/no-external", () => ({ default: fake.client }));
vi.mock("../config", () => ({ config: fake.config }));
vi.mock("../bridge", () => ({
  get IN_SHELL() {
    return fake.shell.inShell;
  },
  getAppVersion: fake.getAppVersion,
}));
vi.mock("../bridge/log", () => ({ writeLog: vi.fn().mockResolvedValue(undefined) }));

// A fresh module per test, as each page load gets.
async function renderProvider() {
  const { AnalyticsProvider } = await import("./AnalyticsProvider");
  const { useAnalyticsStatus } = await import("./index");
  function Status() {
    const { isReady, error } = useAnalyticsStatus();
    return <p>{isReady ? "ready" : `off: ${error}`}</p>;
  }
  const view = render(
    <AnalyticsProvider>
      <Status />
    </AnalyticsProvider>,
  );
  return {
    rerender: () =>
      view.rerender(
        <AnalyticsProvider>
          <Status />
        </AnalyticsProvider>,
      ),
  };
}

// The order in which the client heard of things.
function clientCalls(): string[] {
  const calls = [
    ...fake.client.register.mock.calls.map((args, i) => ({
      at: fake.client.register.mock.invocationCallOrder[i] ?? 0,
      text: `register ${JSON.stringify(args[0])}`,
    })),
    ...fake.client.capture.mock.calls.map((args, i) => ({
      at: fake.client.capture.mock.invocationCallOrder[i] ?? 0,
      text: `capture ${String(args[0])} ${String((args[1] as { platform: string }).platform)}`,
    })),
  ];
  return calls.sort((a, b) => a.at - b.at).map(({ text }) => text);
}

afterEach(async () => {
  // A client still loading would otherwise hand its events to the next test's fakes.
  await vi.dynamicImportSettled();
  await new Promise((resolve) => setTimeout(resolve, 0));
});

beforeEach(() => {
  vi.resetModules();
  vi.clearAllMocks();
  fake.shell.inShell = true;
  fake.config.analyticsKey = `phc_${"k".repeat(43)}`;
  fake.client.init.mockReturnValue(fake.client);
  fake.getAppVersion.mockResolvedValue("0.4.5");
});

describe("AnalyticsProvider", () => {
  it("initialises once and gives its subtree the status", async () => {
    const { rerender } = await renderProvider();
    rerender();

    expect(await screen.findByText("ready")).toBeInTheDocument();
    expect(fake.client.init).toHaveBeenCalledTimes(1);
  });

  it("tells its subtree why analytics are off", async () => {
    fake.config.analyticsKey = "";
    await renderProvider();
    expect(screen.getByText(/^off: .*no analytics key/)).toBeInTheDocument();
  });

  it("registers the app version inside the shell, then sends app_started once", async () => {
    const { rerender } = await renderProvider();
    rerender();

    await waitFor(() => expect(fake.client.capture).toHaveBeenCalled());
    expect(clientCalls()).toEqual([
      'register {"app_version":"0.4.5"}',
      "capture app_started desktop",
    ]);
  });

  it("sends app_started when the version cannot be had", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    fake.getAppVersion.mockRejectedValue(new Error("bridge closed"));
    await renderProvider();

    await waitFor(() => expect(fake.client.capture).toHaveBeenCalled());
    expect(clientCalls()).toEqual(["capture app_started desktop"]);
    expect(error).toHaveBeenCalledWith("Failed to get app version:", expect.any(Error));
  });

  it("outside the shell registers no version", async () => {
    fake.shell.inShell = false;
    await renderProvider();

    await waitFor(() => expect(fake.client.capture).toHaveBeenCalled());
    expect(clientCalls()).toEqual(["capture app_started web"]);
    expect(fake.getAppVersion).not.toHaveBeenCalled();
  });
});
