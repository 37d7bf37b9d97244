// The study server for the page tests: boundary-lab study serve on a loopback port, Debian's
// nginx in front of it with a self-signed certificate (its own config and folders in a temp
// folder, run as the test's user), each server log checked against the replay of its input
// record by the native page-input-player, and a page's traffic recorded.

import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { program } from './study-site.mjs';

export const nginx = ['/usr/sbin/nginx', '/usr/bin/nginx'].find((path) => existsSync(path));
export const player = process.env.BL_PAGE_INPUT_PLAYER;

export function freePort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// Resolves once `child` printed a line matching `pattern` (its match), rejects if it ends.
function printed(child, pattern, what) {
  return new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`${what} did not start: ${out}`)), 20000);
    const take = (chunk) => {
      out += chunk;
      const match = out.match(pattern);
      if (match) {
        clearTimeout(timer);
        resolve(match);
      }
    };
    child.stdout?.on('data', take);
    child.stderr?.on('data', take);
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${what} ended (${code}): ${out}`));
    });
  });
}

function stopped(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    child.once('exit', () => resolve());
    child.kill('SIGTERM');
  });
}

// `study serve DIR` on a loopback port (a free one by default): { url, port, stop, kill }; kill
// ends it with SIGKILL.
export async function studyServe(study, options = [], listenPort = 0) {
  const child = spawn(program, ['study', 'serve', study, '--listen', `127.0.0.1:${listenPort}`,
    ...options], { stdio: ['ignore', 'pipe', 'pipe'] });
  const [, port] = await printed(child, /on 127\.0\.0\.1:(\d+);/, 'study serve');
  const kill = () => new Promise((resolve) => {
    child.once('exit', () => resolve());
    child.kill('SIGKILL');
  });
  return { url: `http://127.0.0.1:${port}`, port: Number(port), stop: () => stopped(child), kill };
}

// nginx on a loopback port with TLS, proxying to `backPort`: { url, stop, start }. stop ends
// it (every connection cut); start runs it again on the same port.
export async function proxy(folder, backPort) {
  mkdirSync(folder, { recursive: true });
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-days', '1',
    '-subj', '/CN=127.0.0.1', '-keyout', join(folder, 'key.pem'), '-out',
    join(folder, 'cert.pem')], { stdio: 'ignore' });
  const port = await freePort();
  // As root nginx would hand its workers to nobody, who cannot read the folder.
  const user = process.getuid?.() === 0 ? 'user root;' : '';
  writeFileSync(join(folder, 'nginx.conf'), `${user}
worker_processes 1;
daemon off;
pid ${folder}/nginx.pid;
error_log ${folder}/error.log;
events { worker_connections 256; }
http {
  access_log off;
  client_body_temp_path ${folder}/body;
  proxy_temp_path ${folder}/proxy;
  fastcgi_temp_path ${folder}/fastcgi;
  uwsgi_temp_path ${folder}/uwsgi;
  scgi_temp_path ${folder}/scgi;
  server {
    listen 127.0.0.1:${port} ssl;
    ssl_certificate ${folder}/cert.pem;
    ssl_certificate_key ${folder}/key.pem;
    client_max_body_size 1m;
    location / {
      proxy_pass http://127.0.0.1:${backPort};
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_set_header Host $host;
      proxy_set_header X-Forwarded-For $remote_addr;
      proxy_set_header X-Forwarded-Proto https;
    }
  }
}
`);
  let child = null;
  const start = async () => {
    child = spawn(nginx, ['-p', folder, '-c', join(folder, 'nginx.conf'), '-e',
      join(folder, 'error.log')], { stdio: ['ignore', 'pipe', 'pipe'] });
    // Up once its port answers.
    for (let i = 0; i < 100; i += 1) {
      try {
        await fetch(`https://127.0.0.1:${port}/study.json`, { signal: AbortSignal.timeout(500) });
      } catch (error) {
        if (error?.cause?.code === 'ECONNREFUSED' || error?.name === 'TimeoutError') {
          await new Promise((resolve) => setTimeout(resolve, 100));
          continue;
        }
      }
      return;
    }
    throw new Error('nginx did not start');
  };
  await start();
  return { url: `https://127.0.0.1:${port}`, start, stop: () => stopped(child) };
}

// Every response body a page received (and every inputs batch it sent), for the test to read.
export function recordTraffic(page) {
  const traffic = { received: [], sentInputs: [] };
  page.on('request', (request) => {
    if (request.url().includes('/api/inputs')) traffic.sentInputs.push(request.postData() ?? '');
  });
  page.on('response', async (response) => {
    try {
      traffic.received.push({ url: response.url(), body: (await response.body()).toString('latin1') });
    } catch {
      // a response without a body (a redirect)
    }
  });
  return traffic;
}

// The blocks of a participant's experiment script: { label, condition, log, replay, x,
// epsilon, Nq, Nmaxblock, delta } each.
function scriptBlocks(path) {
  const lines = readFileSync(path, 'latin1').split('\r\n');
  const names = ['label', 'condition', 'log', 'replay', 'x', 'epsilon', 'Nq', 'Nmaxblock',
    'delta'];
  const blocks = [];
  for (let at = 1; at + names.length <= lines.length && lines[at] !== ''; at += names.length) {
    blocks.push(Object.fromEntries(names.map((name, i) => [name, lines[at + i]])));
  }
  return blocks;
}

// The player's case of one trial: its block's fields and its record's inputs and draws.
function playerCase(name, block, record) {
  const lines = [`case ${name}`];
  for (const field of ['label', 'condition', 'x', 'epsilon', 'Nq', 'Nmaxblock', 'delta']) {
    lines.push(`set ${field} ${block[field]}`);
  }
  const inputs = record.split('\n').slice(1).filter(Boolean);
  const draws = inputs.filter((l) => l.startsWith('draw ')).map((l) => l.slice(5));
  if (draws.length > 0) lines.push(`draws ${draws.join(' ')}`);
  if (block.replay !== '-') lines.push(`replay-file ${block.replay.replace(/^\\/, '')}`);
  for (const line of inputs.filter((l) => !l.startsWith('draw '))) {
    const [kind, ms, ...rest] = line.split(' ');
    lines.push(`at ${ms} ${[kind, ...rest].join(' ')}`);
  }
  return `${lines.join('\n')}\n`;
}

// Each trial log the server wrote for `id`, checked: the native kernel plays its input record
// again and must give the log byte for byte, and take the record as it stands. Resolves to
// how many logs were checked.
export function checkServerLogs(study, id) {
  const home = join(study, 'data', id);
  const blocks = scriptBlocks(join(home, `${id}.txt`));
  let checked = 0;
  blocks.forEach((block, i) => {
    const log = join(home, `${id}-trial${i + 1}.txt`);
    const recordPath = join(home, `${id}-trial${i + 1}.inputs.txt`);
    if (!existsSync(log)) throw new Error(`${id}: the server wrote no log of trial ${i + 1}`);
    const record = readFileSync(recordPath, 'latin1');
    const table = join(home, `check-trial${i + 1}.txt`);
    writeFileSync(table, playerCase(`${id}-trial${i + 1}`, block, record));
    const out = execFileSync(player, [table, home], { encoding: 'latin1' });
    // The player prints "log N", the log, then "inputs" and the record.
    const logAt = out.indexOf('\n', out.indexOf('\nlog ') + 1) + 1;
    const played = out.slice(logAt, out.lastIndexOf('inputs\n'));
    if (!played.startsWith('start\r\nx 1.23\r\n') || played !== readFileSync(log, 'latin1')) {
      throw new Error(`${log} is not what its input record plays:\n${played}`);
    }
    const replayedRecord = out.slice(out.lastIndexOf('inputs\n') + 'inputs\n'.length);
    if (replayedRecord !== record) throw new Error(`${recordPath}: not the record it plays`);
    checked += 1;
  });
  return checked;
}

export function participantsWithLogs(study) {
  return readdirSync(join(study, 'data')).filter((id) =>
    existsSync(join(study, 'data', id, `${id}-trial1.txt`)));
}
