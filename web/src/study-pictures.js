/*
 * The study page's pictures, every one fetched and decoded before the participant may start
 * (boundary-study.js enables Start once they are): the stimulus pictures the site's study.json
 * lists, and the indicators. Each is kept as its bytes; the trials' own fetches of them are
 * answered from those (the trial decodes them itself), and the practice shows them from them,
 * so that after Start nothing is fetched again, on a slow network none twice.
 *
 * jsPsych's preload plugin loads pictures as <img> elements: that keeps no bytes a trial's
 * decoder could take, and on a server that sends no caching headers a trial would fetch each
 * picture again. The preload plugin is on the page for a study's own media (timeline.js).
 */
(function () {
  'use strict';

  // At most this many pictures are fetched at once (a browser's connections to one server).
  const parallel = 6;
  // Waits between tries of a picture while the connection is lost: nothing is lost waiting.
  const retryMs = [1000, 2000, 4000, 8000, 15000];

  const bytes = new Map(); // absolute address -> Blob
  const objectUrls = new Map();

  function absolute(url) {
    return new URL(url, document.baseURI).href;
  }

  function passing(status) {
    return status === 408 || status === 429 || status >= 500;
  }

  // One picture's bytes, decoded once to know that they are a picture. A lost connection or
  // a passing answer is tried again; any other answer, or bytes that are no picture, fail.
  async function loadOne(url, tell) {
    for (let tries = 1; ; tries += 1) {
      let response = null;
      try {
        response = await window.fetch(url);
      } catch (error) {
        // A network failure: tried again below.
      }
      if (response !== null && !response.ok && !passing(response.status)) {
        throw new Error(`the picture ${url} could not be loaded (the server answered ` +
          `${response.status})`);
      }
      let blob = null;
      try {
        if (response?.ok) blob = await response.blob();
      } catch (error) {
        // The body broke off: tried again below.
      }
      if (blob !== null) {
        if (!url.endsWith('.svg')) {
          try {
            (await createImageBitmap(blob)).close();
          } catch (error) {
            throw new Error(`the picture ${url} is not a picture the browser can show`);
          }
        }
        bytes.set(absolute(url), blob);
        return;
      }
      tell(true);
      const ms = retryMs[Math.min(tries, retryMs.length) - 1];
      await new Promise((resolve) => { setTimeout(resolve, ms); });
    }
  }

  // Loads every picture of `urls`; `progress(done, all, waiting)` is told as they come.
  // Resolves once all are decoded; rejects, naming the picture, where one cannot be.
  function load(urls, progress) {
    let done = 0;
    let waiting = false;
    const tell = (lost) => {
      waiting = lost;
      progress(done, urls.length, waiting);
    };
    tell(false);
    const queue = urls.slice();
    const worker = async () => {
      while (queue.length > 0) {
        await loadOne(queue.shift(), tell);
        done += 1;
        tell(false);
      }
    };
    return Promise.all(Array.from({ length: Math.min(parallel, urls.length) }, worker));
  }

  // The trials' fetches of a loaded picture answered from its bytes; every other one passes.
  function serveFetches() {
    const fetchFromServer = window.fetch.bind(window);
    window.fetch = (input, init) => {
      const url = typeof input === 'string' || input instanceof URL ? String(input) : input.url;
      const blob = bytes.get(absolute(url));
      if (blob === undefined) return fetchFromServer(input, init);
      return Promise.resolve(new Response(blob, { status: 200,
        headers: { 'content-type': blob.type } }));
    };
  }

  // An address that shows the loaded picture `url` (its own where it is not loaded).
  function shown(url) {
    const key = absolute(url);
    const blob = bytes.get(key);
    if (blob === undefined) return url;
    if (!objectUrls.has(key)) objectUrls.set(key, URL.createObjectURL(blob));
    return objectUrls.get(key);
  }

  window.boundaryStudyPictures = { load, serveFetches, shown, count: () => bytes.size };
})();
