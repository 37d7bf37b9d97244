/*
 * The page of a Boundary Lab study exported to the web (boundary-lab study export-web): one
 * jsPsych timeline of jsPsych's own plugins around the boundary trials, the study's own part
 * of it in timeline.js (its trials before and after, the welcome and thank-you texts).
 *
 * ?participant=P004 chooses the participant's plan (plans/P004.json: their trials, each a
 * script block, and the replays they watch); the recruitment service's id (PROLIFIC_PID,
 * workerId, SONA_ID, or recruitment_id) and every other address parameter are kept in the
 * data. In JATOS the study link's parameters count too (jatos.urlQueryParameters).
 *
 * Before the first trial the page has every file it needs: the plan and each replay, tried
 * again while the connection is lost, each replay checked against the plan's SHA-256 (a
 * changed file stops the study before it starts), and every picture, decoded: the welcome's
 * Start is enabled only then, its progress shown from the first. No trial fetches anything.
 * After Start a short wheel practice lets through only a participant whose wheel reaches the
 * page. jsPsych's interaction data (the page left and come back to, full screen left, each with
 * its time) goes into the data, each event in the row of the trial it fell in (interactions).
 *
 * In JATOS each trial's row goes to JATOS as the trial ends (jatos.appendResultData), so that
 * a participant who leaves leaves their finished trials; at the end the whole data replaces
 * them (jatos.submitResultData, tried again a few times), and the study ends with JATOS's
 * jatos.endStudyAndRedirect to the completion address, when the export gave one. Where the
 * data cannot go, or there is no study server, the participant saves it as a file first.
 *
 * Served by boundary-lab study serve (study.json says "served": true), the page joins with the
 * address's panel id in place of ?participant=ID; its trials' inputs go to the server as they
 * come and their answers come from it (study-served.js).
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
  // too (a second instance would be a second heap of the same code). Its script is loaded by
  // the page while the welcome is up, not before it: it is the largest file of the page.
  let kernelPromise = null;
  function loadKernel() {
    if (!kernelPromise) {
      kernelPromise = new Promise((resolve, reject) => {
        if (typeof window.createBoundaryKernel === 'function') {
          resolve();
          return;
        }
        const script = document.createElement('script');
        script.src = 'boundary-kernel.js';
        script.onload = resolve;
        script.onerror = reject;
        document.head.appendChild(script);
      }).then(() => {
        if (typeof window.createBoundaryKernel !== 'function') throw new Error('no kernel');
        return window.createBoundaryKernel();
      }).catch(() => {
        throw new Stop('The trial’s program (boundary-kernel.js) could not be loaded. ' +
          'Please reload the page.');
      });
      kernelPromise.then(() => {
        window.createBoundaryKernel = () => kernelPromise;
      }, () => {});
    }
    return kernelPromise;
  }

  function pictureUrl(valueText) {
    return `images/w_${encodeURIComponent(valueText)}.jpg`;
  }

  // Shows the picture of `valueText` in the practice, from the bytes loaded before Start; the
  // element names the site's file it shows (data-picture).
  function showPicture(img, valueText) {
    img.dataset.picture = pictureUrl(valueText);
    img.src = boundaryStudyPictures.shown(img.dataset.picture);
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
        'draggable="false">' +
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
      showPicture(picture, texts(0));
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
        showPicture(picture, texts(at));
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

  // Asks before the page is left while it holds data not yet handed over.
  function keepOpen(event) {
    event.preventDefault();
    event.returnValue = '';
  }

  // The study's own part of the page (timeline.js), with the page's texts where it has none.
  function studyPart() {
    const part = window.boundaryStudyTimeline ?? {};
    const texts = {
      welcome: ['<h1>Welcome</h1>'], start: 'Start', next: 'Next', previous: 'Back',
      loading: 'Loading the pictures… {done} of {all}', ready: '',
      thankYou: '<h1>Thank you</h1><p>Your part is done.</p>', ...(part.texts ?? {}),
    };
    if (!Array.isArray(texts.welcome)) texts.welcome = [String(texts.welcome)];
    const trials = (name, jsPsych, study) => {
      if (typeof part[name] !== 'function') return [];
      const made = part[name](jsPsych, study);
      if (!Array.isArray(made)) {
        throw new Stop(`timeline.js: its ${name}() gives no list of trials. Please tell the ` +
          'researcher.');
      }
      return made;
    };
    return { texts, trials };
  }

  // The loading's progress: where the page shows it (the loading screens, the welcome), the
  // bar and its line follow the pictures as they come.
  const progress = { done: 0, all: 0, waiting: false, ready: false, texts: null };
  function progressHtml() {
    return '<div class="boundary-progress" role="progressbar" aria-valuemin="0" ' +
      'aria-valuemax="100"><div></div></div><p class="boundary-progress-text" ' +
      'aria-live="polite"></p>';
  }
  function drawProgress() {
    const share = progress.all > 0 ? progress.done / progress.all : 0;
    const line = progress.ready ? progress.texts?.ready ?? ''
      : (progress.texts?.loading ?? 'Loading… {done} of {all}')
        .replace('{done}', String(progress.done)).replace('{all}', String(progress.all)) +
        (progress.waiting ? ' (waiting for the connection)' : '');
    for (const bar of document.querySelectorAll('.boundary-progress')) {
      bar.firstElementChild.style.width = `${Math.round(100 * share)}%`;
      bar.setAttribute('aria-valuenow', String(Math.round(100 * share)));
    }
    for (const text of document.querySelectorAll('.boundary-progress-text')) {
      text.textContent = line;
    }
  }

  // The welcome (jsPsych's instructions): its pages from timeline.js, the last one's Start
  // enabled once `ready` resolves, and pressing it asks for full screen.
  function welcomeTrial(texts, ready) {
    const pages = texts.welcome.map((page, i) =>
      (i === texts.welcome.length - 1 ? page + progressHtml() : page));
    const gate = (display) => {
      drawProgress();
      const next = display.querySelector('#jspsych-instructions-next');
      if (!next || !display.querySelector('.boundary-progress')) return;
      next.classList.add('boundary-study-start');
      next.textContent = texts.start;
      if (!progress.ready) {
        next.disabled = true;
        ready.then(() => { next.disabled = false; }, () => {});
      }
      next.addEventListener('click', () => {
        // In the press itself: a browser enters full screen only for a participant's act; one
        // that refuses runs the trials in the window.
        try {
          document.documentElement.requestFullscreen?.()?.catch(() => {});
        } catch (error) {
          // An older browser's full screen that throws: the window, as above.
        }
      }, { once: true, capture: true });
    };
    const display = () => document.getElementById('boundary-study');
    return {
      type: jsPsychInstructions, pages, show_clickable_nav: true, allow_keys: false,
      allow_backward: pages.length > 1, button_label_next: texts.start,
      button_label_previous: texts.previous, data: { page_part: 'welcome' },
      on_load: () => gate(display()),
      on_page_change: () => setTimeout(() => gate(display()), 0),
      // Next on every page but the last, which says Start (gate).
      on_start: (trial) => {
        if (pages.length > 1) trial.button_label_next = texts.next;
      },
    };
  }

  // Each trial's row to JATOS as the trial ends, one after another; `settled` waits for every
  // hand-over begun (a failed one is made good by the whole data at the end).
  function jatosAppends() {
    let chain = Promise.resolve();
    const append = (row) => {
      if (typeof jatos === 'undefined' || typeof jatos.appendResultData !== 'function') return;
      const line = `${JSON.stringify([row])}\n`;
      chain = chain.then(() => jatos.appendResultData(line)).catch(() => {}); // eslint-disable-line no-undef
    };
    return { append, settled: () => chain };
  }

  // The participant's whole timeline: jsPsych's plugins, timeline.js's trials, the trials.
  function studyTimeline(jsPsych, part, plan, replays, ready, who, served) {
    const before = part.trials('before', jsPsych, who);
    const after = part.trials('after', jsPsych, who);
    const browserCheck = {
      type: jsPsychBrowserCheck,
      features: ['browser', 'browser_version', 'mobile', 'os', 'width', 'height', 'fullscreen'],
    };
    const preload = {
      type: jsPsychPreload, trials: [...before, ...after], show_progress_bar: true,
      message: '<p>Loading…</p>', continue_after_error: true,
    };
    // From the practice passed on, the page holds what must not be lost by leaving it.
    // (Served, the server holds it.)
    const practice = {
      type: WheelPractice,
      on_finish: () => {
        if (!served) window.addEventListener('beforeunload', keepOpen);
      },
    };
    const trials = plan.trials.map((t) => ({
      type: jsPsychBoundaryTrial,
      label: t.label, condition: t.condition, log_name: t.log_name,
      replay: served ? `the replay of trial ${t.trial}` : t.replay,
      replay_text: replays.get(t)?.text ?? null,
      server: served ? served.session.trialInputs(t.trial) : null,
      x: t.x, epsilon: t.epsilon, Nq: t.Nq, Nmaxblock: t.Nmaxblock, delta: t.delta,
      pictures: '.', indicators: 'indicators',
      // The SHA-256 of the bytes the page fetched: study import compares it with the plan's.
      data: { plan_trial: t.trial, replay_sha256: replays.get(t)?.sha256 ?? t.replay_sha256 },
    }));
    const leaveFullscreen = { type: jsPsychFullscreen, fullscreen_mode: false, delay_after: 0 };
    return [browserCheck, preload, ...before, welcomeTrial(part.texts, ready), practice,
      ...trials, ...after, leaveFullscreen];
  }

  // The address's parameters, and in JATOS the study link's.
  function addressParameters() {
    const parameters = new URLSearchParams(window.location.search);
    if (typeof jatos !== 'undefined' && jatos.urlQueryParameters) { // eslint-disable-line no-undef
      for (const [name, value] of Object.entries(jatos.urlQueryParameters)) { // eslint-disable-line no-undef
        if (!parameters.has(name)) parameters.set(name, String(value));
      }
    }
    return parameters;
  }

  // Where the participant goes at the end: the completion address, through JATOS's end of the
  // study where the page runs in JATOS (its study then ends as its documentation asks).
  function finish(study, recruitment, failure, done, savedAsFile) {
    if (failure !== null) {
      done.insertAdjacentHTML('beforeend', '<p>Please return to the recruitment site.</p>');
      return;
    }
    const inJatos = typeof jatos !== 'undefined';
    if (study.completion_url) {
      const address = study.completion_url.replace('{recruitment_id}',
        encodeURIComponent(recruitment));
      done.insertAdjacentHTML('beforeend', '<p>You are taken back in a moment…</p>');
      setTimeout(() => {
        if (inJatos && typeof jatos.endStudyAndRedirect === 'function') { // eslint-disable-line no-undef
          jatos.endStudyAndRedirect(address, true, savedAsFile // eslint-disable-line no-undef
            ? 'the data was saved as a file by the participant' : undefined);
        } else {
          window.location.href = address;
        }
      }, redirectMs);
    } else if (inJatos) {
      Promise.resolve().then(() => jatos.endStudy(true)).catch(() => {}); // eslint-disable-line no-undef
    }
  }

  // Served: the session, its plan and replays (study-served.js); a refusal ends the page.
  const joinServer = (study) => boundaryStudyServer.open(study, show).catch((error) => {
    throw error instanceof boundaryStudyServer.Refused ? new Stop('The study cannot take you ' +
      `now: ${error.message}. Please return to the recruitment site.`) : error;
  });
  const finishServed = (served, part, failure, data) => boundaryStudyServer.finish(served,
    { show, text, thankYou: part.texts.thankYou, failure, data, redirectMs });

  async function start() {
    if (typeof jatos !== 'undefined') {
      await new Promise((resolve) => jatos.onLoad(resolve)); // eslint-disable-line no-undef
    }
    const parameters = addressParameters();
    const id = parameters.get('participant') ?? '';
    const part = studyPart();
    progress.texts = part.texts;
    const study = await fetchJson('study.json', 'the study');
    const served = study.served === true ? await joinServer(study) : null;
    if (served && served.plan === null) {
      await finishServed(served, part, null, '[]');
      return;
    }
    if (!served && (!/^[A-Za-z0-9_-]{1,64}$/.test(id) || !study.participants.includes(id))) {
      show(`<p>This address names no participant who can take part now` +
        `${id ? ` (“${text(id)}”)` : ''}. Please check the link you were given.</p>`);
      return;
    }
    // The kernel and the pictures load from now on, behind the plan, the replays and the
    // study's own trials: Start waits for them.
    const kernel = loadKernel();
    kernel.catch(() => {}); // awaited by Start; its failure is told there
    const pictures = boundaryStudyPictures.load(
      [...(study.pictures ?? []), 'indicators/green.svg', 'indicators/red.svg'],
      (done, all, waiting) => {
        Object.assign(progress, { done, all, waiting });
        drawProgress();
      });
    pictures.catch(() => {});
    const ready = Promise.all([pictures, kernel]).then(() => {
      progress.ready = true;
      drawProgress();
    });
    const plan = served ? served.plan
      : await fetchJson(`plans/${id}.json`, 'your plan of the study');
    const replays = served ? served.replays : await loadReplays(plan);
    const recruitment = recruitmentParameters.map((name) => parameters.get(name))
      .find((value) => value) ?? '';
    const main = show('');
    boundaryStudyPictures.serveFetches();
    const appends = jatosAppends();
    const pending = [];
    const jsPsych = initJsPsych({
      display_element: main,
      on_interaction_data_update: (record) => pending.push(record),
      on_trial_finish: (data) => { data.interactions = pending.splice(0); },
      on_data_update: (data) => appends.append(data),
    });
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
    const who = { participant: plan.participant, condition: plan.condition,
      recruitmentId: recruitment, parameters };
    let failure = null;
    // Served, a refusal in a trial ends the timeline.
    if (served) {
      served.session.onFailure = (error) => { failure = error; jsPsych.abortExperiment(); };
    }
    try {
      const timeline = studyTimeline(jsPsych, part, plan, replays, ready, who, served);
      // Start is never enabled without the pictures: a picture that cannot load ends the page.
      ready.catch(() => jsPsych.abortExperiment());
      await jsPsych.run(timeline);
      await ready;
    } catch (error) {
      failure = error;
    }
    const data = jsPsych.data.get().json();
    if (document.fullscreenElement) {
      Promise.resolve().then(() => document.exitFullscreen?.()).catch(() => {});
    }
    if (served) {
      await finishServed(served, part, failure, data);
      return;
    }
    window.boundaryStudyCsv = jsPsych.data.get().csv();
    window.boundaryStudyData = data;
    const done = show(failure === null
      ? `${part.texts.thankYou}<div id="boundary-study-handover"></div>`
      : '<h1>The study stopped</h1><p>Something went wrong: ' +
        `${text(failure?.message ?? failure)}. What you have done is kept.</p>` +
        '<div id="boundary-study-handover"></div>');
    await appends.settled();
    const how = await boundaryStudyHandOver(plan, data, done.querySelector('#boundary-study-handover'));
    window.removeEventListener('beforeunload', keepOpen);
    finish(study, recruitment, failure, done, how === 'saved');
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
