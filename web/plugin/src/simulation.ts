// jsPsych's simulation of a boundary trial, by the kernel's simulated participant: the one
// the desktop's simulate runs, which steers the wheel notch by notch towards where it would
// ask next, presses the trial's buttons and learns from every answer it sees.
import type { JsPsych } from 'jspsych';

import type { Kernel, ParticipantSettings, TrialSettings } from './kernel';
import type { StageResult, TrialStage } from './stage';

/** How the simulated participant plays, under `simulation_options.participant`. */
export interface ParticipantOptions {
  /** "bisection" (the default), "random" or "human". */
  learner?: 'bisection' | 'random' | 'human';
  /** A human-like learner's scatter around its belief's median, 0 to 16 (scale units). */
  spread?: number;
  /**
   * A whole number: the participant's think times and choices and the oracle's draws. Trial k
   * of the experiment (jsPsych's current_trial_global) plays with seed + k, so one seed gives
   * the same data each time; none: a seed of its own each trial.
   */
  seed?: number;
  /** "visual": think times are divided by it (1, the default: a person's pace). */
  speed?: number;
}

export interface SimulationOptions {
  data?: Record<string, unknown>;
  mode?: 'data-only' | 'visual';
  simulate?: boolean;
  participant?: ParticipantOptions;
}

export interface SimulatedParticipant extends ParticipantSettings {
  speed: number;
}

export function participantOf(options: SimulationOptions, jsPsych: JsPsych): SimulatedParticipant {
  const given = options?.participant ?? {};
  const seed =
    typeof given.seed === 'number'
      ? given.seed + jsPsych.getProgress().current_trial_global
      : Math.floor(Math.random() * 2 ** 32);
  const speed = typeof given.speed === 'number' && given.speed > 0 ? given.speed : 1;
  return { learner: given.learner ?? 'bisection', spread: given.spread ?? 0, seed, speed };
}

type PlayedTrial = Omit<StageResult, 'frame_rate' | 'started_at' | 'ended_at'> & {
  endMs: number;
};

// The wheel inputs of an input record ("wheel MS N") and their notches.
function wheelCounts(inputs: string): { events: number; notches: number } {
  let events = 0;
  let notches = 0;
  for (const line of inputs.split('\n')) {
    if (!line.startsWith('wheel ')) continue;
    events += 1;
    notches += Math.abs(Number(line.split(' ')[2]));
  }
  return { events, notches };
}

/** A whole trial played at once on its own clock; `{ error }` when it could not be made. */
export function simulatedTrial(
  kernel: Kernel,
  settings: TrialSettings,
  participant: SimulatedParticipant,
): PlayedTrial | { error: string; log?: undefined } {
  let page;
  let player;
  try {
    page = new kernel.Trial({ ...settings, seed: participant.seed });
    player = new kernel.Participant(participant);
  } catch (error) {
    page?.delete();
    return { error: (error as Error).message };
  }
  try {
    const endMs = player.play(page, 0);
    const s = page.state();
    const estimates = page.estimates();
    const inputs = page.inputRecord();
    const wheel = wheelCounts(inputs);
    return {
      log: page.log(),
      log_lines: s.logLines,
      inputs,
      estimates,
      final_estimate: estimates.length > 0 ? estimates[estimates.length - 1] : null,
      trial_end: s.error !== '' ? 'error' : s.trialEndKey || 'closed_early',
      error: s.error,
      wheel_events: wheel.events,
      wheel_notches: wheel.notches,
      endMs,
    };
  } catch (error) {
    return { error: (error as Error).message };
  } finally {
    player.delete();
    page.delete();
  }
}

const sleep = (ms: number) =>
  new Promise<void>((resolve) => {
    setTimeout(resolve, ms);
  });

/**
 * The participant on a trial shown on the page: each action after its think time, as real
 * events (a wheel event of one notch of 120 pixels over the picture, a click on a button).
 * While a replay runs the participant looks again every 50 ms.
 */
export async function driveStage(
  stage: TrialStage,
  kernel: Kernel,
  participant: SimulatedParticipant,
): Promise<void> {
  let player;
  try {
    player = new kernel.Participant(participant);
  } catch (error) {
    console.error(`The simulated participant cannot play: ${(error as Error).message}`);
    return;
  }
  try {
    player.startTrial(stage.page);
    while (!stage.done) {
      const action = player.next(stage.page);
      await sleep(
        action.kind === 'wait' ? Math.min(action.delayMs, 50) : action.delayMs / participant.speed,
      );
      if (stage.done) break;
      if (action.kind === 'wheel') {
        const box = stage.canvas.getBoundingClientRect();
        stage.canvas.dispatchEvent(
          new WheelEvent('wheel', {
            deltaY: -120 * action.notches,
            deltaMode: 0,
            clientX: box.left + box.width / 2,
            clientY: box.top + box.height / 2,
            bubbles: true,
            cancelable: true,
          }),
        );
      } else if (action.kind === 'click') {
        stage.controls
          .get(action.control)
          ?.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
      }
    }
  } finally {
    player.delete();
  }
}
