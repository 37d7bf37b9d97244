/*
 * The page's side of a study server (boundary-lab study serve, docs/study-server.md). The
 * server's study.json says "served": true; the page then joins with the address's parameters
 * (a panel's id: PROLIFIC_PID, workerId, SONA_ID, recruitment_id, or none) and keeps the
 * session token in the tab's sessionStorage, so that a reload goes on with the same session.
 * Its plan and replays come through the token, without x. Each trial sends its input record as
 * it grows, in small numbered batches, one at a time, each sent again until the server has it
 * (a lost connection, a server that passes); a click on Hatch! ends a batch, and the answer the
 * server's oracle drew for it comes back with the batch's acknowledgement. The server writes
 * the log of record; the page still draws every picture from its own kernel at once.
 */
(function () {
  'use strict';

  const tokenKey = 'boundary-study-token';
  // Waits between tries of a request the server did not answer.
  const retryMs = [250, 500, 1000, 2000, 4000];
  // Inputs wait this long for more before they go, and a batch holds this many bytes at most
  // (the server takes 64 KiB a request).
  const batchWaitMs = 400;
  const batchBytes = 32 * 1024;

  function pause(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
  }

  // The server refused a request: its status and why.
  class Refused extends Error {
    constructor(status, why) {
      super(why);
      this.status = status;
    }
  }

  function passing(status) {
    return status === 408 || status === 429 || status >= 500;
  }

  class ServedSession {
    constructor(token) {
      this.token = token;
      // Told each time a request waits for the connection (its tries so far), and once it is
      // back (0).
      this.onWaiting = () => {};
      // Told once the session cannot go on (a refusal in a trial).
      this.onFailure = () => {};
    }

    // A request of the session, tried again while the connection is lost or the server passes;
    // a refusal throws Refused, as does a status of `refusing`. Resolves to the answer's JSON,
    // or its text.
    async request(method, path, body, refusing = []) {
      for (let tries = 1; ; tries += 1) {
        let status = 0;
        let text = '';
        let type = '';
        try {
          const response = await fetch(path, {
            method, cache: 'no-store',
            headers: { Authorization: `Bearer ${this.token}`,
              ...(body === undefined ? {} : { 'Content-Type': 'application/json' }) },
            body: body === undefined ? undefined : JSON.stringify(body),
          });
          text = await response.text();
          status = response.status;
          type = response.headers.get('Content-Type') ?? '';
        } catch (error) {
          status = 0; // the connection is lost, or the answer broke off
        }
        if (status !== 0 && (!passing(status) || refusing.includes(status))) {
          if (tries > 1) this.onWaiting(0);
          const json = type.startsWith('application/json');
          if (status >= 200 && status < 300) return json ? JSON.parse(text) : text;
          let why = text;
          try {
            why = JSON.parse(text).error ?? text;
          } catch (error) {
            // a refusal that is no JSON: its text
          }
          throw new Refused(status, why);
        }
        this.onWaiting(tries);
        await pause(retryMs[Math.min(tries, retryMs.length) - 1]);
      }
    }

    // Trial `number`'s channel (the plugin's ServedChannel).
    trialInputs(number) {
      return new ServedTrialInputs(this, number);
    }
  }

  // One trial's inputs to the server: begun (POST api/trial) before its first batch, then its
  // record's lines in numbered batches, one in flight at a time.
  class ServedTrialInputs {
    constructor(session, trial) {
      this.session = session;
      this.trial = trial;
      this.pending = '';
      this.queue = [];
      this.batch = 0;
      this.begun = false;
      this.sending = null;
      this.timer = 0;
      this.last = null; // the server's answer to the last batch
      this.failed = null;
      this.bytesSent = 0;
    }

    inputs(lines) {
      this.pending += lines;
      if (!this.timer) this.timer = setTimeout(() => this.cut(), batchWaitMs);
    }

    // The inputs waiting become batches, each ended at a line's end.
    cut() {
      clearTimeout(this.timer);
      this.timer = 0;
      while (this.pending.length > 0) {
        let end = this.pending.length;
        if (end > batchBytes) end = this.pending.lastIndexOf('\n', batchBytes - 1) + 1 || end;
        this.batch += 1;
        this.queue.push({ trial: this.trial, batch: this.batch,
          inputs: this.pending.slice(0, end) });
        this.pending = this.pending.slice(end);
      }
      return this.pump();
    }

    pump() {
      if (!this.sending) {
        this.sending = this.send().finally(() => { this.sending = null; });
      }
      return this.sending;
    }

    async send() {
      try {
        if (!this.begun) {
          this.last = await this.session.request('POST', 'api/trial', { trial: this.trial });
          this.begun = true;
        }
        while (this.queue.length > 0) {
          const body = this.queue[0];
          this.last = await this.session.request('POST', 'api/inputs', body);
          this.bytesSent += body.inputs.length;
          this.queue.shift();
        }
      } catch (error) {
        this.failed = error;
        this.session.onFailure(error);
        await new Promise(() => {}); // the page ends: nothing more goes
      }
    }

    // Every input given so far on the server.
    async flushed() {
      await this.cut();
      while (this.queue.length > 0 || this.pending.length > 0 || this.sending) {
        await this.cut();
      }
    }

    // The answer to the query whose click was the last input: it comes with the batch that
    // holds the click, or, asked again, from api/answer.
    async answer() {
      await this.flushed();
      let answer = this.last?.answer ?? '';
      while (answer !== 'green' && answer !== 'red') {
        await pause(retryMs[0]);
        answer = (await this.session.request('GET', `api/answer?trial=${this.trial}`)).answer;
      }
      return answer;
    }

    async finish() {
      await this.flushed();
    }
  }

  // The page's session: the token this tab holds for the address it was opened with, still
  // known to the server, or a new one from api/join. Resolves to { session, state } (state:
  // api/session's answer).
  async function join(query) {
    const key = `${tokenKey}${query}`;
    const stored = window.sessionStorage.getItem(key);
    if (stored) {
      const session = new ServedSession(stored);
      try {
        return { session, state: await session.request('GET', 'api/session') };
      } catch (error) {
        // A token the server no longer takes (another page joined since): join again.
        if (!(error instanceof Refused) || (error.status !== 401 && error.status !== 403)) {
          throw error;
        }
      }
    }
    // 503: no participant of the study may run now (a yoked one's partner has not ended).
    const joined = await new ServedSession('').request('POST', `api/join${query}`, undefined,
      [503]);
    window.sessionStorage.setItem(key, joined.token);
    const session = new ServedSession(joined.token);
    return { session, state: await session.request('GET', 'api/session') };
  }

  // Until the server has the session complete (the last trial's log and record on its disk):
  // resolves to api/session's answer once it is, or says how it ended.
  async function completion(session) {
    for (;;) {
      const state = await session.request('GET', 'api/session');
      if (state.status !== 'running') return state;
      await pause(retryMs[1]);
    }
  }

  // The page's session, its plan from the trial to run on and the replays of those trials:
  // { session, state, plan, replays }, plan null when the session runs no more. While a
  // request waits for the connection, a line at the top of the page says so.
  async function open(study, show) {
    const connection = document.createElement('p');
    connection.id = 'boundary-study-connection';
    connection.setAttribute('role', 'status');
    connection.hidden = true;
    connection.style.cssText = 'position:fixed;top:0;left:0;right:0;margin:0;padding:0.5em;' +
      'background:#fff3c4;text-align:center;z-index:10;';
    connection.textContent = 'The connection to the study’s server was lost. The page tries ' +
      'again and goes on by itself once it is back: please keep it open.';
    document.body.appendChild(connection);
    const { session, state } = await join(window.location.search);
    session.onWaiting = (tries) => { connection.hidden = tries < 2; };
    if (state.status !== 'running') return { session, state, plan: null, replays: null };
    const plan = await session.request('GET', 'api/plan');
    plan.study_id = study.study_id;
    plan.export_id = study.export_id;
    plan.trials = plan.trials.filter((t) => t.trial >= plan.trial);
    const replays = new Map();
    for (const t of plan.trials.filter((trial) => trial.replay)) {
      show(`<p>Loading the study… (the replay of trial ${t.trial})</p>`);
      replays.set(t, { text: await session.request('GET', `api/replay?trial=${t.trial}`),
        sha256: null });
    }
    return { session, state, plan, replays };
  }

  // At the end: the thank-you once the server has the session complete, then its completion
  // address. `page`: { show, text, thankYou, failure, data, redirectMs }.
  async function finish(served, page) {
    const { show, text, failure, data } = page;
    if (failure !== null) {
      show('<h1>The study stopped</h1><p>Something went wrong: ' +
        `${text(failure?.message ?? failure)}. What you have done is kept on the study’s ` +
        'server.</p><p>Please return to the recruitment site.</p>');
      window.boundaryStudyData = data;
      return;
    }
    show('<p>Saving…</p>');
    const state = await completion(served.session);
    if (state.status !== 'complete') {
      show('<p>This session of the study has ended. Please return to the recruitment ' +
        'site.</p>');
      return;
    }
    const done = show(page.thankYou);
    window.boundaryStudyServed = state;
    window.boundaryStudyData = data;
    if (state.completion_url) {
      done.insertAdjacentHTML('beforeend', '<p>You are taken back in a moment…</p>');
      setTimeout(() => { window.location.href = state.completion_url; }, page.redirectMs);
    }
  }

  window.boundaryStudyServer = { open, finish, Refused };
})();
