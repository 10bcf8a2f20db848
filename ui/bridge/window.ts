import { invoke } from "./core";

export interface PhysicalSize {
  width: number;
  height: number;
}

export interface PhysicalPosition {
  x: number;
  y: number;
}

export interface Monitor {
  name: string | null;
  position: PhysicalPosition;
  size: PhysicalSize;
  scaleFactor: number;
}

/** A part of the window's content in logical pixels, its corners rounded to `radius`. */
export interface InputArea {
  x: number;
  y: number;
  width: number;
  height: number;
  radius: number;
}

export type WindowSize =
  | { kind: "logical"; width: number; height: number }
  | { kind: "physical"; width: number; height: number };

/** Operations on one window; `label` undefined means the calling window. */
export class ShellWindow {
  constructor(readonly label?: string) {}

  private call<T>(op: string, args: Record<string, unknown> = {}): Promise<T> {
    const target = this.label === undefined ? {} : { label: this.label };
    return invoke<T>(`window|${op}`, { ...target, ...args });
  }

  innerSize = () => this.call<PhysicalSize>("inner_size");
  outerSize = () => this.call<PhysicalSize>("outer_size");
  outerPosition = () => this.call<PhysicalPosition>("outer_position");
  scaleFactor = () => this.call<number>("scale_factor");
  currentMonitor = () => this.call<Monitor | null>("current_monitor");
  isVisible = () => this.call<boolean>("is_visible");
  show = () => this.call<null>("show");
  hide = () => this.call<null>("hide");
  setFocus = () => this.call<null>("set_focus");
  setTitle = (title: string) => this.call<null>("set_title", { title });
  startDragging = () => this.call<null>("start_dragging");
  setPosition = (position: PhysicalPosition) => this.call<null>("set_position", { ...position });
  /** Clicks outside the areas go to the window below; null gives the whole window back. */
  setInputRegion = (areas: readonly InputArea[] | null) =>
    this.call<null>("set_input_region", { areas });
  setSize = (size: WindowSize) =>
    this.call<null>("set_size", {
      width: size.width,
      height: size.height,
      logical: size.kind === "logical",
    });

  /** Sends an event to this window's listeners only. */
  emitTo = async (event: string, payload?: unknown): Promise<void> => {
    if (this.label === undefined) throw new Error("emitTo needs a window label");
    await invoke("event|emit_to", { label: this.label, event, payload });
  };
}

export const currentWindow = new ShellWindow();

export function windowByLabel(label: string): ShellWindow {
  return new ShellWindow(label);
}
