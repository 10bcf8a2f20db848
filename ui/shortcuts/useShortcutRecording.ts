import { useCallback, useEffect, useRef, useState } from "react";
import { shortcutLog } from "./shortcutLog";
import { useTranslation } from "react-i18next";
import { emit } from "../bridge";
import { MODIFIERS, partsOfKeyPress } from "./accelerators";
import { performShortcutSave } from "./shortcutModel";
import { findConflictingShortcut, type ShortcutAction, type ShortcutEntry } from "./shortcutList";
import type { ShortcutListState } from "./useShortcutList";

// The click that started a recording must not cancel it.
const CLICK_WATCH_DELAY_MS = 100;

/** Marks the editor's buttons: a click on one switches or cancels through the button. */
export const SHORTCUT_BUTTON_ATTRIBUTE = "data-shortcut-button";

async function notifyRecording(active: boolean): Promise<void> {
  try {
    await emit("shortcut-recording-state", { active });
  } catch (error) {
    shortcutLog.error("Failed to notify recording state:", error);
  }
}

// WebKitGTK reports a modifier's release with that modifier still set (the X state before
// the event), so the key being released does not count as held.
function modifierStillHeld(event: KeyboardEvent): boolean {
  const key = event.key;
  return (
    (event.ctrlKey && key !== "Control") ||
    (event.metaKey && key !== "Meta" && key !== "OS" && key !== "Super") ||
    (event.altKey && key !== "Alt" && key !== "AltGraph") ||
    (event.shiftKey && key !== "Shift")
  );
}

export interface ShortcutRecording {
  recording: ShortcutAction | null;
  /** The parts pressed so far, in accelerator form. */
  pressed: string[];
  /** The button of `action` was pressed: start, switch or cancel. */
  toggle(action: ShortcutAction): void;
}

/** Records a new combination for one action at a time, then saves and announces the list. */
export function useShortcutRecording(shortcuts: ShortcutListState): ShortcutRecording {
  const { t } = useTranslation();
  const [recording, setRecording] = useState<ShortcutAction | null>(null);
  const [pressed, setPressed] = useState<string[]>([]);
  const recordingRef = useRef<ShortcutAction | null>(null);
  const pressedRef = useRef<string[]>([]);
  const listAtStart = useRef<ShortcutEntry[]>(shortcuts.list);
  const { list, setList, setError, clearErrors } = shortcuts;

  const showPressed = (parts: string[]) => {
    pressedRef.current = parts;
    setPressed(parts);
  };

  const end = useCallback(async () => {
    recordingRef.current = null;
    setRecording(null);
    showPressed([]);
    await notifyRecording(false);
  }, []);

  const toggle = useCallback(
    (action: ShortcutAction) => {
      const current = recordingRef.current;
      if (current === action) {
        void end();
        return;
      }
      recordingRef.current = action;
      setRecording(action);
      showPressed([]);
      clearErrors();
      if (current === null) {
        listAtStart.current = list;
        void notifyRecording(true);
      }
    },
    [end, list, clearErrors],
  );

  const take = useCallback(
    async (action: ShortcutAction, accelerator: string) => {
      const base = listAtStart.current;
      const other = findConflictingShortcut(accelerator, action, base);
      await end();
      if (other) {
        setError(action, { kind: "conflict", otherAction: other });
        return;
      }
      const next = base.map((entry) =>
        entry.action === action ? { ...entry, shortcut: accelerator } : entry,
      );
      setList(next);
      try {
        await performShortcutSave(next, t("tray.showWindow"));
      } catch (error) {
        shortcutLog.error("Failed to save settings:", error);
        setList(base);
      }
    },
    [end, setError, setList, t],
  );

  useEffect(() => {
    if (recording === null) return;
    const action = recording;

    const onKeyDown = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopImmediatePropagation();
      if (event.repeat || recordingRef.current !== action) return;
      const parts = partsOfKeyPress(event);
      showPressed(parts);
      const hasModifier = parts.some((part) => MODIFIERS.has(part));
      const hasKey = parts.some((part) => !MODIFIERS.has(part));
      if (hasModifier && hasKey) void take(action, parts.join("+"));
    };
    const onKeyUp = (event: KeyboardEvent) => {
      event.preventDefault();
      event.stopImmediatePropagation();
      if (!modifierStillHeld(event) && pressedRef.current.length === 1) showPressed([]);
    };
    const onClick = (event: MouseEvent) => {
      const target = event.target instanceof Element ? event.target : null;
      if (target?.closest(`[${SHORTCUT_BUTTON_ATTRIBUTE}]`)) return;
      void end();
    };
    // A window that is closed (the settings window only hides) or left for another one never
    // sees the keys, so the registrations come back at once.
    const onLeave = () => void end();
    const onVisibility = () => {
      if (document.visibilityState === "hidden") void end();
    };

    window.addEventListener("keydown", onKeyDown, true);
    window.addEventListener("keyup", onKeyUp, true);
    window.addEventListener("blur", onLeave);
    document.addEventListener("visibilitychange", onVisibility);
    const clickWatch = setTimeout(
      () => window.addEventListener("click", onClick, true),
      CLICK_WATCH_DELAY_MS,
    );
    return () => {
      window.removeEventListener("keydown", onKeyDown, true);
      window.removeEventListener("keyup", onKeyUp, true);
      window.removeEventListener("blur", onLeave);
      document.removeEventListener("visibilitychange", onVisibility);
      clearTimeout(clickWatch);
      window.removeEventListener("click", onClick, true);
    };
  }, [recording, take, end]);

  // Leaving the editor while recording gives the registrations back.
  useEffect(
    () => () => {
      if (recordingRef.current !== null) void notifyRecording(false);
    },
    [],
  );

  return { recording, pressed, toggle };
}
