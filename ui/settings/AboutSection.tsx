import { Download } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import {
  emit,
  getAppVersion,
  invoke,
  IN_SHELL,
  useShellEvents,
  type EventSubscription,
} from "../bridge";
import { sectionLabel } from "./preferencesSections";
import { aboutTexts, type AboutTexts } from "./preferencesTexts";
import { settingsBox } from "./settingsStyles";
import {
  readUpdateAnswer,
  readUpdateState,
  type SharedUpdateState,
  type UpdateCheckOutcome,
  type UpdateCheckStatus,
} from "./updateCheck";

const MONOGRAM = "Mu";

function statusLine(
  status: UpdateCheckStatus,
  version: string | null,
  texts: AboutTexts,
  selfUpdateOff: string,
): string | null {
  switch (status) {
    case "latest":
      return texts.upToDate;
    case "available":
      return texts.available.replace("{version}", version ?? "");
    case "error":
      return texts.checkFailed;
    case "off":
      return selfUpdateOff;
    case "idle":
      return null;
  }
}

/**
 * The running version and the manual update check. The update state is the shell's one
 * state, which the tray shows too: read when the section opens, followed while it is open,
 * and set by this section's check as by the startup check.
 */
export function AboutSection() {
  const { t, i18n } = useTranslation();
  const language = i18n.language ?? "";
  const texts = aboutTexts(language);
  const [version, setVersion] = useState("");
  const [status, setStatus] = useState<UpdateCheckStatus>("idle");
  const [checking, setChecking] = useState(false);
  const [availableVersion, setAvailableVersion] = useState<string | null>(null);
  const [downloading, setDownloading] = useState(false);
  const mounted = useRef(true);
  // A state the shell sent is newer than the answer to the read made as the section opened.
  const heardState = useRef(false);

  const showOutcome = useCallback(({ status, version }: UpdateCheckOutcome) => {
    setStatus(status);
    setAvailableVersion(version);
    setChecking(false);
    setDownloading(false);
  }, []);

  const showState = useCallback(
    (state: SharedUpdateState | null) => {
      if (!state) return;
      if (state.kind === "outcome") {
        showOutcome(state.outcome);
      } else if (state.kind === "checking") {
        setChecking(true);
        setStatus("idle");
        setAvailableVersion(null);
      } else {
        setChecking(false);
        setDownloading(true);
      }
    },
    [showOutcome],
  );

  const followed: EventSubscription[] = IN_SHELL
    ? [
        [
          "update-state-changed",
          ({ payload }) => {
            heardState.current = true;
            showState(readUpdateState(payload));
          },
        ],
      ]
    : [];
  useShellEvents(followed, [showState]);

  useEffect(() => {
    if (!IN_SHELL) return;
    invoke("update_state")
      .then((state) => {
        if (mounted.current && !heardState.current) showState(readUpdateState(state));
      })
      .catch((error: unknown) => console.error("Failed to read the update state:", error));
  }, [showState]);

  useEffect(() => {
    mounted.current = true;
    getAppVersion()
      .then((text) => {
        if (mounted.current && typeof text === "string") setVersion(text);
      })
      .catch((error: unknown) => console.error("Failed to read the app version:", error));
    return () => {
      mounted.current = false;
    };
  }, []);

  const check = async () => {
    setChecking(true);
    setStatus("idle");
    setAvailableVersion(null);
    let outcome: UpdateCheckOutcome;
    try {
      outcome = readUpdateAnswer(await invoke("check_update_status"));
    } catch (error) {
      // The shell has logged why its check failed.
      console.error("Failed to check for updates:", error);
      outcome = { status: "error", version: null };
    }
    if (mounted.current) showOutcome(outcome);
  };

  const install = () => {
    emit("trigger-update-install").catch((error: unknown) =>
      console.error("Failed to start the update:", error),
    );
  };

  const line = statusLine(status, availableVersion, texts, t("update.selfUpdateOff"));

  return (
    <section
      aria-label={sectionLabel("about", language)}
      className="flex h-full min-h-0 flex-col gap-5 overflow-y-auto p-6 text-white"
    >
      <div className="flex items-center gap-4">
        <div
          aria-hidden
          className="flex size-14 flex-none items-center justify-center rounded-2xl border border-white/10 bg-gradient-to-br from-white/15 to-white/[0.04] text-xl font-semibold tracking-tight select-none"
        >
          {MONOGRAM}
        </div>
        <div className="flex flex-col gap-0.5">
          <span className="text-lg font-semibold">Murmel</span>
          <span data-testid="app-version" className="text-[13px] text-white/50 tabular-nums">
            {`${texts.version} ${version}`.trimEnd()}
          </span>
        </div>
      </div>

      <p className="text-[13px] text-white/60">{texts.tagline}</p>

      <div className={settingsBox}>
        <div className="flex flex-wrap items-center gap-2">
          <button
            type="button"
            className="btn btn-primary"
            disabled={checking}
            onClick={() => void check()}
          >
            {checking ? texts.checking : texts.checkForUpdates}
          </button>
          {status === "available" && (
            <button
              type="button"
              className="btn btn-secondary gap-2"
              disabled={downloading}
              onClick={install}
            >
              <Download size={15} aria-hidden />
              {texts.installUpdate}
            </button>
          )}
        </div>
        {line && (
          <p
            role="status"
            className={`text-[13px] ${status === "error" ? "text-red-300/90" : "text-white/60"}`}
          >
            {line}
          </p>
        )}
      </div>
    </section>
  );
}
