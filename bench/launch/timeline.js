// What the main page's own clock says about its start, for bench/launch/run: the document's
// navigation, every script, style and sound file it fetched, and the marks the player sets
// (performance.mark, names starting with "murmel:"). Times are milliseconds since the epoch.
"use strict";
const origin = performance.timeOrigin;
const at = (ms) => origin + ms;
const events = [{ at: origin, what: "page: navigation start" }];
const [navigation] = performance.getEntriesByType("navigation");
if (navigation) {
  events.push({ at: at(navigation.responseEnd), what: "page: document received" });
  events.push({ at: at(navigation.domContentLoadedEventEnd), what: "page: DOMContentLoaded" });
}
for (const entry of performance.getEntriesByType("resource")) {
  const name = new URL(entry.name).pathname;
  if (!/\.(js|css|m4a)$/.test(name)) continue;
  events.push({ at: at(entry.startTime), what: `fetch ${name} start` });
  events.push({ at: at(entry.responseEnd), what: `fetch ${name} end` });
}
for (const mark of performance.getEntriesByType("mark")) {
  if (mark.name.startsWith("murmel:")) events.push({ at: at(mark.startTime), what: mark.name });
}
return events;
