import { Check, Menu } from "lucide-react";
import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type KeyboardEvent,
} from "react";
import { useTranslation } from "react-i18next";
import { TAKES_CLICKS } from "../../components/inputRegion";
import { runTrayItem, trayMenuEntries, useTrayAvailable, type TrayMenuEntry } from "../../bridge";
import { MenuRoom } from "./menuRoom";
import { mainWindowSteps } from "./windowSteps";

/** Room kept free below the open menu, and its gap to the bar, in points. */
const MENU_MARGIN = 12;
const MENU_GAP = 6;
const MENU_ITEMS = "[role^='menuitem']:not([aria-disabled='true'])";

const ignore = () => undefined;

/**
 * The tray menu in the bar, for desktops where no panel shows the tray icon. Renders nothing
 * while the icon can be seen.
 */
export function FallbackMenu() {
  return useTrayAvailable() ? null : <FallbackMenuButton />;
}

function FallbackMenuButton() {
  const { t } = useTranslation();
  const [entries, setEntries] = useState<TrayMenuEntry[] | null>(null);
  const [roomMade, setRoomMade] = useState(false);
  // From the button's top to just below the bar, which is taller than the button.
  const [menuTop, setMenuTop] = useState<number | undefined>(undefined);
  const [room] = useState(() => new MenuRoom(mainWindowSteps));
  const wrapper = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const popup = useRef<HTMLDivElement>(null);
  const open = entries !== null;

  const close = useCallback(async () => {
    setEntries(null);
    setRoomMade(false);
    await room.shrink();
  }, [room]);

  const toggle = async () => {
    if (open) {
      await close();
      return;
    }
    // The labels are the tray's own, read as the menu opens, so they are always current.
    const current = await trayMenuEntries().catch(() => null);
    if (!current) return;
    const bar = wrapper.current?.closest("[data-testid='floating-bar']");
    const own = wrapper.current?.getBoundingClientRect();
    if (bar && own) setMenuTop(bar.getBoundingClientRect().bottom - own.top + MENU_GAP);
    setEntries(current);
  };

  const choose = async (id: string) => {
    // The window is back to its size before the item may open a view that resizes it.
    await close();
    button.current?.focus();
    await runTrayItem(id).catch((error: unknown) =>
      console.error("fallback menu item failed", error),
    );
  };

  // The window grows below the bar to hold the menu. The bar is centred in the window, so the
  // page keeps the new height as padding under it: the bar stays where it was.
  useLayoutEffect(() => {
    if (!open || !popup.current) return;
    const page = wrapper.current?.closest<HTMLElement>(".page-main") ?? null;
    const height = window.innerHeight;
    if (page) page.style.paddingBottom = `calc(100vh - ${height}px)`;
    const extra = Math.ceil(popup.current.getBoundingClientRect().bottom + MENU_MARGIN - height);
    let current = true;
    void room.grow(extra).then(() => {
      if (!current) return;
      setRoomMade(true);
      popup.current?.querySelector<HTMLElement>(MENU_ITEMS)?.focus();
    });
    return () => {
      current = false;
      void room.shrink().then(() => {
        if (page) page.style.paddingBottom = "";
      });
    };
  }, [open, room]);

  useEffect(() => {
    if (!open) return;
    const closeOutside = (event: MouseEvent) => {
      if (event.target instanceof Node && wrapper.current?.contains(event.target)) return;
      void close();
    };
    document.addEventListener("mousedown", closeOutside, true);
    return () => document.removeEventListener("mousedown", closeOutside, true);
  }, [open, close]);

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Escape") {
      event.preventDefault();
      void close();
      button.current?.focus();
      return;
    }
    const step = { ArrowDown: 1, ArrowUp: -1 }[event.key];
    if (!step || !popup.current) return;
    event.preventDefault();
    const items = [...popup.current.querySelectorAll<HTMLElement>(MENU_ITEMS)];
    const at = items.indexOf(document.activeElement as HTMLElement);
    items[(at + step + items.length) % items.length]?.focus();
  };

  const label = t("tray.menu");
  return (
    <div ref={wrapper} className="relative flex flex-none" onKeyDown={onKeyDown}>
      <button
        ref={button}
        type="button"
        title={label}
        aria-label={label}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => void toggle()}
        className={`flex flex-none items-center justify-center rounded-full p-1.5 transition-all duration-300 ${
          open ? "bg-white/15 text-white" : "text-white/50 hover:bg-white/10 hover:text-white"
        }`}
      >
        <Menu size={16} aria-hidden />
      </button>
      {entries && (
        <div
          ref={popup}
          role="menu"
          {...TAKES_CLICKS}
          aria-label={label}
          // Presses inside the menu never move the window.
          onMouseDown={(event) => event.stopPropagation()}
          style={{ top: menuTop }}
          className={`absolute top-full right-0 z-40 w-max min-w-[208px] rounded-xl border border-white/10 bg-[#1A1A1A]/95 p-1 text-[13px] shadow-[0_8px_24px_rgb(0_0_0/0.35)] transition-opacity duration-100 ${
            roomMade ? "opacity-100" : "opacity-0"
          }`}
        >
          <MenuEntries entries={entries} onChoose={(id) => void choose(id)} />
        </div>
      )}
    </div>
  );
}

function MenuEntries({
  entries,
  onChoose,
}: {
  entries: readonly TrayMenuEntry[];
  onChoose: (id: string) => void;
}) {
  return entries.map((entry, index) => {
    if (entry.kind === "separator") {
      return <div key={index} role="separator" className="mx-2 my-1 h-px bg-white/10" />;
    }
    if (entry.kind === "submenu") {
      return (
        <div key={entry.id} role="group" aria-label={entry.label}>
          <div className="pt-1 pb-0.5 pl-7.5 text-[11px] text-white/45" aria-hidden>
            {entry.label}
          </div>
          <MenuEntries entries={entry.items} onChoose={onChoose} />
        </div>
      );
    }
    const checked = entry.kind === "check" ? entry.checked : undefined;
    return (
      <MenuRow
        key={entry.id}
        role={entry.kind === "check" && entry.enabled ? "menuitemcheckbox" : "menuitem"}
        label={entry.label}
        accelerator={entry.accelerator}
        checked={checked}
        disabled={!entry.enabled}
        onClick={() => onChoose(entry.id)}
      />
    );
  });
}

function MenuRow({
  role,
  label,
  accelerator,
  checked,
  disabled,
  onClick,
}: {
  role: "menuitem" | "menuitemcheckbox";
  label: string;
  accelerator?: string;
  checked?: boolean;
  disabled: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      role={role}
      aria-label={label}
      tabIndex={-1}
      aria-checked={role === "menuitemcheckbox" ? checked : undefined}
      aria-disabled={disabled || undefined}
      onClick={disabled ? ignore : onClick}
      className={`flex w-full items-center gap-2 rounded-lg py-1 pr-4 pl-2 text-left whitespace-nowrap outline-none ${
        disabled
          ? "cursor-default text-white/40"
          : "text-white/85 hover:bg-white/10 hover:text-white focus-visible:bg-white/10"
      }`}
    >
      <span className="flex w-3.5 flex-none justify-center" aria-hidden>
        {checked && <Check size={13} />}
      </span>
      {label}
      {accelerator && (
        <span className="ml-auto pl-6 text-[12px] text-white/40" aria-hidden>
          {accelerator}
        </span>
      )}
    </button>
  );
}
