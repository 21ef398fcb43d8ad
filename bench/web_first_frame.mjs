// Time to the browser build's first frame in a headless Chromium, from the start of the
// navigation to the game's first present (Module.kellabyFirstFrameMs), for a fresh profile
// on the local server, a reload with the browser's cache, and a fresh profile on 50 and
// 10 Mbit/s links with 40 ms latency (DevTools network emulation). Prints one RESULT line
// per case and the bytes each file took on the wire.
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

const cases = [
  { name: 'local', net: null },
  { name: 'local-reload', net: null, reload: true },
  { name: '50mbit-40ms', net: { latency: 40, mbit: 50 } },
  { name: '10mbit-40ms', net: { latency: 40, mbit: 10 } },
];

const server = await serve(pageDir);
for (const c of cases) {
  const times = [];
  for (let i = 0; i < runs; i++) {
    const page = await launch();
    try {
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
    } finally {
      await page.close();
    }
  }
  times.sort((a, b) => a - b);
  console.log(`RESULT web-first-frame case=${c.name} runs=${runs} min_ms=${times[0].toFixed(0)} ` +
              `median_ms=${times[Math.floor(times.length / 2)].toFixed(0)} max_ms=${times.at(-1).toFixed(0)}`);
}
const sizes = new Map();
for (const s of server.served) sizes.set(s.path, `${s.path} ${s.encoding} ${s.bytes}`);
for (const line of sizes.values()) console.log(`served ${line}`);
await server.close();
