import { FileAudio, Trash2 } from "lucide-react";
import { useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import type { OwnSound } from "../../bridge";
import { useDismissOnEscape } from "../../components/escapeKey";
import { validName } from "./ownSoundActions";

interface OwnSoundRowProps {
  sound: OwnSound;
  onRename: (id: string, name: string) => Promise<void>;
  onRemove: (id: string) => Promise<void>;
}

const rowButton =
  "flex-none rounded-lg px-2.5 py-1 text-[12px] font-medium transition-colors disabled:opacity-40";

function formatLength(seconds: number): string {
  const whole = Math.max(0, Math.round(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

/** One own sound: its name, editable in place, its length, and Remove with a confirmation. */
export function OwnSoundRow({ sound, onRename, onRemove }: OwnSoundRowProps) {
  const { t } = useTranslation();
  // The name being typed; null while the field shows the sound's name.
  const [draft, setDraft] = useState<string | null>(null);
  const [error, setError] = useState<"length" | "rename" | "remove" | null>(null);
  // Set by Escape for the blur that follows it, which then keeps the name as it was.
  const cancelled = useRef(false);
  const [confirming, setConfirming] = useState(false);
  const [removing, setRemoving] = useState(false);

  useDismissOnEscape(confirming, () => setConfirming(false));

  const commit = () => {
    const typed = draft;
    setDraft(null);
    if (cancelled.current || typed === null) {
      cancelled.current = false;
      return;
    }
    const name = validName(typed);
    if (name === null) {
      setError("length");
      return;
    }
    setError(null);
    if (name === sound.name) return;
    onRename(sound.id, name).catch(() => setError("rename"));
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    // Keys that end a composition (Korean, for one) belong to it.
    if (event.nativeEvent.isComposing) return;
    if (event.key === "Enter") {
      event.preventDefault();
      event.currentTarget.blur();
    } else if (event.key === "Escape") {
      // Handled here, so the view around the field stays open.
      event.preventDefault();
      cancelled.current = true;
      setError(null);
      event.currentTarget.blur();
    }
  };

  const remove = () => {
    setRemoving(true);
    onRemove(sound.id).catch(() => {
      setRemoving(false);
      setConfirming(false);
      setError("remove");
    });
  };

  return (
    <li className="flex flex-col gap-1 rounded-xl bg-white/[0.035] px-3 py-2">
      <div className="flex items-center gap-2.5">
        <FileAudio size={14} aria-hidden className="flex-none text-white/50" />
        <input
          type="text"
          value={draft ?? sound.name}
          aria-label={t("ownSounds.name", { name: sound.name })}
          aria-invalid={error === "length" || undefined}
          onFocus={() => {
            cancelled.current = false;
            setDraft(sound.name);
          }}
          onChange={(event) => setDraft(event.target.value)}
          onKeyDown={onKeyDown}
          onBlur={commit}
          className="min-w-0 flex-1 rounded-md bg-transparent px-1.5 py-1 text-[13px] text-white outline-none hover:bg-white/5 focus:bg-white/10 focus:ring-1 focus:ring-white/30"
        />
        <span className="flex-none text-[11px] text-white/40 tabular-nums">
          {formatLength(sound.durationSeconds)}
        </span>
        {!confirming && (
          <button
            type="button"
            title={t("ownSounds.remove")}
            aria-label={`${t("ownSounds.remove")} ${sound.name}`}
            onClick={() => setConfirming(true)}
            className="flex-none rounded-md p-1.5 text-white/30 transition-colors hover:bg-red-500/10 hover:text-red-400"
          >
            <Trash2 size={13} aria-hidden />
          </button>
        )}
      </div>
      {confirming && (
        <div
          role="group"
          aria-label={t("ownSounds.removeConfirm", { name: sound.name })}
          className="flex items-center gap-2 pl-6"
        >
          <span className="min-w-0 flex-1 text-[12px] break-keep text-white/70">
            {t("ownSounds.removeConfirm", { name: sound.name })}
          </span>
          <button
            type="button"
            disabled={removing}
            onClick={remove}
            className={`${rowButton} bg-red-500/80 text-white hover:bg-red-500`}
          >
            {t("ownSounds.remove")}
          </button>
          <button
            type="button"
            disabled={removing}
            onClick={() => setConfirming(false)}
            className={`${rowButton} text-white/60 hover:bg-white/10 hover:text-white`}
          >
            {t("ownSounds.cancel")}
          </button>
        </div>
      )}
      {error && (
        <p role="alert" className="pl-6 text-[11px] text-red-300">
          {error === "length"
            ? t("ownSounds.nameLength")
            : error === "rename"
              ? t("ownSounds.renameFailed")
              : t("ownSounds.removeFailed", { name: sound.name })}
        </p>
      )}
    </li>
  );
}
