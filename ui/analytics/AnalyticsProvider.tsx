import { useEffect, useState, type ReactNode } from "react";
import { AnalyticsStatusContext } from "./analyticsStatus";
import { initializeAnalytics } from "./client";
import { reportPageStart } from "./pageStart";

export function AnalyticsProvider({ children }: { children: ReactNode }) {
  // Initialised once, during the first render, so the subtree sees the outcome at once.
  const [status] = useState(initializeAnalytics);

  useEffect(() => {
    void reportPageStart();
  }, []);

  return <AnalyticsStatusContext value={status}>{children}</AnalyticsStatusContext>;
}
