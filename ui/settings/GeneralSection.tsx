import { useTranslation } from "react-i18next";
import type { Language } from "../bridge/language";
import { sectionLabel } from "./preferencesSections";
import { useMediaControls } from "./mediaControls";
import { generalTexts, isKoreanCode } from "./preferencesTexts";
import { SettingsContent, type SettingsContentProps } from "./SettingsContent";
import { settingsBox } from "./settingsStyles";
import { useLaunchAtLogin } from "./useLaunchAtLogin";

const LANGUAGE_BUTTONS: ReadonlyArray<{ code: Language; label: string }> = [
  { code: "ko", label: "한국어" },
  { code: "en", label: "English" },
];

type GeneralSectionProps = Pick<SettingsContentProps, "shortcuts" | "shortcutsLoading">;

function Switch(props: {
  label: string;
  checked: boolean;
  disabled: boolean;
  onChange: (checked: boolean) => void;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-label={props.label}
      aria-checked={props.checked}
      disabled={props.disabled}
      onClick={() => props.onChange(!props.checked)}
      className={`relative h-5 w-9 flex-none rounded-full transition-colors duration-200 disabled:cursor-default disabled:opacity-40 ${
        props.checked ? "bg-white" : "bg-white/15"
      }`}
    >
      <span
        aria-hidden
        className={`absolute top-0.5 left-0.5 size-4 rounded-full transition-transform duration-200 ${
          props.checked ? "translate-x-4 bg-black" : "bg-white"
        }`}
      />
    </button>
  );
}

/** Interface language, launch at login, media controls, then the shortcuts and support boxes. */
export function GeneralSection({ shortcuts, shortcutsLoading }: GeneralSectionProps) {
  const { t, i18n } = useTranslation();
  const language = i18n.language ?? "";
  const korean = isKoreanCode(language);
  const texts = generalTexts(language);
  // Read again whenever the language switches between Korean and another one.
  const login = useLaunchAtLogin(korean);
  const media = useMediaControls();
  const errorText =
    login.error === "load" ? texts.loadError : login.error === "save" ? texts.saveError : null;

  return (
    <section
      aria-label={sectionLabel("general", language)}
      className="flex h-full min-h-0 flex-col gap-4 overflow-y-auto p-6 text-white"
    >
      <div className={settingsBox}>
        <div className="flex items-center justify-between gap-3">
          <span id="general-language" className="text-[13px] font-medium">
            {texts.language}
          </span>
          <div
            role="group"
            aria-labelledby="general-language"
            className="flex gap-1 rounded-xl bg-white/[0.06] p-1"
          >
            {LANGUAGE_BUTTONS.map(({ code, label }) => {
              const pressed = code === "ko" ? korean : !korean;
              return (
                <button
                  key={code}
                  type="button"
                  lang={code}
                  aria-pressed={pressed}
                  onClick={() => void i18n.changeLanguage(code)}
                  className={`rounded-lg px-3 py-1.5 text-[13px] transition-colors ${
                    pressed ? "bg-white text-black" : "text-white/60 hover:text-white"
                  }`}
                >
                  {label}
                </button>
              );
            })}
          </div>
        </div>
        <div className="h-px bg-white/[0.06]" />
        <div className="flex items-center justify-between gap-3">
          <span className="text-[13px] font-medium">{texts.startAtLogin}</span>
          <Switch
            label={texts.startAtLogin}
            checked={login.enabled === true}
            disabled={login.enabled === null || login.saving}
            onChange={login.set}
          />
        </div>
        {errorText && (
          <p role="alert" className="text-[12px] text-red-300/90">
            {errorText}
          </p>
        )}
        <div className="h-px bg-white/[0.06]" />
        <div className="flex items-center justify-between gap-3">
          <div className="flex flex-col gap-0.5">
            <span className="text-[13px] font-medium">{t("settings.mediaControls.label")}</span>
            <span className="text-[12px] text-white/50">{t("settings.mediaControls.hint")}</span>
          </div>
          <Switch
            label={t("settings.mediaControls.label")}
            checked={media.on === true}
            disabled={media.on === null || media.saving}
            onChange={media.set}
          />
        </div>
        {media.failed && (
          <p role="alert" className="text-[12px] text-red-300/90">
            {t("settings.mediaControls.saveError")}
          </p>
        )}
      </div>
      <SettingsContent
        shortcuts={shortcuts}
        shortcutsLoading={shortcutsLoading}
        showTitle={false}
      />
    </section>
  );
}
