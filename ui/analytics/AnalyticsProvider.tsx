import { useState, type ReactNode } from "react";
import { initAnalytics } from "./index";

export function AnalyticsProvider({ children }: { children: ReactNode }) {
  // Initialised once, during the first render.
  useState(initAnalytics);
  return children;
}
