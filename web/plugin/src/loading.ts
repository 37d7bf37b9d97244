// What a trial loads before it starts: every picture it can show, decoded, and the
// indicators, one set a folder; a passive trial's replay script.
import type { Kernel } from './kernel';

// One set of decoded pictures a folder and format.
const pictureSets = new Map<string, Promise<Map<string, ImageBitmap>>>();
// The indicator pictures of a folder, loaded once as the stimulus pictures are.
const indicatorSets = new Map<string, Promise<Map<string, string>>>();

function pictureUrl(folder: string, valueText: string): string {
  return `${folder}/images/w_${encodeURIComponent(valueText)}.jpg`;
}

// A lost connection, or an answer that says the server cannot answer now, is tried again,
// backing off: what a trial shows is never given up on while the participant waits.
const retryMs = [1000, 2000, 4000, 8000, 15000];
/** What is being tried again now, for the loading message. */
export const waitingFor = new Set<string>();

class NotThere extends Error {}

async function fetchBlob(url: string, what: string): Promise<Blob> {
  for (let tries = 1; ; tries += 1) {
    try {
      const response = await fetch(url);
      if (response.ok) {
        waitingFor.delete(url);
        return await response.blob();
      }
      if (!(response.status === 408 || response.status === 429 || response.status >= 500)) {
        throw new NotThere(`${what} ${url} could not be loaded (${response.status})`);
      }
    } catch (error) {
      if (error instanceof NotThere) throw error;
      // A network failure: fetch rejects, or the body breaks off.
    }
    waitingFor.add(url);
    const ms = retryMs[Math.min(tries, retryMs.length) - 1];
    await new Promise((resolve) => {
      setTimeout(resolve, ms);
    });
  }
}

async function decode(url: string): Promise<ImageBitmap> {
  return createImageBitmap(await fetchBlob(url, 'the picture'));
}

export function loadIndicators(folder: string): Promise<Map<string, string>> {
  if (!indicatorSets.has(folder)) {
    indicatorSets.set(
      folder,
      Promise.all(
        ['green', 'red'].map(
          async (name): Promise<[string, string]> => [
            name,
            URL.createObjectURL(await fetchBlob(`${folder}/${name}.svg`, 'the indicator')),
          ],
        ),
      ).then(
        (pairs) => new Map(pairs),
        (error) => {
          indicatorSets.delete(folder);
          throw error;
        },
      ),
    );
  }
  return indicatorSets.get(folder)!;
}

/**
 * Every picture the trial can show, decoded before it starts: a wheel notch then draws at
 * once. `progress(done, all)` is told as they come.
 */
export function loadPictures(
  kernel: Kernel,
  folder: string,
  decimalPoint: string,
  negativeSign: string,
  progress: (done: number, all: number) => void,
): Promise<Map<string, ImageBitmap>> {
  const key = `${folder}\n${decimalPoint}\n${negativeSign}`;
  if (!pictureSets.has(key)) {
    const texts = kernel.pictureTexts(decimalPoint, negativeSign);
    let done = 0;
    const pictures = new Map<string, ImageBitmap>();
    pictureSets.set(
      key,
      Promise.all(
        texts.map(async (text) => {
          pictures.set(text, await decode(pictureUrl(folder, text)));
          done += 1;
          progress(done, texts.length);
        }),
      ).then(
        () => pictures,
        (error) => {
          pictureSets.delete(key);
          throw error;
        },
      ),
    );
  }
  return pictureSets.get(key)!;
}

/** A passive trial's replay script: its text, or fetched from its address. */
export async function replayText(trial: {
  replay: string;
  replay_text?: string | null;
}): Promise<string> {
  if (trial.replay_text !== null && trial.replay_text !== undefined) return trial.replay_text;
  const response = await fetch(trial.replay);
  if (!response.ok) {
    throw new Error(`the replay script ${trial.replay} could not be loaded (${response.status})`);
  }
  return response.text();
}
