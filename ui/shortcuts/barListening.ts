// The bar subscribes to its shortcut events only once it has drawn, while the shortcuts are
// registered as the page starts. Events for the bar wait here until it listens, so a
// shortcut pressed early still acts.

let markListening: () => void = () => undefined;
const listening = new Promise<void>((resolve) => {
  markListening = resolve;
});

/** Called by the bar once all of its shell events are subscribed. */
export function barListens(): void {
  markListening();
}

/** Resolves once the bar listens; at once after that. */
export function whenBarListens(): Promise<void> {
  return listening;
}
