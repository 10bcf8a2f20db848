/** Build settings, fixed when the UI is built. */
export interface BuildConfig {
  appVersion: string;
  analyticsKey: string;
  analyticsHost: string;
  lofiHost: string;
  lofiFallbackUrl: string;
  supportEmail: string;
  discordUrl: string;
}

const env = import.meta.env;

export const config: BuildConfig = {
  appVersion: env.VITE_APP_VERSION ?? "",
  analyticsKey: env.VITE_ANALYTICS_KEY ?? "",
  analyticsHost: env.VITE_ANALYTICS_HOST ?? "",
  lofiHost: env.VITE_LOFI_HOST ?? "",
  lofiFallbackUrl: env.VITE_LOFI_FALLBACK_URL ?? "",
  supportEmail: env.VITE_SUPPORT_EMAIL ?? "",
  discordUrl: env.VITE_DISCORD_URL ?? "",
};
