import type { TFunction } from "i18next";
import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import {
  IN_SHELL,
  NOTIFICATION_EVENT,
  showNotification,
  useShellEvents,
  type NotificationNews,
} from "../bridge";
import { durationText } from "./durationText";
import type { TimerAlerts } from "./timerAlerts";
import type { TimerEngine } from "./timerEngine";
import {
  runOfNotices,
  timerNotice,
  type TimerNotice,
  type TimerNoticeAction,
} from "./timerNotices";
import type { TimerRuns } from "./timerRuns";

const ACTION_LABELS: Record<TimerNoticeAction, string> = {
  "start-break": "timerAlerts.action.startBreak",
  "skip-break": "timerAlerts.action.skipBreak",
  extend: "timerAlerts.action.extend",
};

/** The summary and body of a notice, in the interface language. */
export function noticeText(notice: TimerNotice, task: string, t: TFunction) {
  const withTask = (text: string) => (task === "" ? text : `${text} · ${task}`);
  const length = durationText(notice.seconds, t);
  const next = durationText(notice.nextSeconds ?? 0, t);
  switch (notice.kind) {
    case "focus-complete":
      return { summary: t("timerAlerts.notice.focusComplete"), body: withTask(length) };
    case "break-complete":
      return { summary: t("timerAlerts.notice.breakComplete"), body: length };
    case "break-began":
      return {
        summary: t("timerAlerts.notice.focusComplete"),
        body: `${withTask(length)}\n${t("timerAlerts.notice.breakStarted", { length: next })}`,
      };
    case "focus-began":
      return {
        summary: t("timerAlerts.notice.breakComplete"),
        body: withTask(t("timerAlerts.notice.focusStarted", { length: next })),
      };
    case "five-minutes-left":
      return { summary: t("timerAlerts.notice.fiveMinutesLeft"), body: withTask(length) };
  }
}

/**
 * Desktop notifications for the timer while the calling component lives, when the user wants
 * them: a countdown's end, an Auto Repeat phase's start, and five minutes before the end if
 * asked. A notification's buttons run the bar's handlers, for its own run only.
 */
export function useTimerNotifications(engine: TimerEngine, runs: TimerRuns, alerts: TimerAlerts) {
  const { t } = useTranslation();
  // The tag of the last notification shown: a button of an older one does nothing.
  const tagRef = useRef<string | null>(null);

  useEffect(() => {
    if (!IN_SHELL) return;
    let previous = engine.getState();
    let run: number | null = null;
    return engine.subscribe(() => {
      const next = engine.getState();
      run = runOfNotices(previous, next, run);
      const { notifications, fiveMinutesLeft } = alerts.getState();
      const notice = notifications ? timerNotice(previous, next, { fiveMinutesLeft }) : null;
      previous = next;
      if (!notice || run === null) return;
      const tag = `timer-${run}`;
      tagRef.current = tag;
      const { summary, body } = noticeText(notice, runs.taskDescription(), t);
      showNotification({
        tag,
        summary,
        body,
        actions: notice.actions.map((id) => ({ id, label: t(ACTION_LABELS[id]) })),
      }).catch((error: unknown) => console.warn("The timer's notification failed:", error));
    });
  }, [engine, runs, alerts, t, tagRef]);

  useShellEvents(
    IN_SHELL
      ? [
          [
            NOTIFICATION_EVENT,
            ({ payload }: { payload: NotificationNews }) => {
              if (!("action" in payload) || payload.tag !== tagRef.current) return;
              runNoticeAction(runs, payload.action);
            },
          ],
        ]
      : [],
    [runs, tagRef],
  );
}

function runNoticeAction(runs: TimerRuns, action: string) {
  if (action === "extend") runs.handleExtend();
  else if (action === "start-break") runs.handleStartBreak();
  else if (action === "skip-break") runs.handleSkipBreak();
}
