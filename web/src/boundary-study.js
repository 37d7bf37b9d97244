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
 * changed file stops the study before it starts); no trial fetches anything.
 *
 * At the end the data goes to the study server that serves the page (JATOS's
 * jatos.submitResultData where the page runs in JATOS; cognition.run and Pavlovia keep
 * jsPsych's data themselves), can be saved as a file, and the participant is sent on to the
 * completion address when the export gave one.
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

  function saveFile(name, content) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([content], { type: 'application/json' }));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
  }

  async function start() {
    if (typeof jatos !== 'undefined') {
      await new Promise((resolve) => jatos.onLoad(resolve)); // eslint-disable-line no-undef
    }
    const parameters = new URLSearchParams(window.location.search);
    const id = parameters.get('participant') ?? '';
    const study = await fetchJson('study.json', 'the study');
    if (!/^[A-Za-z0-9_-]{1,64}$/.test(id) || !study.participants.includes(id)) {
      show(`<p>This address names no participant who can take part now` +
        `${id ? ` (“${text(id)}”)` : ''}. Please check the link you were given.</p>`);
      return;
    }
    const plan = await fetchJson(`plans/${id}.json`, 'your plan of the study');
    const replays = await loadReplays(plan);
    const recruitment = recruitmentParameters.map((name) => parameters.get(name))
      .find((value) => value) ?? '';
    const main = show('<h1>Welcome</h1><p>In each trial you look for the boundary between ' +
      'two kinds of egg. Turn the mouse wheel over the picture to change it, ask with ' +
      '“Hatch!”, and set and submit your estimate of the boundary.</p>' +
      '<p>Please use a mouse with a wheel, and keep this window open until the end.</p>' +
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
    const jsPsych = initJsPsych({ display_element: main });
    const extra = {};
    for (const [name, value] of parameters) {
      if (name !== 'participant') extra[`url_${name}`] = value;
    }
    jsPsych.data.addProperties({
      study_id: plan.study_id, export_id: plan.export_id, participant: plan.participant,
      study_condition: plan.condition, session: plan.session, recruitment_id: recruitment,
      page_started: new Date().toISOString(), ...extra,
    });
    const timeline = plan.trials.map((t) => ({
      type: jsPsychBoundaryTrial,
      label: t.label, condition: t.condition, log_name: t.log_name, replay: t.replay,
      replay_text: replays.get(t)?.text ?? null,
      x: t.x, epsilon: t.epsilon, Nq: t.Nq, Nmaxblock: t.Nmaxblock, delta: t.delta,
      pictures: '.', indicators: 'indicators',
      // The SHA-256 of the bytes the page fetched: study import compares it with the plan's.
      data: { plan_trial: t.trial, replay_sha256: replays.get(t)?.sha256 ?? t.replay_sha256 },
    }));
    await jsPsych.run(timeline);
    const data = jsPsych.data.get().json();
    window.boundaryStudyCsv = jsPsych.data.get().csv();
    window.boundaryStudyData = data;
    if (typeof jatos !== 'undefined') {
      await jatos.submitResultData(data); // eslint-disable-line no-undef
    }
    const done = show('<h1>Thank you</h1><p>Your part is done.</p>' +
      '<p><button type="button" id="boundary-study-save">Save the data as a file</button></p>');
    done.querySelector('#boundary-study-save').addEventListener('click', () => {
      saveFile(`${plan.participant}.json`, data);
    });
    if (document.fullscreenElement) document.exitFullscreen?.();
    if (study.completion_url) {
      const address = study.completion_url.replace('{recruitment_id}',
        encodeURIComponent(recruitment));
      done.insertAdjacentHTML('beforeend', '<p>You are taken back in a moment…</p>');
      setTimeout(() => { window.location.href = address; }, 3000);
    } else if (typeof jatos !== 'undefined') {
      jatos.endStudy(); // eslint-disable-line no-undef
    }
  }

  window.addEventListener('DOMContentLoaded', () => {
    start().catch((error) => {
      show(error instanceof Stop
        ? `<p>${text(error.message)}</p>`
        : `<p>The study could not be loaded: ${text(error?.message ?? error)}</p>`);
    });
  });
})();
