import { createContext, useContext } from "react";
import type { AnalyticsStatus } from "./client";

export const AnalyticsStatusContext = createContext<AnalyticsStatus>({
  isReady: false,
  error: null,
});

/** The page's analytics status, as its provider found it. */
export function useAnalyticsStatus(): AnalyticsStatus {
  return useContext(AnalyticsStatusContext);
}
