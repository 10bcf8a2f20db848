import { afterEach, describe, expect, it } from "vitest";

import { installFakeShell, removeFakeShell } from "../test/fakeShell";
import { openStore } from "./store";

const TOO_LARGE = "message refused: larger than 128 MiB";

describe("store set", () => {
  afterEach(removeFakeShell);

  it("saves the file after setting the value and logs nothing", async () => {
    const shell = installFakeShell();
    await (await openStore("ok.json")).set("k", 1);
    expect(shell.calls.map(({ cmd }) => cmd)).toEqual(["store|load", "store|set", "store|save"]);
  });

  it.each([
    ["the value is refused", "store|set"],
    ["the file cannot be written", "store|save"],
  ])("logs to the shell and rejects when %s", async (_, failing) => {
    const shell = installFakeShell({
      [failing]: () => {
        throw TOO_LARGE;
      },
    });
    const store = await openStore(`failing-${failing}.json`);
    await expect(store.set("records", [1])).rejects.toBe(TOO_LARGE);
    expect(shell.commands("log|log").map(({ args }) => args)).toEqual([
      {
        level: "error",
        message: `Failed to save records in failing-${failing}.json: ${TOO_LARGE}`,
        source: "store",
      },
    ]);
  });
});
