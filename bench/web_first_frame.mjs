// Time to the browser build's main menu in a headless Chromium, from the start of the
// navigation to the game's first present (Module.kellabyFirstFrameMs: the page shows no launch
// image, so that frame is the main menu with its buttons), for a fresh profile on the local
// server, a reload with the browser's cache (and its service worker), and a fresh profile on
// 50 and 10 Mbit/s links with 40 ms latency (DevTools network emulation). On the 10 Mbit/s
// link it also times a tap on play, made once the menu is up, to the question screen showing
// both of the puzzle's own photos. Prints one RESULT line per case (median of RUNS) and the
// bytes each file took on the wire, and the page-clock time of each start-up step of the
// median run (Module.kellabyStartup: main() starting, the window, texts, store, catalogue,
// main menu).
//
// Each run starts a fresh Chromium with a throw-away profile (nothing cached) and lets it settle
// for a few seconds before the page is asked for: a player opens the link in a browser that is
// running already. A browser that has just started spends most of a second bringing up its
// GPU process, and the page's first WebGL context waits for that.
//
//   node --experimental-websocket bench/web_first_frame.mjs [PAGE_DIR] [RUNS]
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from '../tests/web/chromium.mjs';
import { serve } from '../tests/web/serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const pageDir = process.argv[2] || path.join(here, '../build/web');
const runs = Number(process.argv[3] || 3);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const browserSettleMs = 3000;

async function firstFrame(page, url, { reload = false } = {}) {
  if (reload) await page.send('Page.reload', {});
  else await page.send('Page.navigate', { url });
  const end = Date.now() + 180000;
  while (Date.now() < end) {
    const ms = await page
      .evaluate('window.Module && Module.kellabyFirstFrameMs')
      .catch(() => undefined);
    if (ms) return ms;
    await sleep(20);
  }
  throw new Error('no first frame within 180 s');
}

// The files the question screen's photo frames show, "waiting" for one still on its way.
const photosShown = `(() => {
  const t = Module.kellabyInspect('tree') || '';
  if (!t.includes('name="questionscreen"')) return null;
  if (t.includes('name="photowaiting"')) return null;
  const files = [...t.matchAll(/name="photoimage" file="([^"]*)"/g)].map((m) => m[1]);
  return files.length === 2 ? files : null;
})()`;

// From a tap on play (the menu is up) to both photos of the puzzle on screen, in ms.
async function playToPhotos(page) {
  await page.evaluate(`new Promise((resolve) => {
    const ready = () => (Module.kellabyInspect('tree') || '').includes('name="mainmenu.play"');
    const wait = () => (ready() ? resolve() : setTimeout(wait, 20));
    wait();
  })`);
  const r = await page.evaluate(
    '(() => { const r = Module.canvas.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()');
  const p = { x: r[0] + (160 / 320) * r[2], y: r[1] + (100 / 568) * r[3] };
  const started = await page.evaluate('performance.now()');
  await page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', ...p });
  await page.send('Input.dispatchMouseEvent', { type: 'mousePressed', button: 'left', clickCount: 1, ...p });
  await page.send('Input.dispatchMouseEvent', { type: 'mouseReleased', button: 'left', clickCount: 1, ...p });
  // Polled inside the page, so the time is the page's own and no round trip is counted.
  const shown = await page.evaluate(`new Promise((resolve) => {
    const end = performance.now() + 60000;
    const look = () => {
      const files = ${photosShown};
      if (files || performance.now() > end) resolve({ at: performance.now(), files });
      else setTimeout(look, 10);
    };
    look();
  })`);
  if (!shown.files) throw new Error('the question screen showed no photos within 60 s');
  if (shown.files.some((f) => f.startsWith('content/en/')))
    throw new Error(`the question screen shows a stand-in: ${shown.files.join(', ')}`);
  return shown.at - started;
}

const cases = [
  { name: 'local', net: null },
  { name: 'local-reload', net: null, reload: true },
  { name: '50mbit-40ms', net: { latency: 40, mbit: 50 } },
  { name: '10mbit-40ms', net: { latency: 40, mbit: 10 }, play: true },
];

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
function result(name, times, steps) {
  const order = times.map((t, i) => i).sort((a, b) => times[a] - times[b]);
  const sorted = order.map((i) => times[i]);
  console.log(`RESULT web-first-frame case=${name} runs=${runs} min_ms=${sorted[0].toFixed(0)} ` +
              `median_ms=${median(sorted).toFixed(0)} max_ms=${sorted.at(-1).toFixed(0)}`);
  const middle = steps && steps[order[Math.floor(order.length / 2)]];
  if (middle) console.log(`  steps ${middle.map(([s, ms]) => `${s}=${ms.toFixed(0)}`).join(' ')}`);
}

const server = await serve(pageDir);
for (const c of cases) {
  const times = [];
  const steps = [];
  const plays = [];
  for (let i = 0; i < runs; i++) {
    const page = await launch();
    try {
      await sleep(browserSettleMs);
      await page.send('Network.enable');
      if (c.net)
        await page.send('Network.emulateNetworkConditions', {
          offline: false,
          latency: c.net.latency,
          downloadThroughput: (c.net.mbit * 1e6) / 8,
          uploadThroughput: (c.net.mbit * 1e6) / 8,
        });
      const first = await firstFrame(page, server.url + 'index.html');
      times.push(c.reload ? await firstFrame(page, null, { reload: true }) : first);
      steps.push(await page.evaluate('Module.kellabyStartup || null').catch(() => null));
      if (c.play) plays.push(await playToPhotos(page));
    } finally {
      await page.close();
    }
  }
  result(c.name, times, steps);
  if (c.play) result(`${c.name}-play-to-photos`, plays);
}
const sizes = new Map();
for (const s of server.served)
  if (!s.path.startsWith('/files/')) sizes.set(s.path, `${s.path} ${s.encoding} ${s.bytes}`);
for (const line of sizes.values()) console.log(`served ${line}`);
await server.close();
