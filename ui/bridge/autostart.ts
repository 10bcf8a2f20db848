import { invoke } from "./core";

export function isAutostartEnabled(): Promise<boolean> {
  return invoke<boolean>("autostart|is_enabled");
}

export async function enableAutostart(): Promise<void> {
  await invoke("autostart|enable");
}

export async function disableAutostart(): Promise<void> {
  await invoke("autostart|disable");
}
