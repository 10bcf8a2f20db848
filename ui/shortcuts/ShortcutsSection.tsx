import { ShortcutsBox } from "./ShortcutsBox";
import { useShortcutList } from "./useShortcutList";

/** The Keyboard Shortcuts box, or a centred spinner while the stored list is read. */
export function ShortcutsSection() {
  const shortcuts = useShortcutList();
  if (shortcuts.loading) {
    return (
      <div className="flex justify-center py-6" role="status" aria-busy="true">
        <span className="size-5 animate-spin rounded-full border-2 border-white/20 border-t-white/80" />
      </div>
    );
  }
  return <ShortcutsBox shortcuts={shortcuts} />;
}
