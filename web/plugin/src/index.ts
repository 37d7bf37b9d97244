/**
 * jsPsychBoundaryTrial: one Boundary Lab trial, active or passive, as a jsPsych 8 plugin.
 *
 * The trial is the Boundary Lab kernel compiled to WebAssembly (boundary-kernel.js, loaded
 * beside the page or given as the global createBoundaryKernel): the page draws what the
 * kernel shows and forwards the subject's wheel notches and clicks with the page's clock;
 * every rule of the trial (stepping, the oracle, the stop rule, the replay's pacing, the log)
 * is the kernel's.
 *
 * Parameters are a script block's nine fields (label, condition, log_name, replay, x, epsilon,
 * Nq, Nmaxblock, delta: the five numbers as numbers or as the experiment script's texts, which
 * give the same log) and where the pictures are. The trial's data: the log as the desktop
 * writes it (CR LF line ends), its input record (every input the page gave the kernel, from
 * which the kernel makes the same log again: the import requires it), the estimates, the final
 * estimate, how the trial ended, when it started and ended, and what the page measured.
 *
 * Wheel events become notches by the kernel's rule (WheelNotches): every notch counts, an
 * event that merges several is several, the size of a notch learnt from the events; a
 * touchpad's and a high-resolution wheel's deltas are summed by it, so the distance gives the
 * notches at any speed. One rule serves the page, so what it learnt in the practice or a trial
 * holds in the next.
 *
 * Simulation: "data-only" plays the trial with the kernel's simulated participant on the
 * trial's own clock, at once; "visual" shows the trial and has the same participant turn the
 * wheel and click the buttons with real events on the page (simulation.ts).
 */
import { JsPsych, JsPsychPlugin, ParameterType, TrialType } from 'jspsych';

import { version } from '../package.json';
import { loadKernel, type Kernel, type KernelTrial, type ServedChannel } from './kernel';
import { loadIndicators, loadPictures, replayText, waitingFor } from './loading';
import { driveStage, participantOf, simulatedTrial, type SimulationOptions } from './simulation';
import { TrialStage, type StageResult } from './stage';

/** A number of the script block: a number, or its text as the experiment script holds it. */
const scriptNumber = (fallback: string) =>
  ({ type: ParameterType.COMPLEX, default: fallback as string | number }) as const;

const info = <const>{
  name: 'boundary-trial',
  version,
  parameters: {
    /** Line 1 of the block: free text. */
    label: { type: ParameterType.STRING, default: '' },
    /** "Active" for an active trial; any other text is a passive one. */
    condition: { type: ParameterType.STRING, default: 'Active' },
    /** The log's name, as the block gives it; kept in the data. */
    log_name: { type: ParameterType.STRING, default: '' },
    /** A passive trial's replay script: its address, from the page. */
    replay: { type: ParameterType.STRING, default: '-' },
    /** Or its text (then `replay` only names it). */
    replay_text: { type: ParameterType.STRING, default: null as string | null },
    /** The true boundary (an active trial's, as are the four below). */
    x: scriptNumber('-'),
    /** The probability that an answer is flipped. */
    epsilon: scriptNumber('-'),
    /** Queries a block. */
    Nq: scriptNumber('-'),
    /** Blocks at most. */
    Nmaxblock: scriptNumber('-'),
    /** The stop rule's width. */
    delta: scriptNumber('-'),
    /** The folder of the stimulus pictures, images/w_<value text>.jpg beneath it. */
    pictures: { type: ParameterType.STRING, default: '.' },
    /** The folder of the indicator pictures (green.svg, red.svg). */
    indicators: { type: ParameterType.STRING, default: 'indicators' },
    /** The value texts' decimal point and minus sign, as the pictures are named. */
    decimal_point: { type: ParameterType.STRING, default: '.' },
    negative_sign: { type: ParameterType.STRING, default: '-' },
    /** The kernel's address, when it is not loaded by a script tag of the page. */
    kernel: { type: ParameterType.STRING, default: 'boundary-kernel.js' },
    /** Keeps each wheel-to-frame latency and each replayed picture's lateness. */
    record_timing: { type: ParameterType.BOOL, default: false },
    /** For tests: the oracle's draws, in order (none: its own random numbers). */
    draws: { type: ParameterType.FLOAT, array: true, default: [] as number[] },
    /**
     * A trial served by a study server: where its inputs go and its answers come from
     * (ServedChannel). It then has no x and its replay no first line; the server writes the
     * log of record.
     */
    server: { type: ParameterType.COMPLEX, default: null as ServedChannel | null },
  },
  data: {
    label: { type: ParameterType.STRING },
    condition: { type: ParameterType.STRING },
    log_name: { type: ParameterType.STRING },
    replay: { type: ParameterType.STRING },
    /** The trial's log, byte for byte as the desktop writes it (CR LF after each line). */
    log: { type: ParameterType.STRING },
    log_lines: { type: ParameterType.INT },
    /** The trial's input record: one line an input (wheel, clicks, frames, oracle draws). */
    inputs: { type: ParameterType.STRING },
    /** The page's wall clock when the trial opened and when it ended (ISO 8601, UTC). */
    started_at: { type: ParameterType.STRING },
    ended_at: { type: ParameterType.STRING },
    /** The estimates submitted, as value texts; the last one is final_estimate. */
    estimates: { type: ParameterType.STRING, array: true },
    final_estimate: { type: ParameterType.STRING },
    /** nmaxblock, stop_rule, replay_ran_out, closed_early, or error. */
    trial_end: { type: ParameterType.STRING },
    error: { type: ParameterType.STRING },
    browser: { type: ParameterType.STRING },
    screen_width: { type: ParameterType.INT },
    screen_height: { type: ParameterType.INT },
    window_width: { type: ParameterType.INT },
    window_height: { type: ParameterType.INT },
    device_pixel_ratio: { type: ParameterType.FLOAT },
    /** Frames a second the page measured (the median interval of the trial's first ten
     * frames and of frames that followed each other, as a replay's do). */
    frame_rate: { type: ParameterType.FLOAT },
    wheel_events: { type: ParameterType.INT },
    wheel_notches: { type: ParameterType.INT },
    /** With record_timing: wheel_to_frame_ms, replay_late_ms, started_ms. */
    timing: { type: ParameterType.COMPLEX },
    /** A served trial's: from each click on Hatch! to the server's answer, in ms. */
    answer_wait_ms: { type: ParameterType.FLOAT, array: true },
  },
  citations: {
    apa: `Boundary Lab (2026). Boundary Lab: a category-boundary search experiment, with its trial as a jsPsych plugin (Version ${version}) [Computer software]. `,
    bibtex: `@software{BoundaryLab2026, author = {{Boundary Lab}}, title = {Boundary Lab: a category-boundary search experiment, with its trial as a jsPsych plugin}, year = {2026}, version = {${version}}, license = {MIT}}`,
  },
};

type Info = typeof info;
// A trial's parameters once jsPsych has given each its default.
type Trial = Required<TrialType<Info>>;

/** A boundary trial's parameters, as a timeline gives them. */
export type BoundaryTrialParameters = TrialType<Info>;

/** A boundary trial's data. */
export type BoundaryTrialData = ReturnType<BoundaryTrialPlugin['blockData']> &
  Omit<StageResult, 'timing'> &
  ReturnType<BoundaryTrialPlugin['screenData']> & { timing?: StageResult['timing'] };

export type { SimulationOptions, ParticipantOptions } from './simulation';

/**
 * **boundary-trial**: one Boundary Lab trial, its rules and log the kernel's.
 *
 * @author Boundary Lab
 */
class BoundaryTrialPlugin implements JsPsychPlugin<Info> {
  static info = info;

  constructor(private jsPsych: JsPsych) {}

  trial(
    display_element: HTMLElement,
    trial: TrialType<Info>,
    on_load: () => void,
  ): Promise<BoundaryTrialData> {
    return this.run(display_element, trial as Trial, on_load);
  }

  simulate(
    trial: TrialType<Info>,
    simulation_mode: 'data-only' | 'visual',
    simulation_options: SimulationOptions,
    load_callback: () => void,
  ): Promise<BoundaryTrialData> {
    const participant = participantOf(simulation_options, this.jsPsych);
    const merged = (data: BoundaryTrialData) =>
      this.jsPsych.pluginAPI.mergeSimulationData(data, simulation_options) as BoundaryTrialData;
    if (simulation_mode === 'data-only') {
      load_callback();
      return this.simulateData(trial as Trial, participant).then(merged);
    }
    const display = this.jsPsych.getDisplayElement();
    return this.run(display, trial as Trial, load_callback, (stage, kernel) =>
      driveStage(stage, kernel, participant),
    ).then(merged);
  }

  // The trial played by the kernel's participant on the trial's own clock, as a page would
  // have had it played: its log, its input record, its estimates.
  private async simulateData(
    trial: Trial,
    participant: ReturnType<typeof participantOf>,
  ): Promise<BoundaryTrialData> {
    const started = new Date();
    let kernel: Kernel;
    let replay = '';
    try {
      kernel = await loadKernel(trial.kernel);
      if (trial.condition !== 'Active') replay = await replayText(trial);
    } catch (error) {
      return this.failedData(trial, (error as Error).message);
    }
    const played = simulatedTrial(kernel, this.settingsOf(trial, replay), participant);
    if ('error' in played && played.log === undefined) {
      return this.failedData(trial, played.error);
    }
    const result = played as Omit<StageResult, 'frame_rate' | 'started_at' | 'ended_at'> & {
      endMs: number;
    };
    return {
      ...this.blockData(trial),
      log: result.log,
      log_lines: result.log_lines,
      inputs: result.inputs,
      started_at: started.toISOString(),
      ended_at: new Date(started.getTime() + Math.round(result.endMs)).toISOString(),
      estimates: result.estimates,
      final_estimate: result.final_estimate,
      trial_end: result.trial_end,
      error: result.error,
      ...this.screenData(null),
      wheel_events: result.wheel_events,
      wheel_notches: result.wheel_notches,
    };
  }

  private settingsOf(trial: Trial, replay: string) {
    return {
      label: trial.label,
      condition: trial.condition,
      x: trial.x,
      epsilon: trial.epsilon,
      Nq: trial.Nq,
      Nmaxblock: trial.Nmaxblock,
      delta: trial.delta,
      replay,
      replayName: trial.replay,
      decimalPoint: trial.decimal_point,
      negativeSign: trial.negative_sign,
      draws: trial.draws,
      served: trial.server !== null,
    };
  }

  private async run(
    display: HTMLElement,
    trial: Trial,
    onLoad: () => void,
    onStage?: (stage: TrialStage, kernel: Kernel) => void,
  ): Promise<BoundaryTrialData> {
    const invoked = performance.now();
    display.innerHTML = '<p class="boundary-trial-loading">Loading the trial…</p>';
    const status = display.firstChild as HTMLElement;
    let kernel: Kernel;
    let pictures: Map<string, ImageBitmap>;
    let replay = '';
    const passive = trial.condition !== 'Active';
    let indicators: Map<string, string>;
    let loaded = [0, 0];
    const tell = () => {
      status.textContent =
        (loaded[1] > 0
          ? `Loading the pictures… ${loaded[0]} of ${loaded[1]}`
          : 'Loading the trial…') +
        (waitingFor.size > 0
          ? ' (the connection was lost: ' + 'trying again; please keep this page open)'
          : '');
    };
    const teller = setInterval(tell, 500);
    try {
      kernel = await loadKernel(trial.kernel);
      const indicatorsLoaded = loadIndicators(trial.indicators);
      pictures = await loadPictures(
        kernel,
        trial.pictures,
        trial.decimal_point,
        trial.negative_sign,
        (done, all) => {
          loaded = [done, all];
          tell();
        },
      );
      indicators = await indicatorsLoaded;
      if (passive) replay = await replayText(trial);
    } catch (error) {
      onLoad();
      return this.failed(display, trial, (error as Error).message);
    } finally {
      clearInterval(teller);
    }
    let page: KernelTrial;
    try {
      page = new kernel.Trial(this.settingsOf(trial, replay));
    } catch (error) {
      onLoad();
      return this.failed(display, trial, (error as Error).message);
    }
    try {
      const stage = new TrialStage(
        display,
        page,
        kernel,
        pictures,
        indicators,
        trial.record_timing,
        invoked,
        trial.server,
      );
      const result = await stage.play(() => {
        onLoad();
        onStage?.(stage, kernel);
      });
      if (trial.server) {
        display.innerHTML = '<p class="boundary-trial-saving">Saving…</p>';
        await trial.server.finish();
        display.innerHTML = '';
      }
      return this.dataOf(trial, result);
    } finally {
      page.delete();
    }
  }

  private dataOf(trial: Trial, result: StageResult): BoundaryTrialData {
    const { frame_rate, wheel_events, wheel_notches, timing, ...rest } = result;
    const data: BoundaryTrialData = {
      ...this.blockData(trial),
      ...rest,
      ...this.screenData(frame_rate),
      wheel_events,
      wheel_notches,
    };
    if (timing) data.timing = timing;
    return data;
  }

  private failed(display: HTMLElement, trial: Trial, message: string) {
    display.innerHTML = '';
    const p = document.createElement('p');
    p.className = 'boundary-trial-error';
    p.textContent = `The trial cannot run: ${message}`;
    display.appendChild(p);
    return this.failedData(trial, message);
  }

  private failedData(trial: Trial, message: string): BoundaryTrialData {
    return {
      ...this.blockData(trial),
      log: '',
      log_lines: 0,
      inputs: '',
      estimates: [],
      final_estimate: null,
      trial_end: 'error',
      error: message,
      started_at: null,
      ended_at: new Date().toISOString(),
      ...this.screenData(null),
    } as unknown as BoundaryTrialData;
  }

  blockData(trial: Trial) {
    return {
      label: trial.label,
      condition: trial.condition,
      log_name: trial.log_name,
      replay: trial.replay,
    };
  }

  screenData(frameRate: number | null) {
    return {
      browser: navigator.userAgent,
      screen_width: screen.width,
      screen_height: screen.height,
      window_width: window.innerWidth,
      window_height: window.innerHeight,
      device_pixel_ratio: window.devicePixelRatio,
      frame_rate: frameRate,
    };
  }
}

export default BoundaryTrialPlugin;
