import type { ReactNode } from "react";
import { I18nextProvider } from "react-i18next";
import { AnalyticsProvider } from "../analytics";
import i18n from "../i18n";

interface AppProvidersProps {
  /** The page's own background services, rendered once inside the providers. */
  services?: ReactNode;
  children: ReactNode;
}

/**
 * What every page but the message dialog runs in. The dialog page mounts its content
 * without providers: it has no analytics, no dictionaries and no app-wide services.
 */
export function AppProviders({ services, children }: AppProvidersProps) {
  return (
    <AnalyticsProvider>
      <I18nextProvider i18n={i18n}>
        {services}
        {children}
      </I18nextProvider>
    </AnalyticsProvider>
  );
}
