import { shellBridge, type EventHandler, type Unlisten } from "./shell";

export async function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  return (await shellBridge().invoke(cmd, args)) as T;
}

export async function listen<T = unknown>(
  event: string,
  handler: EventHandler<T>,
): Promise<Unlisten> {
  return shellBridge().listen(event, handler as EventHandler);
}

export async function emit(event: string, payload?: unknown): Promise<void> {
  await shellBridge().emit(event, payload);
}
