import { describe, expect, it } from "vitest";
import { settle } from "../../test/fakeAudio";
import { TaskLimiter } from "./taskLimiter";

function heldTask(log: string[], name: string) {
  let finish!: (fail: boolean) => void;
  const task = () => {
    log.push(`start ${name}`);
    return new Promise<string>((resolve, reject) => {
      finish = (fail) => (fail ? reject(new Error(name)) : resolve(name));
    });
  };
  return { task, finish: (fail = false) => finish(fail) };
}

describe("TaskLimiter", () => {
  it.each([
    { limit: 1, startedAtOnce: ["start a"] },
    { limit: 2, startedAtOnce: ["start a", "start b"] },
    { limit: 4, startedAtOnce: ["start a", "start b", "start c"] },
  ])("starts at most $limit tasks at once", async ({ limit, startedAtOnce }) => {
    const log: string[] = [];
    const limiter = new TaskLimiter(limit);
    const tasks = ["a", "b", "c"].map((name) => heldTask(log, name));
    const results = tasks.map(({ task }) => limiter.run(task));
    await settle();
    expect(log).toEqual(startedAtOnce);

    for (const { finish } of tasks) {
      await settle();
      finish();
    }
    await expect(Promise.all(results)).resolves.toEqual(["a", "b", "c"]);
    expect(log).toEqual(["start a", "start b", "start c"]);
  });

  it("gives a failed task's place to the next in line and passes the failure on", async () => {
    const log: string[] = [];
    const limiter = new TaskLimiter(1);
    const [a, b, c] = ["a", "b", "c"].map((name) => heldTask(log, name));
    const first = limiter.run(a!.task);
    const second = limiter.run(b!.task);
    a!.finish(true);
    await expect(first).rejects.toThrow("a");
    await settle();
    expect(log).toEqual(["start a", "start b"]);

    // A task handed in while the place is taken waits behind the one that holds it.
    const third = limiter.run(c!.task);
    await settle();
    expect(log).toEqual(["start a", "start b"]);
    b!.finish();
    await settle();
    expect(log).toEqual(["start a", "start b", "start c"]);
    c!.finish();
    await expect(Promise.all([second, third])).resolves.toEqual(["b", "c"]);
  });
});
