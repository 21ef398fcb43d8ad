// The page's service worker: it keeps the game playable with no connection after the first
// visit. Plain JavaScript, no build step; one file for every build of the page.
//
// What it keeps, in the browser's Cache Storage:
// - "kellaby-code-<build>": the page and its code of one build (index.html and the files it
//   asks for with "?b=<build>"), plus the manifest and icons. The page asks for a build's
//   files to be kept once it runs (message "keep"); the newest complete build is the one an
//   offline visit starts, and every other build's cache is then dropped.
// - "kellaby-files": the assets fetched after the start (pictures, sounds), named by the hash of
//   their content under files/, so a build that changes no picture downloads none again.
//   Entries no build in use lists any more are dropped with the old builds.
// The player's progress lives in IndexedDB, which this worker never touches.
//
// The page itself is asked from the network first, so a new deploy is the one a visit with a
// connection runs; the cache answers when the network cannot (offline, or no answer in time).

const CODE = 'kellaby-code-';
const FILES = 'kellaby-files';
const STATE = 'kellaby-state';
const CURRENT = 'current-build'; // the state cache's entry naming the newest complete build
const NAVIGATION_TIMEOUT_MS = 4000;

self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (e) => e.waitUntil(self.clients.claim()));

function scoped(path) {
  return new URL(path, self.registration.scope).href;
}

async function currentBuild() {
  const state = await caches.open(STATE);
  const r = await state.match(scoped(CURRENT));
  return r ? (await r.text()).trim() : '';
}

// The network's answer, or null when there is none within `ms` (a connection that hangs).
function fromNetwork(request, ms) {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), ms);
  return fetch(request, { signal: controller.signal })
    .then((r) => (r.ok ? r : null), () => null)
    .finally(() => clearTimeout(timer));
}

async function page(event) {
  const network = await fromNetwork(event.request, NAVIGATION_TIMEOUT_MS);
  if (network) return network;
  const build = await currentBuild();
  const cached = build && (await (await caches.open(CODE + build)).match(scoped('index.html')));
  return cached || Response.error();
}

// A build's own file: from its cache, else from the network (kept when it arrives whole).
async function buildFile(request, build) {
  const cache = await caches.open(CODE + build);
  const hit = await cache.match(request);
  if (hit) return hit;
  const r = await fetch(request);
  if (r.ok && r.status === 200) cache.put(request, r.clone()).catch(() => {});
  return r;
}

// A file named by its content never changes: the cache answers whenever it has it.
async function contentFile(request) {
  const cache = await caches.open(FILES);
  const hit = await cache.match(request);
  if (hit) return hit;
  const r = await fetch(request);
  if (r.ok && r.status === 200) cache.put(request, r.clone()).catch(() => {});
  return r;
}

// Anything else of the page (manifest, icons): the network, else any build's copy.
async function otherFile(request) {
  try {
    const r = await fetch(request);
    if (r.ok) return r;
  } catch {}
  return (await caches.match(request, { ignoreSearch: true })) || Response.error();
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  const path = url.pathname.startsWith(scope.pathname) ? url.pathname.slice(scope.pathname.length) : null;
  if (path === null || path === 'sw.js') return;
  if (request.mode === 'navigate' || path === '' || path === 'index.html') {
    event.respondWith(page(event));
    return;
  }
  const build = url.searchParams.get('b');
  if (build && /^[0-9a-f]{8,64}$/.test(build)) {
    event.respondWith(buildFile(request, build));
    return;
  }
  if (path.startsWith('files/')) {
    event.respondWith(contentFile(request));
    return;
  }
  event.respondWith(otherFile(request));
});

// Fetches each of `urls` missing from `cache`; resolves to how many could not be had. With a
// build, the page (index.html) is kept only when it is that build's: a deploy made since the
// visit started must not be kept as this build's page.
async function fill(cache, urls, build) {
  let missing = 0;
  for (const u of urls) {
    if (await cache.match(u)) continue;
    try {
      const r = await fetch(u, { cache: 'no-cache' });
      if (!r.ok || r.status !== 200) {
        missing++;
      } else if (build && new URL(u).pathname.endsWith('/index.html')) {
        const text = await r.clone().text();
        if (text.includes(`kellabyBuild = '${build}'`)) await cache.put(u, r);
        else missing++;
      } else {
        await cache.put(u, r);
      }
    } catch {
      missing++;
    }
  }
  return missing;
}

// "keep": the running page's build, its code and interface files and the content-named files
// it lists. Once all its code is kept it is the build an offline visit starts, and the caches
// of other builds, and the content-named files it no longer lists, are dropped.
async function keep({ build, code, files }) {
  if (!/^[0-9a-f]{8,64}$/.test(build || '')) return;
  const cache = await caches.open(CODE + build);
  if ((await fill(cache, code.map(scoped), build)) > 0) return;
  const state = await caches.open(STATE);
  await state.put(scoped(CURRENT), new Response(build));
  for (const name of await caches.keys())
    if (name.startsWith(CODE) && name !== CODE + build) await caches.delete(name);
  const listed = new Set(files.map(scoped));
  const store = await caches.open(FILES);
  for (const r of await store.keys()) if (!listed.has(r.url)) await store.delete(r);
}

// "fill": content-named files to keep while the page is idle (those it has not fetched
// through this worker, as on the first visit, when no worker was there yet).
async function fillFiles({ files }) {
  await fill(await caches.open(FILES), files.map(scoped));
}

self.addEventListener('message', (event) => {
  const m = event.data || {};
  const done = (ok) => event.source && event.source.postMessage({ type: m.type + '-done', ok });
  const job = m.type === 'keep' ? keep(m) : m.type === 'fill' ? fillFiles(m) : null;
  if (job) event.waitUntil(job.then(() => done(true), () => done(false)));
});
