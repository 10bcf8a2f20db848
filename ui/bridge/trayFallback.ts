import { useEffect, useState } from "react";
import { invoke, listen } from "./core";
import { IN_SHELL, type Unlisten } from "./shell";

/** An entry of the tray menu as the shell shows it now, Show Window left out. */
export type TrayMenuEntry =
  | { kind: "separator" }
  | { kind: "item"; id: string; label: string; enabled: boolean; accelerator?: string }
  | {
      kind: "check";
      id: string;
      label: string;
      enabled: boolean;
      checked: boolean;
      accelerator?: string;
    }
  | { kind: "submenu"; id: string; label: string; enabled: boolean; items: TrayMenuEntry[] };

export const TRAY_AVAILABILITY_EVENT = "tray-availability-changed";

interface TrayAvailability {
  available: boolean;
}

const isAvailability = (value: unknown): value is TrayAvailability =>
  typeof value === "object" &&
  value !== null &&
  typeof (value as TrayAvailability).available === "boolean";

export function trayMenuEntries(): Promise<TrayMenuEntry[]> {
  return invoke<TrayMenuEntry[]>("fallback_menu_items");
}

/** Runs a tray menu item as if it had been chosen in the tray. */
export async function runTrayItem(id: string): Promise<void> {
  await invoke("run_tray_item", { id });
}

/**
 * Whether a panel shows the tray icon. True outside the shell and until the shell says
 * otherwise; the shell is asked once the event is heard, so no change is missed in between.
 */
export function useTrayAvailable(): boolean {
  const [available, setAvailable] = useState(true);

  useEffect(() => {
    if (!IN_SHELL) return;
    let active = true;
    let unlisten: Unlisten | null = null;
    // An answer to the question is older than any event heard after it was asked.
    let heard = 0;
    void (async () => {
      try {
        const stop = await listen(TRAY_AVAILABILITY_EVENT, ({ payload }) => {
          heard += 1;
          if (active && isAvailability(payload)) setAvailable(payload.available);
        });
        if (!active) {
          void stop().catch(() => undefined);
          return;
        }
        unlisten = stop;
        const asked = heard;
        const answer = await invoke("tray_availability");
        if (active && heard === asked && isAvailability(answer)) setAvailable(answer.available);
      } catch {
        // Without an answer the tray counts as shown, as it does at start.
      }
    })();
    return () => {
      active = false;
      if (unlisten) void unlisten().catch(() => undefined);
    };
  }, []);

  return available;
}
