import { AppProviders } from "./AppProviders";
import { ErrorBoundary } from "../components/ErrorBoundary";
import { MainPage } from "./MainPage";
import { MainServices } from "./MainServices";
import { mount } from "./mount";

mount(
  <ErrorBoundary>
    <AppProviders services={<MainServices />}>
      <MainPage />
    </AppProviders>
  </ErrorBoundary>,
);
