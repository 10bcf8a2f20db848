/**
 * Runs asynchronous tasks with at most `limit` of them under way at once; the others wait
 * their turn in the order they were handed in.
 */
export class TaskLimiter {
  private running = 0;
  private readonly waiting: (() => void)[] = [];

  constructor(private readonly limit: number) {}

  async run<T>(task: () => Promise<T>): Promise<T> {
    if (this.running < this.limit) this.running += 1;
    // A finishing task hands its place straight to the next, so none can slip in between.
    else await new Promise<void>((takeTurn) => this.waiting.push(takeTurn));
    try {
      return await task();
    } finally {
      const next = this.waiting.shift();
      if (next) next();
      else this.running -= 1;
    }
  }
}
