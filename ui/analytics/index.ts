/** Starts usage analytics for this page. Analytics are not collected yet. */
export function initAnalytics(): void {}
