import { Calendar, Clock } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import { dayKey, formatDayLabel } from "./historyFormats";

/** The sessions that started on one local date. */
export interface DayGroup<Session> {
  /** The date as dayKey writes it. */
  readonly key: string;
  readonly sessions: readonly Session[];
}

interface DayGroupListProps<Group extends DayGroup<unknown>> {
  groups: readonly Group[];
  now: number;
  language: string;
  /** The scrolling element the list is in: more cards are drawn as its end comes near. */
  scrollRoot?: RefObject<HTMLElement | null>;
  /** What the header says of the group after its day. */
  summary: (group: Group) => ReactNode;
  /** One session's card, an element of the group's list. */
  card: (session: Group["sessions"][number], index: number) => ReactNode;
}

// Cards drawn at first and added each time the end of the list scrolls near: a history of
// thousands of sessions would otherwise take its whole length to draw before showing.
export const CARDS_PER_PAGE = 15;

/** How many groups hold the first `cards` cards (a group is never cut). */
function groupsFor(groups: readonly DayGroup<unknown>[], cards: number): number {
  let count = 0;
  let drawn = 0;
  while (count < groups.length && drawn < cards) {
    drawn += groups[count]?.sessions.length ?? 0;
    count += 1;
  }
  return count;
}

/** The sessions by day, newest day first, drawn a page at a time as the list scrolls. */
export function DayGroupList<Group extends DayGroup<unknown>>({
  groups,
  now,
  language,
  scrollRoot,
  summary,
  card,
}: DayGroupListProps<Group>) {
  const { t } = useTranslation();
  // Without an observer (not a browser) everything is drawn at once.
  const [cards, setCards] = useState(() =>
    typeof IntersectionObserver === "undefined" ? Infinity : CARDS_PER_PAGE,
  );
  const end = useRef<HTMLDivElement>(null);
  const shown = groupsFor(groups, cards);
  const more = shown < groups.length;

  useEffect(() => {
    const marker = end.current;
    if (!marker || !more) return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) setCards((c) => c + CARDS_PER_PAGE);
      },
      { root: scrollRoot?.current ?? null, rootMargin: "600px 0px" },
    );
    observer.observe(marker);
    return () => observer.disconnect();
  }, [more, shown, scrollRoot]);

  const today = dayKey(now);
  return (
    <div className="flex flex-col gap-5">
      {groups.slice(0, shown).map((group) => {
        const Icon = group.key === today ? Clock : Calendar;
        const label = formatDayLabel(group.key, now, language, t);
        return (
          <section key={group.key} aria-label={label}>
            <h3 className="mb-2 flex items-center gap-1.5 text-[12px] font-medium text-white/60">
              <Icon size={13} aria-hidden />
              <span>{label}</span>
              {summary(group)}
            </h3>
            <ul className="flex flex-col gap-2">{group.sessions.map(card)}</ul>
          </section>
        );
      })}
      {more && <div ref={end} aria-hidden className="h-px" />}
    </div>
  );
}
