/*
 * The study page's hand-over of its data at the end: to the study server that serves the page
 * (JATOS's jatos.submitResultData where the page runs in JATOS, which replaces the rows handed
 * over trial by trial with the whole data), tried again a few times; where it cannot go, or
 * there is no such server, the participant saves it as a file. Only then does the page let the
 * participant go.
 */
(function () {
  'use strict';

  // Waits between tries of the hand-over to the study server before the file is offered.
  const submitRetryMs = [1000, 2000, 4000, 8000];
  // A hand-over that has not answered by then counts as failed (and is tried again).
  const submitTimeoutMs = 60000;
  // While the file is offered the server is still tried, this often.
  const submitLaterMs = 30000;

  function text(value) {
    const span = document.createElement('span');
    span.textContent = value;
    return span.innerHTML;
  }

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
  window.boundaryStudyHandOver = function handOver(plan, data, place) {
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
  };
})();
