/**
 * Runs one write at a time, in the order of the changes: a change made while a write runs is
 * written after it, and changes made meanwhile go out together. `write` writes the state as
 * it is when it runs and handles its own failures.
 */
export class SerialWrites {
  private writing = false;
  private changed = false;

  constructor(private readonly write: () => Promise<void>) {}

  request(): void {
    this.changed = true;
    if (!this.writing) void this.run();
  }

  private async run(): Promise<void> {
    this.writing = true;
    while (this.changed) {
      this.changed = false;
      await this.write();
    }
    this.writing = false;
  }
}
