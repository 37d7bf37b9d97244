/*
 * The page of a Boundary Lab study exported to the web (boundary-lab study export-web).
 *
 * ?participant=P004 chooses the participant's plan (plans/P004.json: their trials, each a
 * script block, and the replays they watch); the recruitment service's id (PROLIFIC_PID,
 * workerId, SONA_ID, or recruitment_id) and every other address parameter are kept in the
 * data.
 *
 * Before the first trial the page has every file it needs: the plan and each replay, tried
 * again while the connection is lost, each replay checked against the plan's SHA-256 (a
 * changed file stops the study before it starts); no trial fetches anything. After Start a
 * short wheel practice lets through only a participant whose wheel reaches the page.
 *
 * At the end the data goes to the study server that serves the page (JATOS's
 * jatos.submitResultData where the page runs in JATOS, tried again a few times); where it
 * cannot go, or there is no such server, the participant saves it as a file. Only then is the
 * participant sent on to the completion address, when the export gave one.
 */
(function () {
  'use strict';

  const recruitmentParameters = ['PROLIFIC_PID', 'workerId', 'SONA_ID', 'participantId',
    'recruitment_id'];

  // Waits between tries of a file the study needs: before the first trial nothing is lost by
  // waiting, so the page tries until the file comes.
  const loadRetryMs = [1000, 2000, 4000, 8000, 15000];
  // After this many tries the waiting participant is told they may give up.
  const loadTriesBeforeAdvice = 4;
  // Waits between tries of the hand-over to the study server before the file is offered.
  const submitRetryMs = [1000, 2000, 4000, 8000];
  // A hand-over that has not answered by then counts as failed (and is tried again).
  const submitTimeoutMs = 60000;
  // While the file is offered the server is still tried, this often.
  const submitLaterMs = 30000;
  // How long the page waits after the hand-over before it follows the completion address.
  const redirectMs = 3000;

  // The practice: from 0.00 up to the mark, one wheel notch a step of the value.
  const practiceStep = 0.05;
  const practiceMarkNotches = 8;
  const practiceRangeNotches = 20;
  // Without a wheel notch this long, the participant is told the study needs a wheel.
  const practiceNoWheelMs = 20000;

  function show(html) {
    const main = document.getElementById('boundary-study');
    main.innerHTML = html;
    return main;
  }

  function text(value) {
    const span = document.createElement('span');
    span.textContent = value;
    return span.innerHTML;
  }

  // A message to the participant that ends the page: the study cannot go on.
  class Stop extends Error {}

  // Waits `ms`, or less when the browser says it is online again.
  function pause(ms) {
    return new Promise((resolve) => {
      const done = () => {
        clearTimeout(timer);
        window.removeEventListener('online', done);
        resolve();
      };
      const timer = setTimeout(done, ms);
      window.addEventListener('online', done);
    });
  }

  function showWaiting(what, ms, tries) {
    const main = show('<h1>Waiting for the connection</h1>' +
      '<p class="boundary-study-waiting">The connection to the study’s server was lost. ' +
      `The page tries again in <span id="boundary-study-countdown">${Math.ceil(ms / 1000)}` +
      '</span> s and goes on by itself once it is back: please keep it open.</p>' +
      `<p>It waits for ${text(what)}.</p>` +
      (tries >= loadTriesBeforeAdvice ? '<p>If the connection does not come back, you can ' +
        'close this page and return to the recruitment site.</p>' : ''));
    const countdown = main.querySelector('#boundary-study-countdown');
    const until = performance.now() + ms;
    const timer = setInterval(() => {
      if (!countdown.isConnected) {
        clearInterval(timer);
        return;
      }
      countdown.textContent = String(Math.max(0, Math.ceil((until - performance.now()) / 1000)));
    }, 250);
  }

  // Statuses that pass: the server is there but cannot answer now.
  function passing(status) {
    return status === 408 || status === 429 || status >= 500;
  }

  // A file of the site, its bytes. A lost connection or a passing answer is tried again,
  // backing off, with a message while the page waits; any other answer ends the page.
  async function fetchBytes(url, what) {
    for (let tries = 1; ; tries += 1) {
      try {
        const response = await fetch(url, { cache: 'no-store' });
        if (response.ok) return await response.arrayBuffer();
        if (!passing(response.status)) {
          throw new Stop(`The page could not load ${what} (${url}: the server answered ` +
            `${response.status}).`);
        }
      } catch (error) {
        if (error instanceof Stop) throw error;
        // A network failure: fetch rejects, or the body breaks off.
      }
      const ms = loadRetryMs[Math.min(tries, loadRetryMs.length) - 1];
      showWaiting(what, ms, tries);
      await pause(ms);
    }
  }

  async function fetchJson(url, what) {
    const bytes = await fetchBytes(url, what);
    try {
      return JSON.parse(new TextDecoder().decode(bytes));
    } catch (error) {
      throw new Stop(`${what} (${url}) is not a JSON file.`);
    }
  }

  function hex(bytes) {
    return Array.from(new Uint8Array(bytes), (b) => b.toString(16).padStart(2, '0')).join('');
  }

  // The hex SHA-256 of the bytes: the browser's own where it gives it (a secure context:
  // https or localhost), else js-sha256's (a page of plain http on a lab's network).
  async function sha256Hex(bytes) {
    if (window.isSecureContext && window.crypto?.subtle) {
      return hex(await window.crypto.subtle.digest('SHA-256', bytes));
    }
    return sha256(bytes); // eslint-disable-line no-undef
  }

  // Every replay of the plan, fetched and checked: Map(plan trial -> { text, sha256 }).
  async function loadReplays(plan) {
    const replays = new Map();
    const needed = plan.trials.filter((t) => t.condition !== 'Active' || t.replay_sha256);
    for (const [n, t] of needed.entries()) {
      if (!t.replay_sha256) {
        throw new Stop(`The study’s plan gives trial ${t.trial} no replay.`);
      }
      show(`<p>Loading the study… (replay ${n + 1} of ${needed.length})</p>`);
      const bytes = await fetchBytes(t.replay, `the replay of trial ${t.trial}`);
      const sha = await sha256Hex(bytes);
      if (sha !== t.replay_sha256.toLowerCase()) {
        throw new Stop(`The replay of trial ${t.trial} on the study’s server is not the one ` +
          'the study was prepared with (the file was changed or is out of date), so the ' +
          'study cannot start. Please tell the researcher, close this page and return to ' +
          'the recruitment site.');
      }
      replays.set(t, { text: new TextDecoder().decode(bytes), sha256: sha });
    }
    return replays;
  }

  // One kernel for the page: the practice's, which the plugin's createBoundaryKernel() gets
  // too (a second instance would be a second heap of the same code).
  let kernelPromise = null;
  function loadKernel() {
    if (!kernelPromise) {
      const create = window.createBoundaryKernel;
      if (typeof create !== 'function') {
        return Promise.reject(new Stop('The trial’s program (boundary-kernel.js) could not ' +
          'be loaded. Please reload the page.'));
      }
      kernelPromise = create();
      window.createBoundaryKernel = () => kernelPromise;
    }
    return kernelPromise;
  }

  function pictureUrl(valueText) {
    return `images/w_${encodeURIComponent(valueText)}.jpg`;
  }

  // The wheel practice, a jsPsych trial of its own (trial_type wheel-practice): the wheel
  // turned over a picture brings a pointer to a mark. Without a wheel (no notch for a while,
  // or a touch) a message says the study needs one; the practice stays until it is passed.
  class WheelPractice {
    static info = {
      name: 'wheel-practice',
      version: '0.1.0',
      parameters: {
        mark: { type: jsPsychModule.ParameterType.INT, default: practiceMarkNotches },
        no_wheel_ms: { type: jsPsychModule.ParameterType.INT, default: practiceNoWheelMs },
      },
      data: {
        wheel_events: { type: jsPsychModule.ParameterType.INT },
        wheel_notches: { type: jsPsychModule.ParameterType.INT },
        /** From the practice on show to the pointer on the mark, and to Continue. */
        reached_ms: { type: jsPsychModule.ParameterType.FLOAT },
        rt: { type: jsPsychModule.ParameterType.FLOAT },
        touches: { type: jsPsychModule.ParameterType.INT },
        no_wheel_shown: { type: jsPsychModule.ParameterType.BOOL },
      },
    };

    async trial(display, trial, onLoad) {
      const kernel = await loadKernel();
      const texts = (notches) => kernel.valueText(notches * practiceStep);
      const position = (notches) => `${50 + (50 * notches) / practiceRangeNotches}%`;
      display.innerHTML = '<div class="boundary-practice">' +
        '<h1>Practice</h1>' +
        '<p>Turn the mouse wheel over the picture. Away from you moves the pointer ' +
        '<b>▲</b> to the right, towards you to the left. Bring it to the mark <b>|</b>.</p>' +
        '<p id="boundary-practice-no-wheel" role="alert" hidden>This study needs a mouse ' +
        'with a wheel, and no turn of a wheel has reached the page (a touch screen, a phone ' +
        'or a tablet cannot be used). If you have no mouse with a wheel, please close this ' +
        'page and return to the recruitment site.</p>' +
        `<div id="boundary-practice-area"><img id="boundary-practice-picture" alt="" ` +
        `src="${pictureUrl(texts(0))}" draggable="false">` +
        '<div class="boundary-practice-track">' +
        `<span class="boundary-practice-mark" style="left:${position(trial.mark)}">|</span>` +
        `<span id="boundary-practice-pointer" style="left:${position(0)}">▲</span></div></div>` +
        '<p id="boundary-practice-status" aria-live="polite"></p>' +
        '<p><button type="button" id="boundary-practice-continue" disabled>Continue</button>' +
        '</p></div>';
      const area = display.querySelector('#boundary-practice-area');
      const picture = display.querySelector('#boundary-practice-picture');
      const pointer = display.querySelector('#boundary-practice-pointer');
      const status = display.querySelector('#boundary-practice-status');
      const noWheel = display.querySelector('#boundary-practice-no-wheel');
      const next = display.querySelector('#boundary-practice-continue');
      const shown = performance.now();
      // The page's one wheel rule, the plugin's too: the notch learnt here holds in the trials.
      if (!kernel.pageWheelRule) kernel.pageWheelRule = new kernel.WheelNotches();
      const rule = kernel.pageWheelRule;
      const data = {
        wheel_events: 0, wheel_notches: 0, reached_ms: null, rt: null, touches: 0,
        no_wheel_shown: false,
      };
      let at = 0;
      const tellNoWheel = () => {
        noWheel.hidden = false;
        data.no_wheel_shown = true;
      };
      const timer = setTimeout(() => {
        if (data.wheel_notches === 0) tellNoWheel();
      }, trial.no_wheel_ms);
      const onWheel = (event) => {
        event.preventDefault();
        data.wheel_events += 1;
        const notches = rule.notches(event.deltaMode, event.deltaY, event.timeStamp);
        if (notches === 0) return;
        data.wheel_notches += Math.abs(notches);
        noWheel.hidden = true;
        at = Math.max(-practiceRangeNotches, Math.min(practiceRangeNotches, at + notches));
        picture.src = pictureUrl(texts(at));
        pointer.style.left = position(at);
        if (at === trial.mark && data.reached_ms === null) {
          data.reached_ms = Math.round(performance.now() - shown);
          status.textContent = 'Well done: the pointer is on the mark. Press Continue to ' +
            'begin the study.';
          next.disabled = false;
        }
      };
      const onPointer = (event) => {
        if (event.pointerType !== 'touch' && event.pointerType !== 'pen') return;
        data.touches += 1;
        if (data.wheel_notches === 0) tellNoWheel();
      };
      area.addEventListener('wheel', onWheel, { passive: false });
      document.addEventListener('pointerdown', onPointer);
      onLoad();
      await new Promise((resolve) => next.addEventListener('click', resolve, { once: true }));
      data.rt = Math.round(performance.now() - shown);
      clearTimeout(timer);
      area.removeEventListener('wheel', onWheel);
      document.removeEventListener('pointerdown', onPointer);
      display.innerHTML = '';
      return data;
    }
  }

  function saveFile(name, content) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([content], { type: 'application/json' }));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
  }

  // One hand-over to JATOS; a call that throws, rejects or never answers fails.
  async function submitOnce(data) {
    let timer;
    try {
      await Promise.race([
        (async () => jatos.submitResultData(data))(), // eslint-disable-line no-undef
        new Promise((resolve, reject) => {
          timer = setTimeout(() => reject(new Error('no answer')), submitTimeoutMs);
        }),
      ]);
      return true;
    } catch (error) {
      return false;
    } finally {
      clearTimeout(timer);
    }
  }

  // The data goes to the study server, tried again as it fails; past the last try the file
  // is offered, and the server is still tried now and then. Resolves to 'sent' or 'saved'
  // once the data is handed over one way.
  function handOver(plan, data, place) {
    return new Promise((resolve) => {
      let over = false;
      const finish = (how, html) => {
        if (over) return;
        over = true;
        place.innerHTML = html;
        resolve(how);
      };
      const offerFile = (why) => {
        place.innerHTML = `<p>${why}</p><p><button type="button" ` +
          'id="boundary-study-save">Save the data as a file</button></p>';
        place.querySelector('#boundary-study-save').addEventListener('click', () => {
          const name = `${plan.participant}.json`;
          saveFile(name, data);
          if (!over) {
            over = true;
            place.insertAdjacentHTML('beforeend', `<p>The data is saved as ${text(name)} ` +
              'among your downloads. Please send that file to the researcher.</p>');
            resolve('saved');
          }
        });
      };
      if (typeof jatos === 'undefined') {
        offerFile('This page has no study server to send your data to: please save it as ' +
          'a file and send the file to the researcher. Do not close the page before the ' +
          'file is saved.');
        return;
      }
      (async () => {
        place.innerHTML = '<p>Sending your data…</p>';
        for (let tries = 0; !over; tries += 1) {
          if (await submitOnce(data)) {
            finish('sent', '<p>Your data has been sent.</p>');
            return;
          }
          if (tries < submitRetryMs.length) {
            place.innerHTML = '<p>Your data could not be sent yet: the page tries again ' +
              'in a moment. Please keep it open.</p>';
            await pause(submitRetryMs[tries]);
          } else {
            if (tries === submitRetryMs.length) {
              offerFile('Your data could not be sent to the study’s server. Please save it ' +
                'as a file with the button below and send the file to the researcher. Do ' +
                'not close the page before the file is saved.');
            }
            await pause(submitLaterMs);
          }
        }
      })();
    });
  }

  // Asks before the page is left while it holds data not yet handed over.
  function keepOpen(event) {
    event.preventDefault();
    event.returnValue = '';
  }

  async function start() {
    if (typeof jatos !== 'undefined') {
      await new Promise((resolve) => jatos.onLoad(resolve)); // eslint-disable-line no-undef
    }
    const parameters = new URLSearchParams(window.location.search);
    const id = parameters.get('participant') ?? '';
    const kernel = loadKernel();
    kernel.catch(() => {}); // awaited below; its failure is told there
    const study = await fetchJson('study.json', 'the study');
    if (!/^[A-Za-z0-9_-]{1,64}$/.test(id) || !study.participants.includes(id)) {
      show(`<p>This address names no participant who can take part now` +
        `${id ? ` (“${text(id)}”)` : ''}. Please check the link you were given.</p>`);
      return;
    }
    const plan = await fetchJson(`plans/${id}.json`, 'your plan of the study');
    const replays = await loadReplays(plan);
    await kernel;
    const recruitment = recruitmentParameters.map((name) => parameters.get(name))
      .find((value) => value) ?? '';
    const main = show('<h1>Welcome</h1><p>In each trial you look for the boundary between ' +
      'two kinds of egg. Turn the mouse wheel over the picture to change it, ask with ' +
      '“Hatch!”, and set and submit your estimate of the boundary.</p>' +
      '<p>Please use a mouse with a wheel, and keep this window open until the end. A short ' +
      'practice with the wheel comes first.</p>' +
      '<p><button type="button" id="boundary-study-start">Start</button></p>');
    await new Promise((resolve) => {
      main.querySelector('#boundary-study-start').addEventListener('click', resolve,
        { once: true });
    });
    try {
      await document.documentElement.requestFullscreen?.();
    } catch (error) {
      // A browser that refuses full screen runs the trials in the window.
    }
    main.innerHTML = '';
    const jsPsych = initJsPsych({ display_element: main });
    const extra = {};
    for (const [name, value] of parameters) {
      if (name !== 'participant') extra[`url_${name}`] = value;
    }
    jsPsych.data.addProperties({
      study_id: plan.study_id, export_id: plan.export_id, participant: plan.participant,
      plan_token: plan.plan_token,
      study_condition: plan.condition, session: plan.session, recruitment_id: recruitment,
      page_started: new Date().toISOString(), ...extra,
    });
    // From the practice passed on, the page holds what must not be lost by leaving it.
    const practice = {
      type: WheelPractice,
      on_finish: () => window.addEventListener('beforeunload', keepOpen),
    };
    const timeline = [practice, ...plan.trials.map((t) => ({
      type: jsPsychBoundaryTrial,
      label: t.label, condition: t.condition, log_name: t.log_name, replay: t.replay,
      replay_text: replays.get(t)?.text ?? null,
      x: t.x, epsilon: t.epsilon, Nq: t.Nq, Nmaxblock: t.Nmaxblock, delta: t.delta,
      pictures: '.', indicators: 'indicators',
      // The SHA-256 of the bytes the page fetched: study import compares it with the plan's.
      data: { plan_trial: t.trial, replay_sha256: replays.get(t)?.sha256 ?? t.replay_sha256 },
    }))];
    let failure = null;
    try {
      await jsPsych.run(timeline);
    } catch (error) {
      failure = error;
    }
    const data = jsPsych.data.get().json();
    window.boundaryStudyCsv = jsPsych.data.get().csv();
    window.boundaryStudyData = data;
    if (document.fullscreenElement) {
      Promise.resolve().then(() => document.exitFullscreen?.()).catch(() => {});
    }
    const done = show(failure === null
      ? '<h1>Thank you</h1><p>Your part is done.</p><div id="boundary-study-handover"></div>'
      : '<h1>The study stopped</h1><p>Something went wrong: ' +
        `${text(failure?.message ?? failure)}. What you have done is kept.</p>` +
        '<div id="boundary-study-handover"></div>');
    await handOver(plan, data, done.querySelector('#boundary-study-handover'));
    window.removeEventListener('beforeunload', keepOpen);
    if (failure !== null) {
      done.insertAdjacentHTML('beforeend', '<p>Please return to the recruitment site.</p>');
    } else if (study.completion_url) {
      const address = study.completion_url.replace('{recruitment_id}',
        encodeURIComponent(recruitment));
      done.insertAdjacentHTML('beforeend', '<p>You are taken back in a moment…</p>');
      setTimeout(() => { window.location.href = address; }, redirectMs);
    } else if (typeof jatos !== 'undefined') {
      try {
        await jatos.endStudy(); // eslint-disable-line no-undef
      } catch (error) {
        // The data is handed over already; JATOS's end page is all that is missed.
      }
    }
  }

  window.addEventListener('DOMContentLoaded', () => {
    start().catch((error) => {
      const message = error instanceof Stop
        ? `<p>${text(error.message)}</p>`
        : `<p>The study could not go on: ${text(error?.message ?? error)}</p>`;
      // Data on the page stays on show, its button with it.
      if (window.boundaryStudyData !== undefined) {
        document.getElementById('boundary-study').insertAdjacentHTML('beforeend', message);
      } else {
        show(message);
      }
    });
  });
})();
