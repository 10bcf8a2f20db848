import { ErrorBoundary } from "../components/ErrorBoundary";
import { DialogPage } from "./DialogPage";
import { mount } from "./mount";

mount(
  <ErrorBoundary>
    <DialogPage />
  </ErrorBoundary>,
);
