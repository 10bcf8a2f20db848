import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { ErrorBoundary } from "./ErrorBoundary";

const failure = new Error("broken section");

// React renders a failing tree more than once, so the fault is a switch, not a count.
const fault = { on: true };

function Flaky() {
  if (fault.on) throw failure;
  return <p>Section content</p>;
}

beforeEach(() => {
  fault.on = true;
  // React reports caught render errors as well; keep the output readable.
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});

describe("ErrorBoundary", () => {
  it.each([
    ["no fallback", undefined],
    ["a null fallback", null],
    ["an empty fallback", ""],
  ])("shows the default notice with %s", (_case, fallback) => {
    render(
      <ErrorBoundary fallback={fallback}>
        <Flaky />
      </ErrorBoundary>,
    );
    expect(screen.getByText("Something went wrong")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Retry" })).toBeInTheDocument();
    expect(screen.queryByText("Section content")).not.toBeInTheDocument();
  });

  it("shows its fallback instead of the default notice", () => {
    render(
      <ErrorBoundary fallback={<p>Custom fallback</p>}>
        <Flaky />
      </ErrorBoundary>,
    );
    expect(screen.getByText("Custom fallback")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Retry" })).not.toBeInTheDocument();
  });

  it("logs the error with the component trace and passes both to onError", () => {
    const onError = vi.fn();
    render(
      <ErrorBoundary onError={onError}>
        <Flaky />
      </ErrorBoundary>,
    );
    expect(onError).toHaveBeenCalled();
    const [error, info] = onError.mock.calls[0]!;
    expect(error).toBe(failure);
    expect(info.componentStack).toContain("Flaky");
    expect(console.error).toHaveBeenCalledWith("[ErrorBoundary] Caught error:", failure, info);
  });

  it("creates the children again on Retry", async () => {
    render(
      <ErrorBoundary>
        <Flaky />
      </ErrorBoundary>,
    );
    fault.on = false;
    await userEvent.click(screen.getByRole("button", { name: "Retry" }));
    expect(screen.getByText("Section content")).toBeInTheDocument();
    expect(screen.queryByText("Something went wrong")).not.toBeInTheDocument();
  });

  it("leaves the rest of the page working when one section fails", () => {
    render(
      <>
        <ErrorBoundary>
          <Flaky />
        </ErrorBoundary>
        <p>Other section</p>
      </>,
    );
    expect(screen.getByText("Other section")).toBeInTheDocument();
    expect(screen.getByText("Something went wrong")).toBeInTheDocument();
  });
});
