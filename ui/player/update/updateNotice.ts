import { isDismissed, recordDismissal, type DismissalStorage } from "./dismissal";
import type { NoticeResize } from "./noticeWindow";

/** The notice shows this long after an accepted offer (the fade-in starts then). */
export const SHOW_DELAY_MS = 100;
/** A closed notice leaves the page this long after the fade-out starts. */
export const CLOSE_DELAY_MS = 300;

export type TimerHandle = ReturnType<typeof setTimeout>;

export interface NoticeClock {
  now(): Date;
  setTimeout(run: () => void, ms: number): TimerHandle;
  clearTimeout(handle: TimerHandle): void;
}

export const systemClock: NoticeClock = {
  now: () => new Date(),
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (handle) => clearTimeout(handle),
};

export interface UpdateNoticeState {
  /** The version of the last accepted offer; nothing is shown while there is none. */
  readonly version: string | null;
  readonly visible: boolean;
  /** Once set, the notice stays away until the page loads again. */
  readonly closed: boolean;
}

export interface UpdateNoticeOptions {
  clock: NoticeClock;
  storage: () => DismissalStorage;
  /** Makes or gives back the room; calls `applied` once the window's size has changed. */
  resizeWindow: (change: NoticeResize, applied: () => void) => void;
}

/**
 * The update notice's life: an offer shows it after a short delay and makes room for it in
 * the window; closing fades it out, gives the room back and removes it for the page's life.
 */
export class UpdateNotice {
  private state: UpdateNoticeState = { version: null, visible: false, closed: false };
  private readonly listeners = new Set<() => void>();
  private readonly windowWatchers = new Set<(enlarged: boolean) => void>();
  private active = false;
  private closing = false;
  private windowEnlarged = false;
  private showTimer: TimerHandle | null = null;
  private hideTimer: TimerHandle | null = null;

  constructor(private readonly options: UpdateNoticeOptions) {}

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getState = (): UpdateNoticeState => this.state;

  /** Tells `watcher` whenever the window has taken (true) or given back (false) the room. */
  readonly watchWindow = (watcher: (enlarged: boolean) => void): (() => void) => {
    this.windowWatchers.add(watcher);
    return () => this.windowWatchers.delete(watcher);
  };

  /** Accepts offers until the returned function is called, which also cancels both timers. */
  readonly start = (): (() => void) => {
    this.active = true;
    return () => {
      this.active = false;
      this.cancel("showTimer");
      this.cancel("hideTimer");
    };
  };

  /** An `update-available` offer of `version`. */
  readonly offer = (version: string): void => {
    // Once closing has begun the notice is done for this page: showing it again would
    // enlarge a window whose notice is about to leave.
    if (!this.active || this.closing) return;
    if (isDismissed(this.safeStorage(), version, this.options.clock.now())) return;
    this.update({ version });
    this.cancel("showTimer");
    this.showTimer = this.options.clock.setTimeout(() => {
      this.showTimer = null;
      this.update({ visible: true });
      if (!this.windowEnlarged) this.setWindowEnlarged(true, "grow");
    }, SHOW_DELAY_MS);
  };

  /** The close button dismisses (for today and this version); Update closes without it. */
  readonly close = (dismissed: boolean): void => {
    this.closing = true;
    this.cancel("showTimer");
    const { version } = this.state;
    if (dismissed && version !== null) {
      recordDismissal(this.safeStorage(), version, this.options.clock.now());
    }
    this.update({ visible: false });
    if (this.windowEnlarged) this.setWindowEnlarged(false, "shrink");
    this.cancel("hideTimer");
    this.hideTimer = this.options.clock.setTimeout(() => {
      this.hideTimer = null;
      this.update({ closed: true });
    }, CLOSE_DELAY_MS);
  };

  private setWindowEnlarged(enlarged: boolean, change: NoticeResize): void {
    this.windowEnlarged = enlarged;
    this.options.resizeWindow(change, () =>
      this.windowWatchers.forEach((watcher) => watcher(enlarged)),
    );
  }

  private safeStorage(): DismissalStorage {
    try {
      return this.options.storage();
    } catch {
      // No web storage at all: nothing is ever dismissed, nothing is remembered.
      return { getItem: () => null, setItem: () => undefined };
    }
  }

  private cancel(timer: "showTimer" | "hideTimer"): void {
    const handle = this[timer];
    if (handle !== null) this.options.clock.clearTimeout(handle);
    this[timer] = null;
  }

  private update(change: Partial<UpdateNoticeState>): void {
    const next = { ...this.state, ...change };
    if (
      next.version === this.state.version &&
      next.visible === this.state.visible &&
      next.closed === this.state.closed
    ) {
      return;
    }
    this.state = next;
    this.listeners.forEach((listener) => listener());
  }
}
