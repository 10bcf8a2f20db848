import type { DeskviewBridge, EventHandler } from "../bridge/shell";

export type CommandHandler = (args: Record<string, unknown> | undefined) => unknown;

export interface FakeShell {
  /** Every command in the order it was invoked. */
  calls: Array<{ cmd: string; args: Record<string, unknown> | undefined }>;
  commands(...names: string[]): Array<{ cmd: string; args: Record<string, unknown> | undefined }>;
  /** Delivers an event to the page's current listeners. */
  dispatch(event: string, payload: unknown): void;
  listenerCount(event: string): number;
}

/**
 * Installs a stand-in for the desktop shell's bridge global. A command without a handler
 * resolves with null; a handler may throw or return a promise to fail or delay.
 */
export function installFakeShell(handlers: Record<string, CommandHandler> = {}): FakeShell {
  const calls: FakeShell["calls"] = [];
  const listeners = new Map<string, Set<EventHandler>>();

  const bridge: DeskviewBridge = {
    label: "main",
    invoke: async (cmd, args) => {
      calls.push({ cmd, args });
      const handler = handlers[cmd];
      return handler ? await handler(args) : null;
    },
    listen: async (event, handler) => {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return async () => {
        set.delete(handler);
      };
    },
    emit: async () => undefined,
  };
  window.__DESKVIEW__ = bridge;

  return {
    calls,
    commands: (...names) => calls.filter((call) => names.includes(call.cmd)),
    dispatch: (event, payload) => listeners.get(event)?.forEach((h) => h({ event, payload })),
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
  };
}

export function removeFakeShell(): void {
  delete window.__DESKVIEW__;
}
