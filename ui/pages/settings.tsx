import { AppProviders } from "./AppProviders";
import { ErrorBoundary } from "../components/ErrorBoundary";
import { mount } from "./mount";
import { SettingsPage } from "./SettingsPage";

mount(
  <ErrorBoundary>
    <AppProviders>
      <SettingsPage />
    </AppProviders>
  </ErrorBoundary>,
);
