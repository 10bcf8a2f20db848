import { pageLog } from "../../bridge/pageLog";

/** Where the history stores report failed reads and writes: the console and the shell's log. */
export const historyLog = pageLog("history");
