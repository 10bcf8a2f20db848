import type { AudioModeName } from "../audioMode";

interface ModeSwitchProps {
  mode: AudioModeName;
  onSwitch: () => void;
}

/** Lofi on the left, Nature on the right; fixed English texts in every language. */
export function ModeSwitch({ mode, onSwitch }: ModeSwitchProps) {
  const tooltip = mode === "lofi" ? "Switch to Nature" : "Switch to Lofi";
  return (
    <button
      type="button"
      title={tooltip}
      aria-label={tooltip}
      onClick={onSwitch}
      className="group flex flex-none items-center gap-2 rounded-full py-1 pr-1 pl-0.5"
    >
      <span className="relative h-4 w-7 flex-none rounded-full bg-white/10 transition-colors group-hover:bg-white/15">
        <span
          className={`absolute top-0.5 left-0.5 size-3 rounded-full bg-white shadow-sm transition-transform duration-200 ${
            mode === "noise" ? "translate-x-3" : "translate-x-0"
          }`}
        />
      </span>
      <span className="min-w-10 text-left text-[11px] font-medium text-white/70">
        {mode === "lofi" ? "Lofi" : "Nature"}
      </span>
    </button>
  );
}
