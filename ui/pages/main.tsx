import { AppProviders } from "../components/AppProviders";
import { ErrorBoundary } from "../components/ErrorBoundary";
import { MainPage } from "./MainPage";
import { mount } from "./mount";

mount(
  <ErrorBoundary>
    <AppProviders page="main">
      <MainPage />
    </AppProviders>
  </ErrorBoundary>,
);
