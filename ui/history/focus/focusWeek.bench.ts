import { bench, describe } from "vitest";
import { daysOfWeek, weekAt } from "../shared/weekPaging";
import { focusDays } from "./focusDays";
import type { FocusSession } from "./focusSession";
import { sumActualSeconds } from "./focusStats";
import { focusStreaks } from "./focusStreaks";
import { buildFocusWeekChart } from "./focusWeekChart";

// 10,000 sessions over two years, as a long-used history holds them.
const NOW = new Date(2026, 0, 14, 12).getTime();
const DAY = 86_400_000;
let seed = 1;
const random = () => ((seed = (seed * 16807) % 2147483647) - 1) / 2147483646;
const sessions: FocusSession[] = Array.from({ length: 10_000 }, (_, i) => {
  const startedAt = NOW - Math.floor(random() * 730 * DAY);
  return {
    mode: random() < 0.75 ? "timer" : "stopwatch",
    targetSeconds: 1500,
    actualSeconds: 1500,
    completed: random() < 0.8,
    startedAt,
    endedAt: startedAt + 1_500_000,
    activeSounds: [],
    id: `s${i}`,
  };
});

// What the Timer tab works out for the week it shows.
function weekView(list: readonly FocusSession[], offset: number) {
  const days = focusDays(list);
  const week = weekAt(NOW, offset);
  const weekSessions = daysOfWeek(days, week).flatMap((day) => day.sessions);
  return [buildFocusWeekChart(weekSessions, week.start), sumActualSeconds(weekSessions)];
}

describe("a week of 10,000 sessions", () => {
  let offset = 0;
  bench("paging: one week from the index by day, and the streaks", () => {
    offset = (offset - 1) % 104;
    weekView(sessions, offset);
    focusStreaks(focusDays(sessions), NOW);
  });

  bench("the first view of a new list: grouping by day, the index and the streaks", () => {
    // A copy is a list the caches have not seen, as after each change to the history.
    const list = [...sessions];
    weekView(list, 0);
    focusStreaks(focusDays(list), NOW);
  });

  bench("for comparison, a full scan of the list for the week", () => {
    offset = (offset - 1) % 104;
    buildFocusWeekChart(sessions, weekAt(NOW, offset).start);
  });
});
