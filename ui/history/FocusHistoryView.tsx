import { Headphones, Timer, type LucideIcon } from "lucide-react";
import { useRef, useState, useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";
import { ExportHistoryButton, type ExportHistory } from "./ExportHistoryButton";
import type { FocusSessionStore } from "./focus/focusSessionStore";
import { FocusTab } from "./focus/FocusTab";
import {
  listeningSessionStore,
  type ListeningSessionStore,
} from "./listening/listeningSessionStore";
import { ListeningTab } from "./listening/ListeningTab";

type HistoryTab = "timer" | "listening";

const TABS: readonly { id: HistoryTab; icon: LucideIcon }[] = [
  { id: "timer", icon: Timer },
  { id: "listening", icon: Headphones },
];

interface FocusHistoryViewProps {
  store: FocusSessionStore;
  /** The listening sessions shown beside; the main window's by default. */
  listening?: ListeningSessionStore;
  now?: () => number;
  /** How "Export…" writes the history; the shell's by default. */
  exportHistory?: ExportHistory;
}

/** The Focus history section: focus sessions, and listening sessions beside them. */
export function FocusHistoryView({
  store,
  listening: givenListening,
  now = Date.now,
  exportHistory,
}: FocusHistoryViewProps) {
  const { t } = useTranslation();
  // Opens on the Timer tab every time the section is shown.
  const [tab, setTab] = useState<HistoryTab>("timer");
  const focus = useSyncExternalStore(store.subscribe, store.getState);
  const [listeningStore] = useState(() => givenListening ?? listeningSessionStore());
  const listening = useSyncExternalStore(listeningStore.subscribe, listeningStore.getState);
  const panel = useRef<HTMLDivElement>(null);

  return (
    <section aria-label={t("focusHistory.title")} className="relative flex h-full min-h-0 flex-col">
      <div role="tablist" className="flex flex-none gap-5 border-b border-white/[0.06] px-6">
        {TABS.map(({ id, icon: Icon }) => {
          const active = id === tab;
          return (
            <button
              key={id}
              type="button"
              role="tab"
              id={`history-tab-${id}`}
              aria-selected={active}
              aria-controls={`history-panel-${id}`}
              onClick={() => setTab(id)}
              className={`-mb-px flex items-center gap-1.5 border-b-2 py-2.5 text-[13px] transition-colors ${
                active
                  ? "border-white font-medium text-white"
                  : "border-transparent text-white/50 hover:text-white/80"
              }`}
            >
              <Icon size={15} aria-hidden />
              {t(`focusHistory.tabs.${id}`)}
            </button>
          );
        })}
      </div>
      <ExportHistoryButton
        what={tab === "timer" ? "focus" : "listening"}
        exportHistory={exportHistory}
      />
      <div
        ref={panel}
        role="tabpanel"
        id={`history-panel-${tab}`}
        aria-labelledby={`history-tab-${tab}`}
        className="min-h-0 flex-1 overflow-y-auto px-6 py-5"
      >
        {tab === "timer" ? (
          <FocusTab
            sessions={focus.sessions}
            stats={focus.stats}
            loaded={focus.loaded}
            now={now()}
            scrollRoot={panel}
          />
        ) : (
          <ListeningTab
            records={listening.records}
            stats={listening.stats}
            loaded={listening.loaded}
            now={now()}
            scrollRoot={panel}
          />
        )}
      </div>
    </section>
  );
}
