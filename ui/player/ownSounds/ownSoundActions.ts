import {
  chooseOwnSounds,
  listen,
  readImportProgress,
  removeOwnSound,
  renameOwnSound,
  SOUNDS_IMPORT_PROGRESS_EVENT,
  type ImportProgress,
  type ImportReport,
  type OwnSound,
} from "../../bridge";
import { pageLog } from "../../bridge/pageLog";
import { soundList as pageSoundList, type SoundList } from "./soundList";

/** The shell's operations on own sounds. */
export interface OwnSoundOperations {
  choose(folders: boolean): Promise<ImportReport>;
  rename(id: string, name: string): Promise<OwnSound>;
  remove(id: string): Promise<{ id: string; name: string }>;
  /** Calls `handler` with every progress report; resolves once it listens. */
  followProgress(handler: (progress: ImportProgress) => void): Promise<unknown>;
}

export interface ImportState {
  /** Imports asked for here that have not answered yet. */
  readonly running: number;
  /** The file decoding now, of any import (one from the command line too). */
  readonly progress: ImportProgress | null;
  /** What the import that answered last did; null before one answers, or for a cancelled one. */
  readonly report: ImportReport | null;
  /** The last import could not be run at all. */
  readonly failed: boolean;
}

const shellOperations: OwnSoundOperations = {
  choose: chooseOwnSounds,
  rename: renameOwnSound,
  remove: removeOwnSound,
  followProgress: (handler) =>
    listen(SOUNDS_IMPORT_PROGRESS_EVENT, (event) => {
      const progress = readImportProgress(event.payload);
      if (progress) handler(progress);
    }),
};

// Its own trimmed length in characters, not UTF-16 units.
const NAME_LENGTH = { min: 1, max: 80 };

/** The name as the shell would keep it, or null when it is too short or too long. */
export function validName(name: string): string | null {
  const trimmed = name.trim();
  const length = [...trimmed].length;
  return length >= NAME_LENGTH.min && length <= NAME_LENGTH.max ? trimmed : null;
}

/**
 * Adds, renames and removes own sounds through the shell, and keeps what the imports are
 * doing, so that the Sounds section shows it again when it opens during or after one. The
 * list of sounds learns every change from the shell; the answers are applied to it as well,
 * so a change shows without waiting for the announcement.
 */
export class OwnSoundActions {
  private state: ImportState = { running: 0, progress: null, report: null, failed: false };
  private readonly listeners = new Set<() => void>();
  private following: Promise<unknown> | null = null;

  constructor(
    private readonly list: SoundList = pageSoundList,
    private readonly operations: OwnSoundOperations = shellOperations,
    private readonly log: Pick<Console, "error"> = pageLog("sounds"),
  ) {}

  readonly subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  readonly getState = (): ImportState => this.state;

  /** Follows the progress of imports from now on; once. */
  follow(): void {
    this.following ??= this.operations.followProgress(this.showProgress).catch((error) => {
      this.log.error("Failed to follow the progress of imports:", error);
    });
  }

  /** Lets the user choose files (or folders) and imports them; settles when the import has. */
  readonly choose = async (folders: boolean): Promise<void> => {
    this.publish({ ...this.state, running: this.state.running + 1 });
    let report: ImportReport | null = null;
    let failed = false;
    try {
      report = await this.operations.choose(folders);
      this.list.added(report.added);
    } catch (error) {
      this.log.error("Failed to add own sounds:", error);
      failed = true;
    }
    const running = this.state.running - 1;
    this.publish({
      running,
      progress: running === 0 ? null : this.state.progress,
      report: report && !report.cancelled ? report : null,
      failed,
    });
  };

  /** Renames the sound; rejects when the shell refuses. */
  readonly rename = async (id: string, name: string): Promise<void> => {
    this.list.renamed(await this.operations.rename(id, name));
  };

  /** Removes the sound and its copy; rejects when the shell refuses. */
  readonly remove = async (id: string): Promise<void> => {
    const { name } = await this.operations.remove(id);
    this.list.removedSound(id, name);
  };

  private readonly showProgress = (progress: ImportProgress) => {
    const last = progress.index >= progress.total && progress.fraction >= 1;
    this.publish({ ...this.state, progress: last ? null : progress });
  };

  private publish(state: ImportState): void {
    this.state = state;
    for (const listener of [...this.listeners]) listener();
  }
}

/** The page's own-sound actions. */
export const ownSoundActions = new OwnSoundActions();
