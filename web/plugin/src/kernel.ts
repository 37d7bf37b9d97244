// The trial kernel compiled to WebAssembly (boundary-kernel.js), as the plugin uses it: one
// kernel a page, loaded by a script tag of the page or of the plugin, or given beforehand as
// the global createBoundaryKernel (a bundle or node does that).

/** A control's name on the page and in the kernel's input record. */
export type ControlName =
  | 'hatch'
  | 'continue'
  | 'setBoundary'
  | 'submit'
  | 'start'
  | 'green'
  | 'red';

export interface ControlState {
  visible: boolean;
  enabled: boolean;
}

/** What the page draws and its data, as the kernel keeps them. */
export interface TrialState {
  picture: string;
  picturesShown: number;
  screenChanges: number;
  pictureDueMs: number;
  valueText: string;
  tickCount: number;
  controls: Record<ControlName, ControlState>;
  ended: boolean;
  trialEnd: string;
  trialEndKey: string;
  error: string;
  logLines: number;
  nextDueMs: number;
  /** A served trial's click on Hatch! waits for the server's answer (answer()). */
  awaitingAnswer: boolean;
}

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface ControlDesign extends Box {
  name: ControlName;
  caption: string | null;
}

/** The trial's screen in the desktop's logical pixels, laid out for a width. */
export interface TrialDesign {
  caption: string;
  picture: Box;
  controls: ControlDesign[];
}

/** A script block's fields as the kernel takes them (texts or numbers). */
export interface TrialSettings {
  label: string;
  condition: string;
  x: string | number;
  epsilon: string | number;
  Nq: string | number;
  Nmaxblock: string | number;
  delta: string | number;
  replay: string;
  replayName: string;
  decimalPoint: string;
  negativeSign: string;
  draws: number[];
  /** A simulated trial's: the oracle draws from it. */
  seed?: number;
  /** Served by a study server: no x, a replay without its first line, answers by answer(). */
  served?: boolean;
}

/**
 * Where a trial served by a study server sends its input record as it grows and asks for the
 * oracle's answers: the server runs the trial again from the inputs and writes its log.
 */
export interface ServedChannel {
  /** The record's next lines (LF after each), as the trial took them. */
  inputs(lines: string): void;
  /** The answer to the query whose click was the last line sent. */
  answer(): Promise<'green' | 'red'>;
  /** Once the trial has ended: resolves when the server has every input. */
  finish(): Promise<void>;
}

export interface KernelTrial {
  open(nowMs: number): void;
  advance(nowMs: number): void;
  wheel(notches: number, nowMs: number): void;
  click(name: string, nowMs: number): boolean;
  close(nowMs: number): void;
  answer(name: string): boolean;
  awaitingAnswer(): boolean;
  state(): TrialState;
  picturesShown(): number;
  screenChanges(): number;
  nextDueMs(): number;
  ended(): boolean;
  log(): string;
  inputRecord(): string;
  estimates(): string[];
  design(screenWidthPx: number): TrialDesign;
  delete(): void;
}

/** One thing the simulated participant does, after `delayMs`. */
export interface ParticipantAction {
  kind: 'wait' | 'wheel' | 'click';
  notches: number;
  control: ControlName;
  delayMs: number;
}

export interface ParticipantSettings {
  learner?: 'bisection' | 'random' | 'human';
  spread?: number;
  seed: number;
}

export interface KernelParticipant {
  play(trial: KernelTrial, startMs: number): number;
  startTrial(trial: KernelTrial): void;
  next(trial: KernelTrial): ParticipantAction;
  answersSeen(): number;
  delete(): void;
}

export interface WheelRule {
  notches(deltaMode: number, deltaY: number, timeMs: number): number;
}

export interface Kernel {
  Trial: new (settings: TrialSettings) => KernelTrial;
  Participant: new (settings: ParticipantSettings) => KernelParticipant;
  WheelNotches: new () => WheelRule;
  valueText(value: number): string;
  pictureTexts(decimalPoint: string, negativeSign: string): string[];
  pageWheelRule?: WheelRule;
}

declare global {
  // eslint-disable-next-line no-var
  var createBoundaryKernel: (() => Promise<Kernel>) | undefined;
}

let kernelPromise: Promise<Kernel> | null = null;

function loadScript(src: string): Promise<void> {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = () => resolve();
    script.onerror = () => reject(new Error(`the trial kernel ${src} could not be loaded`));
    document.head.appendChild(script);
  });
}

/** The page's one kernel: the global createBoundaryKernel's, or loaded from `src`. */
export function loadKernel(src: string): Promise<Kernel> {
  if (!kernelPromise) {
    kernelPromise = (
      typeof globalThis.createBoundaryKernel === 'function' ? Promise.resolve() : loadScript(src)
    ).then(() => globalThis.createBoundaryKernel!());
  }
  return kernelPromise;
}

/** The page's one wheel rule, kept on the kernel: the notch it learns holds for every trial. */
export function pageWheelRule(kernel: Kernel): WheelRule {
  if (!kernel.pageWheelRule) kernel.pageWheelRule = new kernel.WheelNotches();
  return kernel.pageWheelRule;
}
