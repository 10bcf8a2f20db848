export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
}

export type EventHandler<T = unknown> = (event: ShellEvent<T>) => void;

export type Unlisten = () => Promise<void>;

export interface DeskviewBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: EventHandler): Promise<Unlisten>;
  emit(event: string, payload?: unknown): Promise<void>;
  label: string;
}

declare global {
  interface Window {
    __DESKVIEW__?: DeskviewBridge;
    __DESKVIEW_INTERNALS__?: { dispatch(event: string, payload: unknown): void };
  }
}

/** True when the page runs inside the desktop shell; decided once, when the page loads. */
export const IN_SHELL: boolean =
  typeof window !== "undefined" && ("__DESKVIEW__" in window || "__DESKVIEW_INTERNALS__" in window);

export class ShellUnavailableError extends Error {
  constructor() {
    super("The desktop shell is not available");
    this.name = "ShellUnavailableError";
  }
}

export function shellBridge(): DeskviewBridge {
  const bridge = typeof window === "undefined" ? undefined : window.__DESKVIEW__;
  if (!bridge) throw new ShellUnavailableError();
  return bridge;
}
