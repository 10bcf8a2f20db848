import { useCallback, useEffect, useState } from "react";
import { shortcutLog } from "./shortcutLog";
import { emit, IN_SHELL, listen } from "../bridge";
import { bootstrapShortcuts } from "./shortcutModel";
import { REGISTRATION_QUERY, type RegistrationResult } from "./shortcutRegistrar";
import { DEFAULT_SHORTCUTS, type ShortcutAction, type ShortcutEntry } from "./shortcutList";

export type RowError = { kind: "conflict"; otherAction: ShortcutAction } | { kind: "registration" };

export interface ShortcutListState {
  /** True until the stored list has been read; show a spinner meanwhile. */
  loading: boolean;
  list: ShortcutEntry[];
  errors: Partial<Record<ShortcutAction, RowError>>;
  /** Recording needs the shell's system-wide shortcuts. */
  canRecord: boolean;
  setList(list: ShortcutEntry[]): void;
  setError(action: ShortcutAction, error: RowError): void;
  clearErrors(): void;
}

function withoutRegistrationErrors(
  errors: ShortcutListState["errors"],
): ShortcutListState["errors"] {
  return Object.fromEntries(
    Object.entries(errors).filter(([, error]) => error.kind !== "registration"),
  );
}

async function askForRegistrationResult(): Promise<void> {
  try {
    await emit(REGISTRATION_QUERY);
  } catch (error) {
    shortcutLog.error("Failed to ask for the shortcut status:", error);
  }
}

const defaults = () => DEFAULT_SHORTCUTS.map((entry) => ({ ...entry }));

function isRegistrationResult(payload: unknown): payload is RegistrationResult {
  if (typeof payload !== "object" || payload === null) return false;
  const result = payload as Partial<RegistrationResult>;
  return typeof result.success === "boolean" && Array.isArray(result.shortcuts);
}

/**
 * The shortcut list the editor shows: read (and corrected) on every appearance, then
 * replaced by what the registrar reports after each registration pass; on appearing it asks
 * for the last report, so entries refused before it was shown have their error lines.
 */
export function useShortcutList(inShell: boolean = IN_SHELL): ShortcutListState {
  const [loading, setLoading] = useState(inShell);
  const [list, setList] = useState<ShortcutEntry[]>(defaults);
  const [errors, setErrors] = useState<ShortcutListState["errors"]>({});

  useEffect(() => {
    if (!inShell) return;
    let unlisten: (() => Promise<void>) | null = null;
    let active = true;
    const listening = listen("shortcuts-registration-result", ({ payload }) => {
      if (!isRegistrationResult(payload)) return;
      setList(payload.shortcuts);
      // A pass that failed as a whole says nothing about the rows.
      if (!Array.isArray(payload.failures)) return;
      const refused = payload.failures.map(({ action }) => action);
      // A conflict line stays: the restore that follows a refused combination succeeds.
      setErrors((current) => ({
        ...withoutRegistrationErrors(current),
        ...Object.fromEntries(refused.map((action) => [action, { kind: "registration" }])),
      }));
    })
      .then((release) => {
        if (active) unlisten = release;
        else void release().catch(() => undefined);
      })
      .catch((error: unknown) => shortcutLog.error("Failed to listen for shortcut status:", error));
    const loading = bootstrapShortcuts()
      .then((stored) => {
        if (active) setList(stored);
      })
      .catch((error: unknown) => shortcutLog.error("Failed to load settings:", error))
      .finally(() => {
        if (active) setLoading(false);
      });
    // The registrar's last pass may have refused entries before this editor appeared.
    void Promise.all([listening, loading]).then(() => {
      if (active) void askForRegistrationResult();
    });
    return () => {
      active = false;
      void unlisten?.().catch(() => undefined);
    };
  }, [inShell]);

  const setError = useCallback(
    (action: ShortcutAction, error: RowError) =>
      setErrors((current) => ({ ...current, [action]: error })),
    [],
  );
  const clearErrors = useCallback(() => setErrors({}), []);

  return { loading, list, errors, canRecord: inShell, setList, setError, clearErrors };
}
