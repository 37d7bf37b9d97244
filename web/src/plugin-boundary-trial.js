/*
 * jsPsychBoundaryTrial: one Boundary Lab trial, active or passive, as a jsPsych 8 plugin.
 *
 * The trial is the Boundary Lab kernel compiled to WebAssembly (boundary-kernel.js, loaded
 * beside this file): the page draws what the kernel shows and forwards the subject's wheel
 * notches and clicks with the page's clock; every rule of the trial (stepping, the oracle, the
 * stop rule, the replay's pacing, the log) is the kernel's.
 *
 * Parameters are a script block's nine fields (label, condition, log_name, replay, x, epsilon,
 * Nq, Nmaxblock, delta: texts as the experiment script holds them) and where the pictures are.
 * The trial's data: the log as the desktop writes it (CR LF line ends), its input record
 * (every input the page gave the kernel, from which the kernel makes the same log again: the
 * import requires it), the estimates, the final estimate, how the trial ended, when it started
 * and ended, and what the page measured.
 *
 * Wheel events become notches by the kernel's rule (WheelNotches): every notch counts, an
 * event that merges several is several, the size of a notch learnt from the events; a
 * touchpad's and a high-resolution wheel's deltas are summed by it, so the distance gives the
 * notches at any speed. One rule serves the page (pageWheelRule), so what it learnt in the
 * practice or a trial holds in the next.
 */
var jsPsychBoundaryTrial = (function (jspsych) {
  'use strict';

  const ParameterType = jspsych.ParameterType;

  const info = {
    name: 'boundary-trial',
    version: '0.1.0',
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
      replay_text: { type: ParameterType.STRING, default: null },
      x: { type: ParameterType.STRING, default: '-' },
      epsilon: { type: ParameterType.STRING, default: '-' },
      Nq: { type: ParameterType.STRING, default: '-' },
      Nmaxblock: { type: ParameterType.STRING, default: '-' },
      delta: { type: ParameterType.STRING, default: '-' },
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
      draws: { type: ParameterType.FLOAT, array: true, default: [] },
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
      timing: { type: ParameterType.COMPLEX },
    },
  };

  // One kernel a page, one set of decoded pictures a folder and format.
  let kernelPromise = null;
  const pictureSets = new Map();

  function loadScript(src) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = src;
      script.onload = resolve;
      script.onerror = () => reject(new Error(`the trial kernel ${src} could not be loaded`));
      document.head.appendChild(script);
    });
  }

  function loadKernel(src) {
    if (!kernelPromise) {
      kernelPromise = (typeof createBoundaryKernel === 'function'
        ? Promise.resolve()
        : loadScript(src)
      ).then(() => createBoundaryKernel()); // eslint-disable-line no-undef
    }
    return kernelPromise;
  }

  // The page's one wheel rule, kept on the kernel: the notch it learns holds for every trial.
  function pageWheelRule(kernel) {
    if (!kernel.pageWheelRule) kernel.pageWheelRule = new kernel.WheelNotches();
    return kernel.pageWheelRule;
  }

  function pictureUrl(folder, valueText) {
    return `${folder}/images/w_${encodeURIComponent(valueText)}.jpg`;
  }

  // A lost connection, or an answer that says the server cannot answer now, is tried again,
  // backing off: what a trial shows is never given up on while the participant waits.
  const retryMs = [1000, 2000, 4000, 8000, 15000];
  const waitingFor = new Set(); // what is being tried again now, for the loading message

  class NotThere extends Error {}

  async function fetchBlob(url, what) {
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
      await new Promise((resolve) => { setTimeout(resolve, ms); });
    }
  }

  async function decode(url) {
    return createImageBitmap(await fetchBlob(url, 'the picture'));
  }

  // The indicator pictures of a folder, loaded once as the stimulus pictures are.
  const indicatorSets = new Map();
  function loadIndicators(folder) {
    if (!indicatorSets.has(folder)) {
      indicatorSets.set(folder, Promise.all(['green', 'red'].map(async (name) => [name,
        URL.createObjectURL(await fetchBlob(`${folder}/${name}.svg`, 'the indicator'))]))
        .then((pairs) => new Map(pairs), (error) => {
          indicatorSets.delete(folder);
          throw error;
        }));
    }
    return indicatorSets.get(folder);
  }

  // Every picture the trial can show, decoded before it starts: a wheel notch then draws at
  // once. `progress(done, all)` is told as they come.
  function loadPictures(kernel, folder, decimalPoint, negativeSign, progress) {
    const key = `${folder}\n${decimalPoint}\n${negativeSign}`;
    if (!pictureSets.has(key)) {
      const texts = kernel.pictureTexts(decimalPoint, negativeSign);
      let done = 0;
      const pictures = new Map();
      pictureSets.set(key, Promise.all(texts.map(async (text) => {
        pictures.set(text, await decode(pictureUrl(folder, text)));
        done += 1;
        progress(done, texts.length);
      })).then(() => pictures, (error) => {
        pictureSets.delete(key);
        throw error;
      }));
    }
    return pictureSets.get(key);
  }

  async function replayText(trial) {
    if (trial.replay_text !== null && trial.replay_text !== undefined) return trial.replay_text;
    const response = await fetch(trial.replay);
    if (!response.ok) {
      throw new Error(`the replay script ${trial.replay} could not be loaded (${response.status})`);
    }
    return response.text();
  }

  function median(values) {
    if (values.length === 0) return null;
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
  }

  class BoundaryTrialPlugin {
    static info = info;

    constructor(jsPsych) {
      this.jsPsych = jsPsych;
    }

    trial(display_element, trial, on_load) {
      return this.run(display_element, trial, on_load);
    }

    async run(display, trial, onLoad) {
      const invoked = performance.now();
      display.innerHTML = '<p class="boundary-trial-loading">Loading the trial…</p>';
      const status = display.firstChild;
      let kernel;
      let pictures;
      let replay = '';
      const passive = trial.condition !== 'Active';
      let indicators;
      let loaded = [0, 0];
      const tell = () => {
        status.textContent = (loaded[1] > 0 ? `Loading the pictures… ${loaded[0]} of ${loaded[1]}`
          : 'Loading the trial…') + (waitingFor.size > 0 ? ' (the connection was lost: ' +
          'trying again; please keep this page open)' : '');
      };
      const teller = setInterval(tell, 500);
      try {
        kernel = await loadKernel(trial.kernel);
        const indicatorsLoaded = loadIndicators(trial.indicators);
        pictures = await loadPictures(kernel, trial.pictures, trial.decimal_point,
          trial.negative_sign, (done, all) => {
            loaded = [done, all];
            tell();
          });
        indicators = await indicatorsLoaded;
        if (passive) replay = await replayText(trial);
      } catch (error) {
        onLoad();
        return this.failed(display, trial, error.message);
      } finally {
        clearInterval(teller);
      }
      let page;
      try {
        page = new kernel.Trial({
          label: trial.label, condition: trial.condition, x: trial.x, epsilon: trial.epsilon,
          Nq: trial.Nq, Nmaxblock: trial.Nmaxblock, delta: trial.delta, replay,
          replayName: trial.replay, decimalPoint: trial.decimal_point,
          negativeSign: trial.negative_sign, draws: trial.draws,
        });
      } catch (error) {
        onLoad();
        return this.failed(display, trial, error.message);
      }
      try {
        return await this.play(display, trial, page, kernel, pictures, indicators, onLoad,
          invoked);
      } finally {
        page.delete();
      }
    }

    failed(display, trial, message) {
      display.innerHTML = '';
      const p = document.createElement('p');
      p.className = 'boundary-trial-error';
      p.textContent = `The trial cannot run: ${message}`;
      display.appendChild(p);
      return {
        ...this.blockData(trial), log: '', log_lines: 0, inputs: '', estimates: [],
        final_estimate: null, trial_end: 'error', error: message,
        started_at: null, ended_at: new Date().toISOString(), ...this.screenData(null),
      };
    }

    blockData(trial) {
      return {
        label: trial.label, condition: trial.condition, log_name: trial.log_name,
        replay: trial.replay,
      };
    }

    screenData(frameRate) {
      return {
        browser: navigator.userAgent, screen_width: screen.width, screen_height: screen.height,
        window_width: window.innerWidth, window_height: window.innerHeight,
        device_pixel_ratio: window.devicePixelRatio, frame_rate: frameRate,
      };
    }

    play(display, trial, page, kernel, pictures, indicators, onLoad, invoked) {
      return new Promise((resolve) => {
        display.innerHTML = '';
        const stage = document.createElement('div');
        stage.className = 'boundary-trial';
        stage.style.cssText = 'position:fixed;inset:0;background:#efefef;overflow:hidden;' +
          'user-select:none;touch-action:none;';
        const canvas = document.createElement('canvas');
        canvas.className = 'boundary-trial-picture';
        canvas.style.position = 'absolute';
        stage.appendChild(canvas);
        const controls = new Map();
        const firstDesign = page.design(window.innerWidth);
        for (const c of firstDesign.controls) {
          let element;
          if (c.caption !== null) {
            element = document.createElement('button');
            element.type = 'button';
            element.textContent = c.caption;
          } else {
            element = document.createElement('img');
            element.src = indicators.get(c.name);
            element.alt = c.name === 'green' ? 'green' : 'red';
            element.draggable = false;
          }
          element.className = `boundary-trial-${c.name}`;
          element.dataset.control = c.name;
          element.style.position = 'absolute';
          element.style.boxSizing = 'border-box';
          controls.set(c.name, element);
          stage.appendChild(element);
        }
        display.appendChild(stage);

        // The design is in the desktop's logical pixels; the page scales it to fit the
        // window's height (and width), and lays it out for the width that leaves.
        let scale = 1;
        let pictureBox = firstDesign.picture;
        const designHeight = Math.max(...firstDesign.controls.map((c) => c.top + c.height)) +
          firstDesign.picture.top;
        const layOut = () => {
          scale = Math.min(window.innerHeight / designHeight,
            window.innerWidth / (firstDesign.picture.width + 2 * firstDesign.picture.top));
          const design = page.design(window.innerWidth / scale);
          pictureBox = design.picture;
          for (const c of design.controls) {
            const element = controls.get(c.name);
            element.style.left = `${c.left * scale}px`;
            element.style.top = `${c.top * scale}px`;
            element.style.width = `${c.width * scale}px`;
            element.style.height = `${c.height * scale}px`;
            element.style.fontSize = `${13 * scale}px`;
          }
          canvas.style.left = `${pictureBox.left * scale}px`;
          canvas.style.top = `${pictureBox.top * scale}px`;
          drawn = -1;
          drawnChanges = -1;
          askFrame();
        };

        const t0 = performance.now();
        let last = 0;
        // To the microsecond (browsers give 5 to 100): the input record's times stay short.
        const now = (stamp) => {
          last = Math.max(last, Math.round(((stamp ?? performance.now()) - t0) * 1000) / 1000);
          return last;
        };

        let drawn = -1;
        const timing = { wheel_to_frame_ms: [], replay_late_ms: [], frames: [] };
        const render = () => {
          const s = page.state();
          for (const [name, element] of controls) {
            const state = s.controls[name];
            element.style.visibility = state.visible ? 'visible' : 'hidden';
            if (element.tagName === 'BUTTON') element.disabled = !state.enabled;
          }
          if (s.picturesShown !== drawn && s.picture !== '') {
            const bitmap = pictures.get(s.picture);
            if (bitmap) {
              const dpr = window.devicePixelRatio || 1;
              const width = bitmap.width * scale;
              const height = bitmap.height * scale;
              if (canvas.width !== Math.round(width * dpr)) canvas.width = Math.round(width * dpr);
              if (canvas.height !== Math.round(height * dpr)) {
                canvas.height = Math.round(height * dpr);
              }
              canvas.style.width = `${width}px`;
              canvas.style.height = `${height}px`;
              canvas.getContext('2d').drawImage(bitmap, 0, 0, canvas.width, canvas.height);
            }
            canvas.dataset.picture = s.picture;
            drawn = s.picturesShown;
          }
          return s;
        };

        // The page draws on an animation frame only when something it shows changed (the
        // kernel counts the changes) or a replay's tick is due: a page idle between inputs
        // lets the browser paint an input's frame at once.
        let frame = 0; // the animation frame asked for, 0 while none is
        let dueTimer = 0;
        let drawnChanges = -1; // the kernel's count of screen changes when the page last drew
        let inFrame = false;
        let askedInFrame = false; // the frame asked for is the one right after this one
        let lastFrame = null;
        // The display's frame rate is measured on these first frames, and on frames that
        // follow each other (a replay's).
        let framesToMeasure = 10;
        let frameMs = 1000 / 60;
        let startedMs = null;
        const wheelsToDraw = []; // time stamps of wheel events whose picture is not drawn yet

        const askFrame = () => {
          if (finished || frame !== 0) return;
          askedInFrame = inFrame;
          frame = requestAnimationFrame(onFrame);
        };
        // A replay's next tick: the frame at or after it.
        const planTicks = () => {
          clearTimeout(dueTimer);
          dueTimer = 0;
          const due = page.nextDueMs();
          if (finished || due < 0 || frame !== 0) return;
          const wait = due - now();
          if (wait <= frameMs) {
            askFrame();
          } else {
            dueTimer = setTimeout(() => {
              dueTimer = 0;
              askFrame();
            }, wait - frameMs);
          }
        };
        const onFrame = (stamp) => {
          frame = 0;
          if (finished) return;
          if (askedInFrame && lastFrame !== null) {
            timing.frames.push(stamp - lastFrame);
            // The pace of the replay's frames needs only a first estimate, not one every frame.
            if (timing.frames.length <= 16) frameMs = median(timing.frames);
          }
          lastFrame = stamp;
          inFrame = true;
          if (startedMs === null) startedMs = stamp - invoked;
          const due = page.nextDueMs();
          if (due >= 0 && now() >= due) {
            const before = page.picturesShown();
            page.advance(now());
            if (trial.record_timing && page.picturesShown() !== before) {
              timing.replay_late_ms.push(now() - page.state().pictureDueMs);
            }
          }
          if (page.screenChanges() !== drawnChanges) {
            drawnChanges = page.screenChanges();
            render();
            // The frame that paints the new picture.
            for (const at of wheelsToDraw) timing.wheel_to_frame_ms.push(stamp - at);
          }
          wheelsToDraw.length = 0;
          if (page.ended()) {
            inFrame = false;
            finish();
            return;
          }
          if (framesToMeasure > 0) {
            framesToMeasure -= 1;
            askFrame();
          }
          planTicks();
          inFrame = false;
        };
        // After an input: a frame if it changed what the page shows, and the replay's pace.
        const afterInput = () => {
          if (page.ended()) {
            render();
            finish();
            return;
          }
          if (page.screenChanges() !== drawnChanges) askFrame();
          planTicks();
        };

        let wheelEvents = 0;
        let wheelNotches = 0;
        const wheelRule = pageWheelRule(kernel);
        canvas.addEventListener('wheel', (event) => {
          event.preventDefault();
          wheelEvents += 1;
          // deltaMode is read before deltaY: Firefox then keeps lines rather than pixels.
          const notches = wheelRule.notches(event.deltaMode, event.deltaY, event.timeStamp);
          if (notches === 0) return;
          wheelNotches += Math.abs(notches);
          const before = page.picturesShown();
          page.wheel(notches, now(event.timeStamp));
          if (trial.record_timing && page.picturesShown() !== before) {
            wheelsToDraw.push(event.timeStamp);
          }
          afterInput();
        }, { passive: false });
        stage.addEventListener('click', (event) => {
          const name = event.target.dataset?.control;
          if (!name || event.target.tagName !== 'BUTTON') return;
          page.click(name, now(event.timeStamp));
          afterInput();
        });

        let finished = false;
        const onResize = () => layOut();
        const finish = () => {
          if (finished) return;
          finished = true;
          cancelAnimationFrame(frame);
          frame = 0;
          clearTimeout(dueTimer);
          window.removeEventListener('resize', onResize);
          const s = page.state();
          const estimates = page.estimates();
          const interval = median(timing.frames);
          const data = {
            ...this.blockData(trial),
            log: page.log(),
            log_lines: s.logLines,
            inputs: page.inputRecord(),
            started_at: startedAt,
            ended_at: new Date().toISOString(),
            estimates,
            final_estimate: estimates.length > 0 ? estimates[estimates.length - 1] : null,
            trial_end: s.error !== '' ? 'error' : (s.trialEndKey || 'closed_early'),
            error: s.error,
            ...this.screenData(interval ? Math.round(10000 / interval) / 10 : null),
            wheel_events: wheelEvents,
            wheel_notches: wheelNotches,
          };
          if (trial.record_timing) {
            data.timing = {
              wheel_to_frame_ms: timing.wheel_to_frame_ms,
              replay_late_ms: timing.replay_late_ms,
              // From the plugin's start (kernel and pictures loaded) to the trial's first
              // frame on screen.
              started_ms: startedMs,
            };
          }
          display.innerHTML = '';
          resolve(data);
        };

        window.addEventListener('resize', onResize);
        const startedAt = new Date().toISOString();
        layOut();
        page.open(now());
        // The trial's first state is on the page before the browser paints it at all.
        render();
        drawnChanges = page.screenChanges();
        onLoad();
        afterInput();
      });
    }
  }

  return BoundaryTrialPlugin;
})(jsPsychModule);
