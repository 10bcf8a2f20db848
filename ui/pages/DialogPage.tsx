import { ArrowDownToLine, Check, TriangleAlert } from "lucide-react";
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type MouseEvent,
} from "react";
import { getCurrentWindow, invoke } from "../bridge";
import { parseDialogContent, type DialogContent } from "./dialogContent";

const ERROR_TITLE = "Unable to open message";
const ERROR_MESSAGE = "Please close this window and try again.";
const DEFAULT_TITLE = "Murmel";
const DEFAULT_CONFIRM = "Close";

function KindIcon({ kind }: { kind: string }) {
  const props = { size: 22, strokeWidth: 1.8 };
  if (kind === "update") return <ArrowDownToLine {...props} aria-label="Download" role="img" />;
  if (kind === "error") return <TriangleAlert {...props} aria-label="Warning" role="img" />;
  return <Check {...props} aria-label="Done" role="img" />;
}

async function showOwnWindow() {
  const window = await getCurrentWindow();
  await window.show().catch(() => undefined);
  await window.setFocus().catch(() => undefined);
}

function startWindowDrag(event: MouseEvent) {
  if (event.button !== 0) return;
  void getCurrentWindow()
    .then((window) => window.startDragging())
    .catch(() => undefined);
}

export function DialogPage() {
  const [content, setContent] = useState<DialogContent | null>(null);
  const [failed, setFailed] = useState(false);
  const [submitting, setSubmitting] = useState(false);
  // The buttons show only once the primary one holds the focus, so a key pressed at the
  // sight of them always reaches it (tests wait for exactly that sight).
  const [answerable, setAnswerable] = useState(false);
  // Guards against a second answer before the disabled buttons have rendered.
  const answering = useRef(false);
  const primaryButton = useRef<HTMLButtonElement>(null);
  const buttonRow = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let mounted = true;
    void (async () => {
      try {
        const loaded = parseDialogContent(await invoke("dialog_content"));
        if (mounted) setContent(loaded);
      } catch {
        if (mounted) setFailed(true);
      }
      await showOwnWindow().catch(() => undefined);
    })();
    return () => {
      mounted = false;
    };
  }, []);

  // Return or Space answers with the primary button once there is something to answer.
  useEffect(() => {
    if (submitting || !(content || failed)) return;
    const primary = primaryButton.current;
    primary?.focus();
    if (primary && document.activeElement === primary) setAnswerable(true);
  }, [content, failed, submitting]);

  const answer = useCallback(async (confirmed: boolean) => {
    if (answering.current) return;
    answering.current = true;
    setSubmitting(true);
    try {
      await invoke("dialog_respond", { confirmed });
    } catch {
      answering.current = false;
      setSubmitting(false);
      setFailed(true);
    }
  }, []);

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Escape") {
      event.preventDefault();
      void answer(false);
      return;
    }
    if (event.key !== "Tab") return;
    event.preventDefault();
    const buttons = Array.from(
      buttonRow.current?.querySelectorAll<HTMLButtonElement>("button:not(:disabled)") ?? [],
    );
    if (buttons.length === 0) return;
    const current = buttons.indexOf(document.activeElement as HTMLButtonElement);
    const step = event.shiftKey ? -1 : 1;
    const next = current === -1 ? (event.shiftKey ? buttons.length - 1 : 0) : current + step;
    buttons[(next + buttons.length) % buttons.length]?.focus();
  };

  const title = content?.title || (failed ? ERROR_TITLE : DEFAULT_TITLE);
  const message = failed ? ERROR_MESSAGE : (content?.message ?? "");
  const cancel = content?.cancel || null;
  const confirmLabel = content?.confirm || DEFAULT_CONFIRM;

  return (
    <div
      role="alertdialog"
      aria-modal="true"
      aria-labelledby="dialog-title"
      aria-describedby="dialog-message"
      className="dialog-panel modal-surface"
      onKeyDown={onKeyDown}
    >
      <div className="dialog-header" onMouseDown={startWindowDrag}>
        <div
          className="dialog-icon-tile"
          data-tone={content?.kind === "error" ? "amber" : undefined}
        >
          <KindIcon kind={content?.kind ?? ""} />
        </div>
        <span className="dialog-brand">MURMEL</span>
      </div>
      <h1 id="dialog-title" className="dialog-title">
        {title}
      </h1>
      <p id="dialog-message" className="dialog-message">
        {message}
      </p>
      <div
        ref={buttonRow}
        className="dialog-actions"
        data-answerable={answerable}
        style={answerable ? undefined : { opacity: 0 }}
      >
        {cancel && (
          <button
            type="button"
            className="btn btn-secondary"
            disabled={submitting}
            onClick={() => void answer(false)}
          >
            {cancel}
          </button>
        )}
        <button
          ref={primaryButton}
          type="button"
          className="btn btn-primary"
          disabled={submitting}
          onClick={() => void answer(!failed)}
        >
          {confirmLabel}
        </button>
      </div>
    </div>
  );
}
