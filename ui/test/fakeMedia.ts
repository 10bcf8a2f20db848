import type { MediaElement } from "../player/lofi/lofiPlayer";

interface PendingPlay {
  resolve: () => void;
  reject: (error: unknown) => void;
}

/**
 * An audio element that loads nothing: `play` stays pending until the test grants or
 * refuses it, and media events are fired by the test with `emit`.
 */
export class FakeMedia extends EventTarget implements MediaElement {
  src = "";
  volume = 1;
  loop = true;
  preload: MediaElement["preload"] = "";
  paused = true;
  ended = false;
  loads: string[] = [];
  plays = 0;
  released = false;
  private pending: PendingPlay[] = [];

  play(): Promise<void> {
    this.plays += 1;
    this.paused = false;
    return new Promise<void>((resolve, reject) => this.pending.push({ resolve, reject }));
  }

  pause(): void {
    this.paused = true;
  }

  load(): void {
    this.ended = false;
    this.loads.push(this.src);
  }

  removeAttribute(name: string): void {
    if (name !== "src") return;
    this.src = "";
    this.released = true;
  }

  /** Answers the oldest pending play; with an error it is refused. */
  answerPlay(error?: unknown): void {
    const next = this.pending.shift();
    if (!next) throw new Error("no play is pending");
    if (error === undefined) next.resolve();
    else next.reject(error);
  }

  emit(type: string): void {
    this.dispatchEvent(new Event(type));
  }

  /** Plays the song to its end as a real element reports it: paused, then ended. */
  finish(): void {
    this.ended = true;
    this.paused = true;
    this.emit("pause");
    this.emit("ended");
  }
}

/** Hands out fake elements and keeps them in order of creation. */
export function fakeMediaFactory() {
  const elements: FakeMedia[] = [];
  const createMedia = () => {
    const element = new FakeMedia();
    elements.push(element);
    return element;
  };
  return { elements, createMedia, current: () => elements[elements.length - 1]! };
}
