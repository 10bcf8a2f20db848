import { isRecord } from "../appSettings";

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

/** The shell's one update state, as `update_state` and `update-state-changed` give it. */
export type SharedUpdateState =
  { kind: "checking" } | { kind: "downloading" } | { kind: "outcome"; outcome: UpdateCheckOutcome };

const OUTCOMES: Record<string, UpdateCheckOutcome["status"]> = {
  available: "available",
  upToDate: "latest",
  failed: "error",
  off: "off",
};

/** The state the shell sent; null for anything else. */
export function readUpdateState(value: unknown): SharedUpdateState | null {
  if (!isRecord(value) || typeof value.state !== "string") return null;
  if (value.state === "checking") return { kind: "checking" };
  if (value.state === "downloading") return { kind: "downloading" };
  const status = OUTCOMES[value.state];
  if (!status) return null;
  if (status !== "available") return { kind: "outcome", outcome: { status, version: null } };
  if (typeof value.version !== "string" || value.version === "") return null;
  return { kind: "outcome", outcome: { status, version: value.version } };
}
