/** Where the last dismissal of the update notice is kept, in the page's web storage. */
export const DISMISSAL_KEY = "update-toast-dismissed";

export type DismissalStorage = Pick<Storage, "getItem" | "setItem">;

/** The UTC calendar day of `now` as year-month-day, e.g. 2025-03-14. */
export function utcDay(now: Date): string {
  return now.toISOString().slice(0, 10);
}

/** True when the notice for `version` was closed earlier on the same UTC day. */
export function isDismissed(storage: DismissalStorage, version: string, now: Date): boolean {
  try {
    const record: unknown = JSON.parse(storage.getItem(DISMISSAL_KEY) ?? "null");
    if (typeof record !== "object" || record === null) return false;
    const { date, ver } = record as Record<string, unknown>;
    return date === utcDay(now) && ver === version;
  } catch {
    // An unreadable record counts as no dismissal.
    return false;
  }
}

/** Remembers that the notice for `version` was closed today; a storage failure is ignored. */
export function recordDismissal(storage: DismissalStorage, version: string, now: Date): void {
  try {
    storage.setItem(DISMISSAL_KEY, JSON.stringify({ date: utcDay(now), ver: version }));
  } catch {
    // Only the dismissal is lost: the notice comes back at the next start.
  }
}
