// Helpers of the tests and the benchmark in a real browser: a static server for a site folder,
// Debian's Chromium through playwright-core (no browser is downloaded), headless or in a window
// of an X server of its own (Xvfb) that xdotool sends real wheel input to, and a participant
// who plays a whole study page with real wheel and mouse input.

import { execFile, spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { chromium } from 'playwright-core';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.json': 'application/json',
  '.css': 'text/css', '.svg': 'image/svg+xml', '.jpg': 'image/jpeg', '.txt': 'text/plain',
};

// Serves `folder` on a free port of localhost; resolves to { url, close, stop, start }: stop
// closes the port and cuts every open connection, as a lost network does, and start opens the
// same port again.
export async function serve(folder) {
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const file = join(folder, path.endsWith('/') ? `${path}index.html` : path);
    try {
      if (!file.startsWith(folder) || !(await stat(file)).isFile()) throw new Error('no file');
      response.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
      response.end(await readFile(file));
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  const listen = (port) => new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', reject);
      resolve();
    });
  });
  await listen(0);
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise((done) => server.close(done)),
    stop: () => new Promise((done) => {
      server.close(() => done());
      server.closeAllConnections();
    }),
    start: () => listen(port),
  };
}

export function launch() {
  return chromium.launch({
    executablePath: process.env.BL_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu'],
  });
}

// An X server of our own (Xvfb on the first free display) for a headful browser and xdotool;
// resolves to { display, env, stop }, or to { missing: why } where none can be started.
export async function startXServer() {
  const x = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((resolve) => {
    let out = '';
    const timer = setTimeout(() => resolve(null), 10000);
    x.once('error', () => resolve(null));
    x.once('exit', () => resolve(null));
    x.stdio[3]?.on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) {
        clearTimeout(timer);
        resolve(`:${out.trim()}`);
      }
    });
  });
  if (display === null) {
    x.kill();
    return { missing: 'no X server could be started (Xvfb, from the xvfb package, is needed)' };
  }
  const env = { ...process.env, DISPLAY: display };
  const stop = () => new Promise((done) => {
    if (x.exitCode !== null) { done(); return; }
    x.once('exit', () => done());
    x.kill();
  });
  try {
    await xdotool(env, ['getmouselocation']);
  } catch (error) {
    await stop();
    return { missing: `xdotool cannot drive the X server (${error.message.split('\n')[0]})` };
  }
  return { display, env, stop };
}

export function xdotool(env, args) {
  return new Promise((resolve, reject) => {
    execFile('xdotool', args, { env }, (error, stdout) => (error ? reject(error) : resolve(stdout)));
  });
}

// Chromium in a window that fills the X server's screen from its top left corner.
export function launchHeaded(x) {
  return chromium.launch({
    executablePath: process.env.BL_CHROMIUM ?? '/usr/bin/chromium',
    headless: false,
    env: x.env,
    args: ['--no-sandbox', '--disable-gpu', '--window-position=0,0', '--window-size=1280,1000'],
  });
}

// Puts the X pointer on the middle of the element `selector` of a headful page, and waits until
// the page sees it there.
export async function pointAtWithX(page, x, selector) {
  const at = await page.evaluate((s) => {
    const box = document.querySelector(s).getBoundingClientRect();
    window.xPointerOver = null;
    document.addEventListener('mousemove', (event) => {
      window.xPointerOver = event.target.matches(s);
    });
    // The browser's own bars lie above the page, none beside or below it.
    return [Math.round(screenX + outerWidth - innerWidth + box.left + box.width / 2),
      Math.round(screenY + outerHeight - innerHeight + box.top + box.height / 2)];
  }, selector);
  await xdotool(x.env, ['mousemove', String(at[0] - 3), String(at[1] - 3)]);
  await xdotool(x.env, ['mousemove', String(at[0]), String(at[1])]);
  await page.waitForFunction(() => window.xPointerOver === true, null, { timeout: 5000 });
}

// Real X wheel notches, `count` of them `delayMs` apart (button 4 up, 5 down), as one burst.
export async function xWheelBurst(x, count, delayMs) {
  await xdotool(x.env, ['click', '--repeat', String(Math.abs(count)), '--delay', String(delayMs),
    count > 0 ? '4' : '5']);
}

// The state of the trial on the page as a subject sees it: each control shown and usable, and
// the picture, as the next frame paints them (the plugin draws an input's change on the frame
// after it, whose callback runs before one asked for later).
export async function controls(page) {
  return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => {
    const state = {};
    for (const element of document.querySelectorAll('[data-control]')) {
      state[element.dataset.control] = element.style.visibility !== 'hidden' &&
        !element.disabled;
    }
    const canvas = document.querySelector('canvas.boundary-trial-picture');
    state.picture = canvas ? canvas.dataset.picture ?? '' : null;
    resolve(state);
  })));
}

// The value text of the picture the trial's next frame paints.
export async function shownPicture(page) {
  return (await controls(page)).picture;
}

// Turns the wheel `notches` over the element `selector` (positive: up, which raises the value).
export async function wheelOver(page, selector, notches) {
  const box = await page.locator(selector).boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  for (let i = 0; i < Math.abs(notches); i += 1) {
    await page.mouse.wheel(0, notches > 0 ? -100 : 100);
  }
}

export async function wheel(page, notches) {
  await wheelOver(page, 'canvas.boundary-trial-picture', notches);
}

// Waits for the page's next animation frame: what the inputs before changed is drawn then.
export function nextFrame(page) {
  return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
}

// Clicks a control where the screen shows it, once the inputs before are drawn (a button that
// their frame shows or hides is clicked as a subject would find it).
export async function click(page, control) {
  await nextFrame(page);
  const box = await page.locator(`[data-control="${control}"]`).boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
}

// The wheel practice after Start, passed: the wheel turned up to the mark (8 notches), then
// Continue.
export async function passPractice(page) {
  await page.waitForSelector('#boundary-practice-picture');
  await wheelOver(page, '#boundary-practice-picture', 8);
  await page.click('#boundary-practice-continue');
}

// The data the page offers as a file, saved: its button pressed and the download's content.
export async function saveData(page) {
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.click('#boundary-study-save'),
  ]);
  return readFile(await download.path(), 'utf8');
}

// Plays every trial of a study page (index.html?participant=ID) to its end as a subject would:
// Start, the wheel practice, then in an active trial wheel towards `target`, ask, go on, and
// set and submit the estimate; in a passive one Start, Continue after each answer, and an
// estimate where the replay asks. On a page with no study server the data is then saved as a
// file (unless `save` is false), as the page asks. Resolves to the page's data (the jsPsych
// JSON text).
export async function playParticipant(page, address,
  { target = 0, timeoutMs = 120000, save = true } = {}) {
  await page.goto(address);
  await page.click('.boundary-study-start');
  await passPractice(page);
  await playTrials(page, { target, timeoutMs });
  const data = await page.evaluate(() => window.boundaryStudyData);
  if (save && await page.evaluate(() => typeof jatos === 'undefined')) {
    const saved = await saveData(page);
    if (saved !== data) throw new Error(`${address}: the saved file is not the page's data`);
  }
  return data;
}

// Plays the trials on the page to the study's end; resolves to the page's data.
export async function playTrials(page, { target = 0, timeoutMs = 120000 } = {}) {
  const deadline = Date.now() + timeoutMs;
  let value = 0;
  while (Date.now() < deadline) {
    const done = await page.evaluate(() => window.boundaryStudyData ?? null);
    if (done !== null) return done;
    const state = await controls(page);
    if (state.picture === null) {
      await page.waitForTimeout(50);
      continue;
    }
    if (state.start) {
      await click(page, 'start');
    } else if (state.hatch) {
      const notches = Math.max(-6, Math.min(6, Math.round((target - value) / 0.05)));
      const step = notches === 0 ? 1 : notches;
      await wheel(page, step);
      value += step * 0.05;
      await click(page, 'hatch');
    } else if (state.continue) {
      await click(page, 'continue');
      value = 0;
    } else if (state.submit) {
      await click(page, 'submit');
    } else if (state.setBoundary) {
      await wheel(page, 2);
      await click(page, 'setBoundary');
    } else {
      await page.waitForTimeout(20);
    }
  }
  throw new Error(`the participant did not finish in ${timeoutMs} ms`);
}
