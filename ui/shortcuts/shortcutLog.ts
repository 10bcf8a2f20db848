import { pageLog } from "../bridge/pageLog";

/** The log of the shortcut registrar and model: the console and the shell's log file. */
export const shortcutLog = pageLog("shortcuts");
