import { invoke } from "./core";

/** A button on a notification; `id` comes back in the notification event. */
export interface NotificationAction {
  readonly id: string;
  readonly label: string;
}

export interface DesktopNotification {
  /** Notifications of one tag replace one another on the desktop. */
  readonly tag: string;
  readonly summary: string;
  readonly body: string;
  readonly actions: readonly NotificationAction[];
}

/** What the desktop tells of a notification: an action chosen, or the notification closed. */
export type NotificationNews =
  | { readonly tag: string; readonly action: string }
  | { readonly tag: string; readonly closed: true };

export const NOTIFICATION_EVENT = "deskview://notification";

/** Hands a notification to the desktop's notification server; answered without waiting for it. */
export function showNotification(notification: DesktopNotification): Promise<void> {
  return invoke("notifications|notify", { ...notification, actions: [...notification.actions] });
}
