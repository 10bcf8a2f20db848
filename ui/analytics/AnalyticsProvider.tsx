import { useEffect, useState, useSyncExternalStore, type ReactNode } from "react";
import { AnalyticsStatusContext } from "./analyticsStatus";
import { getAnalyticsStatus, initializeAnalytics, subscribeAnalyticsStatus } from "./client";
import { reportPageStart } from "./pageStart";

export function AnalyticsProvider({ children }: { children: ReactNode }) {
  // Started once, during the first render; the status follows the client as it loads.
  useState(initializeAnalytics);
  const status = useSyncExternalStore(subscribeAnalyticsStatus, getAnalyticsStatus);

  useEffect(() => {
    void reportPageStart();
  }, []);

  return <AnalyticsStatusContext value={status}>{children}</AnalyticsStatusContext>;
}
