import { useId, useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";
import type { ScreenLockRule, TimerAlerts } from "./timerAlerts";
import { useKeepAwakeStatus } from "./useKeepAwake";

const box = "rounded-2xl border border-white/10 bg-white/[0.03] p-4";

function Switch({
  label,
  checked,
  onChange,
}: {
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
}) {
  return (
    <div className="flex items-center justify-between gap-3 text-[13px]">
      <span className="font-medium">{label}</span>
      <button
        type="button"
        role="switch"
        aria-checked={checked}
        aria-label={label}
        onClick={() => onChange(!checked)}
        className={`relative h-5 w-9 flex-none rounded-full transition-colors duration-200 ${
          checked ? "bg-white" : "bg-white/15"
        }`}
      >
        <span
          aria-hidden
          className={`absolute top-0.5 left-0.5 size-4 rounded-full transition-transform duration-200 ${
            checked ? "translate-x-4 bg-black" : "bg-white"
          }`}
        />
      </button>
    </div>
  );
}

const LOCK_RULES: readonly [ScreenLockRule, string][] = [
  ["keep-running", "timerAlerts.settings.keepRunning"],
  ["pause-timer", "timerAlerts.settings.pauseTimer"],
  ["pause-all", "timerAlerts.settings.pauseAll"],
];

/** The Timer section's notification, screen lock and keep-awake settings. */
export function TimerAlertsView({ alerts }: { alerts: TimerAlerts }) {
  const { t } = useTranslation();
  const settings = useSyncExternalStore(alerts.subscribe, alerts.getState);
  const status = useKeepAwakeStatus();
  const lockId = useId();
  const unavailable = status && !status.available && status.reason;
  return (
    <div className={`${box} flex flex-col gap-3`} data-testid="timer-alerts">
      <Switch
        label={t("timerAlerts.settings.notifications")}
        checked={settings.notifications}
        onChange={(notifications) => void alerts.update({ notifications })}
      />
      <p className="-mt-2 text-[12px] text-white/45">
        {t("timerAlerts.settings.notificationsHint")}
      </p>
      {settings.notifications && (
        <Switch
          label={t("timerAlerts.settings.fiveMinutesLeft")}
          checked={settings.fiveMinutesLeft}
          onChange={(fiveMinutesLeft) => void alerts.update({ fiveMinutesLeft })}
        />
      )}
      <div className="flex items-center justify-between gap-3 text-[13px]">
        <label htmlFor={lockId} className="font-medium">
          {t("timerAlerts.settings.screenLock")}
        </label>
        <select
          id={lockId}
          value={settings.onScreenLock}
          onChange={(event) =>
            void alerts.update({ onScreenLock: event.target.value as ScreenLockRule })
          }
          className="rounded-lg bg-white/10 px-2 py-1 text-[13px] text-white outline-none focus:ring-1 focus:ring-white/30"
        >
          {LOCK_RULES.map(([rule, text]) => (
            <option key={rule} value={rule} className="bg-[#1A1A1A]">
              {t(text)}
            </option>
          ))}
        </select>
      </div>
      <Switch
        label={t("timerAlerts.settings.keepAwake")}
        checked={settings.keepAwake}
        onChange={(keepAwake) => void alerts.update({ keepAwake })}
      />
      {settings.keepAwake && unavailable && (
        <p role="note" className="-mt-2 text-[12px] text-amber-300/80">
          {t("timerAlerts.settings.keepAwakeUnavailable", { reason: status.reason })}
        </p>
      )}
    </div>
  );
}
