/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_APP_VERSION?: string;
  readonly VITE_ANALYTICS_KEY?: string;
  readonly VITE_ANALYTICS_HOST?: string;
  readonly VITE_LOFI_HOST?: string;
  readonly VITE_LOFI_FALLBACK_URL?: string;
  readonly VITE_SUPPORT_EMAIL?: string;
  readonly VITE_DISCORD_URL?: string;
}
