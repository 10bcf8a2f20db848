/** The texts of one message dialog, as the shell sends them. */
export interface DialogContent {
  title: string;
  message: string;
  kind: string;
  confirm: string;
  cancel: string | null;
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");

export function parseDialogContent(value: unknown): DialogContent {
  if (typeof value !== "object" || value === null) throw new Error("No dialog content");
  const fields = value as Record<string, unknown>;
  return {
    title: text(fields.title),
    message: text(fields.message),
    kind: text(fields.kind),
    confirm: text(fields.confirm),
    cancel: typeof fields.cancel === "string" ? fields.cancel : null,
  };
}
