import { X } from "lucide-react";
import { useEffect, useState, useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";
import { IN_SHELL, useShellEvents } from "../../bridge";
import { TAKES_CLICKS } from "../../components/inputRegion";
import { mainWindowSteps } from "../bar/windowSteps";
import type { DismissalStorage } from "./dismissal";
import { NoticeWindowResizer } from "./noticeWindow";
import { systemClock, UpdateNotice as NoticeModel, type NoticeClock } from "./updateNotice";

export interface UpdateNoticeProps {
  /** Starts the shell's install flow; called before the notice closes. */
  onInstall: () => void;
  /** Told when the window has taken (true) or given back (false) the notice's extra height. */
  onWindowEnlargedChange?: (enlarged: boolean) => void;
  clock?: NoticeClock;
  storage?: () => DismissalStorage;
}

const ease = "300ms cubic-bezier(0.4,0,0.2,1)";

/** The pill at the top of the main window that offers a newer version; shell only. */
export function UpdateNotice({
  onInstall,
  onWindowEnlargedChange,
  clock = systemClock,
  storage = () => window.localStorage,
}: UpdateNoticeProps) {
  const { t } = useTranslation();
  const [notice] = useState(() => {
    const resizer = new NoticeWindowResizer(mainWindowSteps);
    return new NoticeModel({
      clock,
      storage,
      resizeWindow: (change, applied) => void resizer.resize(change, applied),
    });
  });
  const { version, visible, closed } = useSyncExternalStore(notice.subscribe, notice.getState);

  useEffect(() => notice.start(), [notice]);
  useEffect(
    () => (onWindowEnlargedChange ? notice.watchWindow(onWindowEnlargedChange) : undefined),
    [notice, onWindowEnlargedChange],
  );
  useShellEvents(
    IN_SHELL
      ? [
          [
            "update-available",
            ({ payload }: { payload: unknown }) => {
              if (typeof payload === "string") notice.offer(payload);
            },
          ],
        ]
      : [],
    [notice],
  );

  if (version === null || closed) return null;
  return (
    <div
      role="status"
      data-testid="update-notice"
      {...TAKES_CLICKS}
      style={{ transition: `opacity ${ease}, translate ${ease}` }}
      className={`fixed top-1 left-1/2 z-50 flex -translate-x-1/2 items-center gap-1.5 rounded-full border border-[rgb(255_255_255/0.15)] bg-[#1A1A1A] px-2.5 py-1 text-[11px] leading-none whitespace-nowrap select-none ${
        visible ? "translate-y-0 opacity-100" : "pointer-events-none -translate-y-1 opacity-0"
      }`}
    >
      <span aria-hidden className="size-1.5 flex-none rounded-full bg-[#05df72]" />
      <span className="text-[rgb(255_255_255/0.6)]">v{version}</span>
      <button
        type="button"
        onClick={() => {
          onInstall();
          notice.close(false);
        }}
        className="rounded-full bg-[rgb(255_255_255/0.1)] px-1.5 py-0.5 text-[rgb(255_255_255/0.7)] transition-colors hover:bg-[rgb(255_255_255/0.2)] hover:text-[rgb(255_255_255/0.9)]"
      >
        {t("update.install")}
      </button>
      <button
        type="button"
        aria-label={t("common.close")}
        title={t("common.close")}
        onClick={() => notice.close(true)}
        className="flex text-[rgb(255_255_255/0.25)] transition-colors hover:text-[rgb(255_255_255/0.5)]"
      >
        <X size={10} aria-hidden />
      </button>
    </div>
  );
}
