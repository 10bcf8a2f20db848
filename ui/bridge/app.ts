import { invoke } from "./core";

export function getAppVersion(): Promise<string> {
  return invoke<string>("app|version");
}
