// A fresh headless Chromium (its own throw-away profile) driven over the DevTools protocol,
// with nothing but Node: the WebSocket of Node 20 (run node with --experimental-websocket).
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Starts Chromium; resolves to a page { send(method, params), on(event, fn), close() }.
// `profile` keeps the browser's profile (its caches, service workers and IndexedDB) in that
// folder, for a second visit by a second browser; without it a throw-away one is made and
// removed at close. `args` are further command-line switches.
export async function launch({ binary = process.env.CHROMIUM || 'chromium', profile: kept,
                               args: extra = [] } = {}) {
  const profile = kept || mkdtempSync(path.join(tmpdir(), 'kellaby-chromium-'));
  const args = [
    '--headless=new',
    '--remote-debugging-port=0',
    `--user-data-dir=${profile}`,
    '--no-first-run',
    '--no-default-browser-check',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--mute-audio',
    '--autoplay-policy=user-gesture-required',
    // WebGL on the CPU: no GPU in a test machine.
    '--use-angle=swiftshader',
    '--enable-unsafe-swiftshader',
    '--disable-dev-shm-usage',
    '--window-size=600,900',
    ...extra,
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const proc = spawn(binary, [...args, 'about:blank'], { stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  const wsUrl = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('Chromium did not start:\n' + stderr)), 60000);
    proc.stderr.on('data', (d) => {
      stderr += d;
      const m = /DevTools listening on (ws:\/\/\S+)/.exec(stderr);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    proc.on('exit', (code) => reject(new Error(`Chromium ended (${code}):\n${stderr}`)));
  });
  const port = new URL(wsUrl).port;
  let pageUrl;
  for (let i = 0; i < 100 && !pageUrl; i++) {
    const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
    pageUrl = list.find((t) => t.type === 'page')?.webSocketDebuggerUrl;
    if (!pageUrl) await sleep(100);
  }
  if (!pageUrl) throw new Error('Chromium shows no page');

  const ws = new WebSocket(pageUrl);
  await new Promise((resolve, reject) => {
    ws.onopen = resolve;
    ws.onerror = () => reject(new Error('cannot reach the page over the DevTools protocol'));
  });
  let nextId = 0;
  const waiting = new Map();
  const listeners = new Map();
  ws.onmessage = (m) => {
    const msg = JSON.parse(m.data);
    if (msg.id !== undefined) {
      const w = waiting.get(msg.id);
      waiting.delete(msg.id);
      if (!w) return;
      if (msg.error) w.reject(new Error(`${w.method}: ${msg.error.message}`));
      else w.resolve(msg.result);
    } else {
      for (const fn of listeners.get(msg.method) || []) fn(msg.params);
    }
  };
  const page = {
    send(method, params = {}) {
      const id = ++nextId;
      ws.send(JSON.stringify({ id, method, params }));
      return new Promise((resolve, reject) => waiting.set(id, { resolve, reject, method }));
    },
    on(event, fn) {
      if (!listeners.has(event)) listeners.set(event, []);
      listeners.get(event).push(fn);
    },
    // The value of a JavaScript expression in the page (awaited when it is a promise).
    async evaluate(expression) {
      const r = await page.send('Runtime.evaluate', {
        expression,
        returnByValue: true,
        awaitPromise: true,
      });
      if (r.exceptionDetails) throw new Error(`${expression}: ${r.exceptionDetails.text}`);
      return r.result.value;
    },
    async close() {
      try {
        ws.close();
      } catch {}
      proc.kill('SIGTERM');
      await Promise.race([new Promise((r) => proc.on('exit', r)), sleep(5000)]);
      if (proc.exitCode === null) proc.kill('SIGKILL');
      // Chromium's helpers may still be writing for a moment after it ended.
      if (!kept) {
        try {
          rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
        } catch {}
      }
    },
  };
  return page;
}
