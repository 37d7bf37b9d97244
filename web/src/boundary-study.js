/*
 * The page of a Boundary Lab study exported to the web (boundary-lab study export-web).
 *
 * ?participant=P004 chooses the participant's plan (plans/P004.json: their trials, each a
 * script block, and the replays they watch); the recruitment service's id (PROLIFIC_PID,
 * workerId, SONA_ID, or recruitment_id) and every other address parameter are kept in the
 * data. At the end the data goes to the study server that serves the page (JATOS's
 * jatos.submitResultData where the page runs in JATOS; cognition.run and Pavlovia keep
 * jsPsych's data themselves), can be saved as a file, and the participant is sent on to the
 * completion address when the export gave one.
 */
(function () {
  'use strict';

  const recruitmentParameters = ['PROLIFIC_PID', 'workerId', 'SONA_ID', 'participantId',
    'recruitment_id'];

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

  async function json(url) {
    const response = await fetch(url, { cache: 'no-store' });
    if (!response.ok) throw new Error(`${url}: ${response.status}`);
    return response.json();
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
    let study;
    let plan;
    try {
      study = await json('study.json');
      if (!/^[A-Za-z0-9_-]{1,64}$/.test(id) || !study.participants.includes(id)) {
        show(`<p>This address names no participant who can take part now` +
          `${id ? ` (“${text(id)}”)` : ''}. Please check the link you were given.</p>`);
        return;
      }
      plan = await json(`plans/${id}.json`);
    } catch (error) {
      show(`<p>The study could not be loaded: ${text(error.message)}</p>`);
      return;
    }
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
      plan_token: plan.plan_token,
      study_condition: plan.condition, session: plan.session, recruitment_id: recruitment,
      page_started: new Date().toISOString(), ...extra,
    });
    const timeline = plan.trials.map((t) => ({
      type: jsPsychBoundaryTrial,
      label: t.label, condition: t.condition, log_name: t.log_name, replay: t.replay,
      x: t.x, epsilon: t.epsilon, Nq: t.Nq, Nmaxblock: t.Nmaxblock, delta: t.delta,
      pictures: '.', indicators: 'indicators',
      data: { plan_trial: t.trial, replay_sha256: t.replay_sha256 },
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

  window.addEventListener('DOMContentLoaded', start);
})();
