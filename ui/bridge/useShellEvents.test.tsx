import { render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { DeskviewBridge, EventHandler, Unlisten } from "./shell";
import { useShellEvents, type EventSubscription } from "./useShellEvents";

interface PendingListen {
  event: string;
  handler: EventHandler;
  unlisten: ReturnType<typeof vi.fn<Unlisten>>;
  resolve(): void;
  reject(error: unknown): void;
}

// A bridge whose subscriptions complete only when the test says so.
function installControlledBridge() {
  const pending: PendingListen[] = [];
  const bridge: Partial<DeskviewBridge> = {
    listen: (event, handler) =>
      new Promise<Unlisten>((resolve, reject) => {
        const unlisten = vi.fn<Unlisten>(async () => undefined);
        pending.push({ event, handler, unlisten, resolve: () => resolve(unlisten), reject });
      }),
  };
  window.__DESKVIEW__ = bridge as DeskviewBridge;
  return pending;
}

interface SubscriberProps {
  subscriptions: EventSubscription[];
  dep: number;
  onSubscribed?: () => void;
}

function Subscriber({ subscriptions, dep, onSubscribed }: SubscriberProps) {
  useShellEvents(subscriptions, [dep], onSubscribed);
  return null;
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
const three: EventSubscription[] = [
  ["first", () => undefined],
  ["second", () => undefined],
  ["third", () => undefined],
];

afterEach(() => {
  delete window.__DESKVIEW__;
});

describe("useShellEvents", () => {
  it("subscribes one event at a time and releases all of them on unmount", async () => {
    const pending = installControlledBridge();
    const view = render(<Subscriber subscriptions={three} dep={1} />);
    await flush();
    expect(pending.map((p) => p.event)).toEqual(["first"]);

    pending[0]!.resolve();
    await flush();
    pending[1]!.resolve();
    await flush();
    pending[2]!.resolve();
    await flush();
    expect(pending.map((p) => p.event)).toEqual(["first", "second", "third"]);
    expect(pending.every((p) => p.unlisten.mock.calls.length === 0)).toBe(true);

    view.unmount();
    expect(pending.map((p) => p.unlisten.mock.calls.length)).toEqual([1, 1, 1]);
  });

  it("reports the set in place only once its last subscription completes", async () => {
    const pending = installControlledBridge();
    const onSubscribed = vi.fn();
    const view = render(<Subscriber subscriptions={three} dep={1} onSubscribed={onSubscribed} />);
    for (const index of [0, 1]) {
      await flush();
      pending[index]!.resolve();
    }
    await flush();
    expect(onSubscribed).not.toHaveBeenCalled();
    pending[2]!.resolve();
    await flush();
    expect(onSubscribed).toHaveBeenCalledTimes(1);
    view.unmount();
  });

  it("releases a subscription that completes after unmount and subscribes nothing more", async () => {
    const pending = installControlledBridge();
    const view = render(<Subscriber subscriptions={three} dep={1} />);
    await flush();
    pending[0]!.resolve();
    await flush();
    expect(pending).toHaveLength(2);

    view.unmount();
    expect(pending[0]!.unlisten).toHaveBeenCalledTimes(1);
    expect(pending[1]!.unlisten).not.toHaveBeenCalled();

    pending[1]!.resolve();
    await flush();
    expect(pending[1]!.unlisten).toHaveBeenCalledTimes(1);
    expect(pending).toHaveLength(2);
  });

  it("renews the subscriptions when a dependency changes, even mid set-up", async () => {
    const pending = installControlledBridge();
    const view = render(<Subscriber subscriptions={three} dep={1} />);
    await flush();
    pending[0]!.resolve();
    await flush();

    view.rerender(<Subscriber subscriptions={three} dep={2} />);
    await flush();
    expect(pending[0]!.unlisten).toHaveBeenCalledTimes(1);
    expect(pending.map((p) => p.event)).toEqual(["first", "second", "first"]);

    pending[1]!.resolve();
    await flush();
    expect(pending[1]!.unlisten).toHaveBeenCalledTimes(1);
    expect(pending).toHaveLength(3);
    view.unmount();
  });

  it("ends the set-up silently on a failure and keeps what was subscribed until clean-up", async () => {
    const pending = installControlledBridge();
    const view = render(<Subscriber subscriptions={three} dep={1} />);
    await flush();
    pending[0]!.resolve();
    await flush();
    pending[1]!.reject(new Error("refused"));
    await flush();
    expect(pending).toHaveLength(2);
    expect(pending[0]!.unlisten).not.toHaveBeenCalled();

    view.unmount();
    expect(pending[0]!.unlisten).toHaveBeenCalledTimes(1);
  });
});
