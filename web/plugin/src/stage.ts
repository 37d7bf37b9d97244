// One trial on the page: the stage that shows what the kernel shows and forwards the
// participant's wheel notches and clicks with the page's clock.
import type {
  ControlName,
  Kernel,
  KernelTrial,
  ServedChannel,
  TrialDesign,
  TrialState,
} from './kernel';
import { pageWheelRule } from './kernel';

/** What the page measured of one trial, for its data. */
export interface StageResult {
  log: string;
  log_lines: number;
  inputs: string;
  started_at: string;
  ended_at: string;
  estimates: string[];
  final_estimate: string | null;
  trial_end: string;
  error: string;
  frame_rate: number | null;
  wheel_events: number;
  wheel_notches: number;
  timing?: { wheel_to_frame_ms: number[]; replay_late_ms: number[]; started_ms: number | null };
  /** A served trial's: from each click on Hatch! to its answer from the server, in ms. */
  answer_wait_ms?: number[];
}

// The least width and height of a control on the page, in CSS pixels: a finger's.
const minControlPx = 44;

export function median(values: number[]): number | null {
  if (values.length === 0) return null;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// A time stamp on another clock than performance.now()'s (a DOM without a high-resolution
// clock stamps its events with the epoch's milliseconds) is taken as the moment it is read.
function pageStamp(stamp: number | undefined): number {
  const now = performance.now();
  return stamp === undefined || stamp > now + 60000 ? now : stamp;
}

export class TrialStage {
  readonly stage = document.createElement('div');
  readonly canvas = document.createElement('canvas');
  readonly controls = new Map<ControlName, HTMLElement>();
  private readonly firstDesign: TrialDesign;
  private readonly designHeight: number;
  private scale = 1;
  private readonly t0 = performance.now();
  private last = 0;
  private drawn = -1;
  private readonly timing = {
    wheel_to_frame_ms: [] as number[],
    replay_late_ms: [] as number[],
    frames: [] as number[],
  };
  // The page draws on an animation frame only when something it shows changed (the kernel
  // counts the changes) or a replay's tick is due: a page idle between inputs lets the
  // browser paint an input's frame at once.
  private frame = 0; // the animation frame asked for, 0 while none is
  private dueTimer: ReturnType<typeof setTimeout> | 0 = 0;
  private drawnChanges = -1; // the kernel's count of screen changes when the page last drew
  private inFrame = false;
  private askedInFrame = false; // the frame asked for is the one right after this one
  private lastFrame: number | null = null;
  // The display's frame rate is measured on these first frames, and on frames that follow
  // each other (a replay's).
  private framesToMeasure = 10;
  private frameMs = 1000 / 60;
  private startedMs: number | null = null;
  private readonly wheelsToDraw: number[] = []; // stamps of wheel events not drawn yet
  private wheelEvents = 0;
  private wheelNotches = 0;
  private finished = false;
  /** Whether the trial has ended (the kernel's trial is then gone). */
  get done(): boolean {
    return this.finished;
  }
  private startedAt = '';
  // A served trial's: how much of the input record went to the server (its first line never
  // goes), and each wait for an answer.
  private sentBytes = -1;
  private readonly answerWaits: number[] = [];
  private resolve: (result: StageResult) => void = () => {};
  private readonly onResize = () => this.layOut();

  constructor(
    private readonly display: HTMLElement,
    readonly page: KernelTrial,
    private readonly kernel: Kernel,
    private readonly pictures: Map<string, ImageBitmap>,
    private readonly indicators: Map<string, string>,
    private readonly recordTiming: boolean,
    private readonly invoked: number,
    private readonly server: ServedChannel | null = null,
  ) {
    this.firstDesign = page.design(window.innerWidth);
    this.designHeight =
      Math.max(...this.firstDesign.controls.map((c) => c.top + c.height)) +
      this.firstDesign.picture.top;
  }

  /** Shows the trial and plays it to its end; `onLoad` is told once it is on the page. */
  play(onLoad: () => void): Promise<StageResult> {
    return new Promise((resolve) => {
      this.resolve = resolve;
      this.build();
      window.addEventListener('resize', this.onResize);
      this.startedAt = new Date().toISOString();
      this.layOut();
      this.page.open(this.now());
      this.sendInputs();
      // The trial's first state is on the page before the browser paints it at all.
      this.render();
      this.drawnChanges = this.page.screenChanges();
      onLoad();
      this.afterInput();
    });
  }

  private build(): void {
    this.display.innerHTML = '';
    const { stage, canvas } = this;
    stage.className = 'boundary-trial';
    stage.style.cssText =
      'position:fixed;inset:0;background:#efefef;overflow:hidden;' +
      'user-select:none;touch-action:none;';
    canvas.className = 'boundary-trial-picture';
    canvas.style.position = 'absolute';
    stage.appendChild(canvas);
    for (const c of this.firstDesign.controls) {
      let element: HTMLElement;
      if (c.caption !== null) {
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = c.caption;
        element = button;
      } else {
        const img = document.createElement('img');
        img.src = this.indicators.get(c.name)!;
        img.alt = c.name === 'green' ? 'green' : 'red';
        img.draggable = false;
        element = img;
      }
      element.className = `boundary-trial-${c.name}`;
      element.dataset.control = c.name;
      // The stage's own box, whatever the page's style sheet gives its buttons.
      element.style.cssText =
        'position:absolute;box-sizing:border-box;margin:0;padding:0;min-width:0;' +
        'min-height:0;white-space:nowrap;';
      this.controls.set(c.name, element);
      stage.appendChild(element);
    }
    this.display.appendChild(stage);
    canvas.addEventListener('wheel', (event) => this.onWheel(event), { passive: false });
    stage.addEventListener('click', (event) => this.onClick(event));
  }

  // The design is in the desktop's logical pixels; the page scales it to fit the window's
  // height (and width), and lays it out for the width that leaves. The controls keep a
  // finger's size however small the window (a phone's too): below it they take a scale of
  // their own, in the same places under the picture, and the picture gives up the height.
  private layOut(): void {
    const first = this.firstDesign;
    const pictureBottom = first.picture.top + first.picture.height;
    const below = this.designHeight - pictureBottom; // the controls and the margin under them
    const fit = Math.min(
      window.innerHeight / this.designHeight,
      window.innerWidth / (first.picture.width + 2 * first.picture.top),
    );
    const smallest = Math.min(...first.controls.map((c) => Math.min(c.width, c.height)));
    const controlScale = Math.max(fit, minControlPx / smallest);
    this.scale = Math.max(
      Math.min(fit, (window.innerHeight - below * controlScale) / pictureBottom),
      fit / 8,
    );
    const scale = this.scale;
    const controlsTop = pictureBottom * scale;
    const controlsDesign = this.page.design(window.innerWidth / controlScale);
    for (const c of controlsDesign.controls) {
      const element = this.controls.get(c.name)!;
      element.style.left = `${c.left * controlScale}px`;
      element.style.top = `${controlsTop + (c.top - pictureBottom) * controlScale}px`;
      element.style.width = `${c.width * controlScale}px`;
      element.style.height = `${c.height * controlScale}px`;
      element.style.fontSize = `${13 * controlScale}px`;
    }
    const pictureBox = this.page.design(window.innerWidth / scale).picture;
    this.canvas.style.left = `${pictureBox.left * scale}px`;
    this.canvas.style.top = `${pictureBox.top * scale}px`;
    this.drawn = -1;
    this.drawnChanges = -1;
    this.askFrame();
  }

  // To the microsecond (browsers give 5 to 100): the input record's times stay short.
  private now(stamp?: number): number {
    this.last = Math.max(this.last, Math.round((pageStamp(stamp) - this.t0) * 1000) / 1000);
    return this.last;
  }

  private render(): TrialState {
    const s = this.page.state();
    for (const [name, element] of this.controls) {
      const state = s.controls[name];
      element.style.visibility = state.visible ? 'visible' : 'hidden';
      // While a served trial waits for its answer, no button takes a click.
      if (element.tagName === 'BUTTON') {
        (element as HTMLButtonElement).disabled = !state.enabled || s.awaitingAnswer;
      }
    }
    if (s.picturesShown !== this.drawn && s.picture !== '') {
      const bitmap = this.pictures.get(s.picture);
      if (bitmap) this.draw(bitmap);
      this.canvas.dataset.picture = s.picture;
      this.drawn = s.picturesShown;
    }
    return s;
  }

  private draw(bitmap: ImageBitmap): void {
    const { canvas } = this;
    const dpr = window.devicePixelRatio || 1;
    const width = bitmap.width * this.scale;
    const height = bitmap.height * this.scale;
    if (canvas.width !== Math.round(width * dpr)) canvas.width = Math.round(width * dpr);
    if (canvas.height !== Math.round(height * dpr)) canvas.height = Math.round(height * dpr);
    canvas.style.width = `${width}px`;
    canvas.style.height = `${height}px`;
    // A DOM without a canvas (jsdom) has no context: the picture is then its name alone.
    canvas.getContext('2d')?.drawImage(bitmap, 0, 0, canvas.width, canvas.height);
  }

  private askFrame(): void {
    if (this.finished || this.frame !== 0) return;
    this.askedInFrame = this.inFrame;
    this.frame = requestAnimationFrame((stamp) => this.onFrame(stamp));
  }

  // A replay's next tick: the frame at or after it.
  private planTicks(): void {
    clearTimeout(this.dueTimer);
    this.dueTimer = 0;
    const due = this.page.nextDueMs();
    if (this.finished || due < 0 || this.frame !== 0) return;
    const wait = due - this.now();
    if (wait <= this.frameMs) {
      this.askFrame();
    } else {
      this.dueTimer = setTimeout(() => {
        this.dueTimer = 0;
        this.askFrame();
      }, wait - this.frameMs);
    }
  }

  private onFrame(stamp: number): void {
    this.frame = 0;
    if (this.finished) return;
    const { page, timing } = this;
    if (this.askedInFrame && this.lastFrame !== null) {
      timing.frames.push(stamp - this.lastFrame);
      // The pace of the replay's frames needs only a first estimate, not one every frame.
      if (timing.frames.length <= 16) this.frameMs = median(timing.frames)!;
    }
    this.lastFrame = stamp;
    this.inFrame = true;
    if (this.startedMs === null) this.startedMs = stamp - this.invoked;
    const due = page.nextDueMs();
    if (due >= 0 && this.now() >= due) {
      const before = page.picturesShown();
      page.advance(this.now());
      this.sendInputs();
      if (this.recordTiming && page.picturesShown() !== before) {
        timing.replay_late_ms.push(this.now() - page.state().pictureDueMs);
      }
    }
    if (page.screenChanges() !== this.drawnChanges) {
      this.drawnChanges = page.screenChanges();
      this.render();
      // The frame that paints the new picture.
      for (const at of this.wheelsToDraw) timing.wheel_to_frame_ms.push(stamp - at);
    }
    this.wheelsToDraw.length = 0;
    if (page.ended()) {
      this.inFrame = false;
      this.finish();
      return;
    }
    if (this.framesToMeasure > 0) {
      this.framesToMeasure -= 1;
      this.askFrame();
    }
    this.planTicks();
    this.inFrame = false;
  }

  // A served trial's record lines not sent yet, to the server. Only the trial's own calls add
  // to the record, and each call's lines stay once it returns.
  private sendInputs(): void {
    if (!this.server) return;
    const record = this.page.inputRecord();
    if (this.sentBytes < 0) this.sentBytes = record.indexOf('\n') + 1;
    if (record.length > this.sentBytes) {
      this.server.inputs(record.slice(this.sentBytes));
      this.sentBytes = record.length;
    }
  }

  // A served trial's click on Hatch! waits for the server's answer; the answer is shown as
  // the frame after it comes.
  private awaitAnswer(): void {
    if (!this.server || !this.page.awaitingAnswer()) return;
    this.render(); // its buttons disabled meanwhile
    const asked = performance.now();
    this.server.answer().then((answer) => {
      if (this.finished) return;
      this.answerWaits.push(Math.round((performance.now() - asked) * 10) / 10);
      this.page.answer(answer);
      this.afterInput();
    });
  }

  // After an input: a frame if it changed what the page shows, and the replay's pace.
  private afterInput(): void {
    this.sendInputs();
    if (this.page.ended()) {
      this.render();
      this.finish();
      return;
    }
    if (this.page.screenChanges() !== this.drawnChanges) this.askFrame();
    this.planTicks();
  }

  private onWheel(event: WheelEvent): void {
    event.preventDefault();
    this.wheelEvents += 1;
    // deltaMode is read before deltaY: Firefox then keeps lines rather than pixels.
    const deltaMode = event.deltaMode;
    const notches = pageWheelRule(this.kernel).notches(
      deltaMode,
      event.deltaY,
      pageStamp(event.timeStamp),
    );
    if (notches === 0) return;
    this.wheelNotches += Math.abs(notches);
    const before = this.page.picturesShown();
    this.page.wheel(notches, this.now(event.timeStamp));
    if (this.recordTiming && this.page.picturesShown() !== before) {
      this.wheelsToDraw.push(event.timeStamp);
    }
    this.afterInput();
  }

  private onClick(event: MouseEvent): void {
    const target = event.target as HTMLElement | null;
    const name = target?.dataset?.control;
    if (!name || target.tagName !== 'BUTTON') return;
    this.page.click(name, this.now(event.timeStamp));
    this.afterInput();
    if (name === 'hatch') this.awaitAnswer();
  }

  private finish(): void {
    if (this.finished) return;
    this.finished = true;
    cancelAnimationFrame(this.frame);
    this.frame = 0;
    clearTimeout(this.dueTimer);
    window.removeEventListener('resize', this.onResize);
    const { page, timing } = this;
    const s = page.state();
    const estimates = page.estimates();
    const interval = median(timing.frames);
    const result: StageResult = {
      log: page.log(),
      log_lines: s.logLines,
      inputs: page.inputRecord(),
      started_at: this.startedAt,
      ended_at: new Date().toISOString(),
      estimates,
      final_estimate: estimates.length > 0 ? estimates[estimates.length - 1] : null,
      trial_end: s.error !== '' ? 'error' : s.trialEndKey || 'closed_early',
      error: s.error,
      frame_rate: interval ? Math.round(10000 / interval) / 10 : null,
      wheel_events: this.wheelEvents,
      wheel_notches: this.wheelNotches,
    };
    if (this.server) result.answer_wait_ms = this.answerWaits;
    if (this.recordTiming) {
      result.timing = {
        wheel_to_frame_ms: timing.wheel_to_frame_ms,
        replay_late_ms: timing.replay_late_ms,
        // From the plugin's start (kernel and pictures loaded) to the trial's first frame
        // on screen.
        started_ms: this.startedMs,
      };
    }
    this.display.innerHTML = '';
    this.resolve(result);
  }
}
