import { Download } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { emit, getAppVersion, invoke } from "../bridge";
import { sectionLabel } from "./preferencesSections";
import { aboutTexts, type AboutTexts } from "./preferencesTexts";
import { settingsBox } from "./settingsStyles";
import { readUpdateAnswer, type UpdateCheckStatus } from "./updateCheck";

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

/** The running version and the manual update check. */
export function AboutSection() {
  const { t, i18n } = useTranslation();
  const language = i18n.language ?? "";
  const texts = aboutTexts(language);
  const [version, setVersion] = useState("");
  const [status, setStatus] = useState<UpdateCheckStatus>("idle");
  const [checking, setChecking] = useState(false);
  const [availableVersion, setAvailableVersion] = useState<string | null>(null);
  const mounted = useRef(true);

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
    let outcome: ReturnType<typeof readUpdateAnswer>;
    try {
      outcome = readUpdateAnswer(await invoke("check_update_status"));
    } catch (error) {
      console.error("Failed to check for updates:", error);
      outcome = { status: "error", version: null };
    }
    if (!mounted.current) return;
    setStatus(outcome.status);
    setAvailableVersion(outcome.version);
    setChecking(false);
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
            <button type="button" className="btn btn-secondary gap-2" onClick={install}>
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
