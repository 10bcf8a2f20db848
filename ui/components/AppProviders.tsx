import type { ReactNode } from "react";
import { I18nextProvider } from "react-i18next";
import { AnalyticsProvider } from "../analytics/AnalyticsProvider";
import i18n from "../i18n";
import { AppServices } from "./AppServices";

export type AppPage = "main" | "settings";

/**
 * What every page but the message dialog runs in. The dialog page mounts its content
 * without providers: it has no analytics, no dictionaries and no app-wide services.
 */
export function AppProviders({ page, children }: { page: AppPage; children: ReactNode }) {
  return (
    <AnalyticsProvider>
      <I18nextProvider i18n={i18n}>
        {page === "main" && <AppServices />}
        {children}
      </I18nextProvider>
    </AnalyticsProvider>
  );
}
