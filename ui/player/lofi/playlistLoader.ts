import type { PageLog } from "../../bridge/pageLog";
import type { SetTimer } from "../engine/soundEngine";
import { fetchPlaylist, type FetchPlaylist } from "./fetchPlaylist";
import type { Playlist } from "./playlist";

export const FETCH_TIMEOUT_MS = 10_000;

/** The wait before the next attempt after `failures` failed ones before the last: 2, 4, 8, 16, then 30 s. */
export const retryDelay = (failures: number): number =>
  Math.min(2000 * 2 ** Math.min(failures, 4), 30_000);

export type PageVisibility = Pick<Document, "hidden" | "addEventListener" | "removeEventListener">;

export interface PlaylistLoaderOptions {
  url: string;
  fetch: FetchPlaylist;
  setTimer: SetTimer;
  /** Tells when the network is back (`online`). */
  network: Pick<EventTarget, "addEventListener" | "removeEventListener">;
  /** Whether the page is shown (`visibilitychange`): a hidden page defers its retries. */
  page: PageVisibility;
  onPlaylist: (playlist: Playlist) => void;
  /** Where a failed attempt is reported, once for each kind of failure. */
  log: Pick<PageLog, "warn">;
}

/**
 * Fetches the remote playlist until one attempt succeeds: one attempt at a time, retried on a
 * growing schedule and at once when the network comes back. Nothing starts after a success
 * or after `dispose`. A retry that falls due while the page is hidden waits until it is shown
 * again (nobody can pick a song meanwhile, and a hidden app should not wake every 30 s). Why
 * an attempt failed is logged the first time it fails that way, so whoever hosts the playlist
 * can see what is wrong without a line every 30 s.
 */
export class PlaylistLoader {
  private loaded = false;
  private disposed = false;
  private failures = 0;
  private readonly loggedKinds = new Set<string>();
  private running: AbortController | null = null;
  private cancelRetry: (() => void) | null = null;
  private dueWhenShown = false;

  constructor(private readonly options: PlaylistLoaderOptions) {}

  start(): void {
    this.options.network.addEventListener("online", this.attempt);
    this.options.page.addEventListener("visibilitychange", this.shownAgain);
    this.attempt();
  }

  dispose(): void {
    this.disposed = true;
    this.options.network.removeEventListener("online", this.attempt);
    this.options.page.removeEventListener("visibilitychange", this.shownAgain);
    this.cancelRetry?.();
    this.cancelRetry = null;
    this.running?.abort();
    this.running = null;
  }

  get isLoaded(): boolean {
    return this.loaded;
  }

  private readonly retry = (): void => {
    this.cancelRetry = null;
    if (this.options.page.hidden) this.dueWhenShown = true;
    else this.attempt();
  };

  private readonly shownAgain = (): void => {
    if (this.dueWhenShown && !this.options.page.hidden) this.attempt();
  };

  private readonly attempt = (): void => {
    if (this.disposed || this.loaded || this.running) return;
    // An attempt made early (the network came back) stands in for the one that was scheduled.
    this.cancelRetry?.();
    this.cancelRetry = null;
    this.dueWhenShown = false;
    const controller = new AbortController();
    this.running = controller;
    const cancelTimeout = this.options.setTimer(() => controller.abort(), FETCH_TIMEOUT_MS);
    void fetchPlaylist(this.options.fetch, this.options.url, controller.signal).then((result) => {
      cancelTimeout();
      if (this.running !== controller) return;
      this.running = null;
      if (result.ok) {
        this.loaded = true;
        this.options.onPlaylist(result.playlist);
        return;
      }
      if (!this.loggedKinds.has(result.kind)) {
        this.loggedKinds.add(result.kind);
        this.options.log.warn(`Lo-fi playlist ${this.options.url} not used: ${result.reason}`);
      }
      const wait = retryDelay(this.failures);
      this.failures += 1;
      this.cancelRetry = this.options.setTimer(this.retry, wait);
    });
  };
}
