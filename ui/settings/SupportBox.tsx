import { Mail, MessageCircle, type LucideIcon } from "lucide-react";
import { useTranslation } from "react-i18next";
import { config } from "../config";
import { feedbackMailUrl, openSupportLink, type PageOpener } from "./supportLinks";
import { settingsBox, settingsBoxTitle } from "./settingsStyles";

interface SupportBoxProps {
  supportEmail?: string;
  discordUrl?: string;
  /** How the page opens a link when the shell cannot. */
  fallback?: PageOpener;
}

function SupportButton(props: {
  icon: LucideIcon;
  label: string;
  detail: string;
  onClick: () => void;
}) {
  const Icon = props.icon;
  return (
    <button
      type="button"
      onClick={props.onClick}
      className="flex w-full items-center gap-3 rounded-xl bg-white/[0.05] px-4 py-3 text-left transition-colors hover:bg-white/10"
    >
      <Icon size={18} aria-hidden className="flex-none text-white/60" />
      <span className="flex min-w-0 flex-col">
        <span className="text-[13px] font-medium text-white">{props.label}</span>
        <span className="truncate text-[11px] text-white/45">{props.detail}</span>
      </span>
    </button>
  );
}

export function SupportBox({
  supportEmail = config.supportEmail,
  discordUrl = config.discordUrl,
  fallback,
}: SupportBoxProps) {
  const { t } = useTranslation();
  return (
    <section aria-label={t("settings.support.title")} className={settingsBox}>
      <h3 className={settingsBoxTitle}>{t("settings.support.title")}</h3>
      <div className="flex flex-col gap-2">
        <SupportButton
          icon={Mail}
          label={t("settings.support.email")}
          detail={supportEmail}
          onClick={() => void openSupportLink(feedbackMailUrl(supportEmail), fallback)}
        />
        <SupportButton
          icon={MessageCircle}
          label={t("settings.support.discord")}
          detail={t("settings.support.discordDescription")}
          onClick={() => void openSupportLink(discordUrl, fallback)}
        />
      </div>
    </section>
  );
}
