/** What the last update check found; `off` when the build does not update itself. */
export type UpdateCheckStatus = "idle" | "latest" | "available" | "error" | "off";

export interface UpdateCheckOutcome {
  status: Exclude<UpdateCheckStatus, "idle">;
  version: string | null;
}

/**
 * Reads the answer of `check_update_status`: the offered version text, null (or an empty
 * text) when the running version is the newest, and `false` when updates are off.
 */
export function readUpdateAnswer(answer: unknown): UpdateCheckOutcome {
  if (answer === false) return { status: "off", version: null };
  if (typeof answer === "string" && answer !== "") return { status: "available", version: answer };
  if (answer === null || answer === undefined || answer === "") {
    return { status: "latest", version: null };
  }
  return { status: "error", version: null };
}
