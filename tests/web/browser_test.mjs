// The browser build played in a fresh headless Chromium: the main menu, a tap into the first
// puzzle (one photo held back until the frame waits for it, the other refused so it shows the
// stand-in), its answer typed and solved, the progress after a reload, a second visit with the
// network cut, a new build deployed between visits, the restart alert answered, the page resized
// (the picture whole, at its shape and sharp after each size), a phone's screen with touch,
// and a promotion from the sample documents on a loopback content host.
// Screenshots of each go to SHOT_DIR. Exits 1 when any check fails.
//
//   node --experimental-websocket tests/web/browser_test.mjs [PAGE_DIR] [SHOT_DIR]
import { spawn, execFileSync } from 'node:child_process';
import { cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from './chromium.mjs';
import { serve } from './serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const pageDir = process.argv[2] || path.join(here, '../../build/web');
const shotDir = process.argv[3] || path.join(here, '../../build/web-test');
const assets = path.join(here, '../../assets');
const CANVAS_W = 320;
const CANVAS_H = 568;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The puzzles of the English game in play order: key and answer as a player types it.
function puzzles() {
  const content = path.join(assets, 'content');
  const keys = JSON.parse(readFileSync(path.join(content, 'catalogue.json'), 'utf8'))
    .contentMaster.arcade;
  const words = JSON.parse(readFileSync(path.join(content, 'words_en.json'), 'utf8'));
  return keys.filter((k) => words[k]).map((key) => ({
    key,
    answer: [...words[key].word].filter((c) => !" !?,-'.".includes(c)).join(''),
  }));
}
const firstAnswer = () => puzzles()[0].answer;

// The address the page fetches an asset from (files.json of the built page).
function fileUrl(asset) {
  const list = JSON.parse(readFileSync(path.join(pageDir, 'files.json'), 'utf8')).files;
  const entry = list.find((e) => e[0] === asset);
  if (!entry) throw new Error(`${asset} is not fetched after the start`);
  return '/' + entry[1];
}
const photo = (key, n) => `content/arcade/${key}_${n}.jpg`;

// The files the photo frames show (a frame still waiting shows "waiting").
function framePhotos(tree) {
  const out = [];
  for (const line of (tree || '').split('\n')) {
    if (line.includes('name="photowaiting"')) out.push('waiting');
    const m = /name="photoimage" file="([^"]*)"/.exec(line);
    if (m) out.push(m[1]);
  }
  return out;
}

// A copy of the built page as the next deploy: the same code under another build name, so a
// browser that runs it has taken the new deploy.
function nextDeploy(dir) {
  const copy = mkdtempSync(path.join(tmpdir(), 'kellaby-deploy-'));
  cpSync(dir, copy, { recursive: true });
  const htmlPath = path.join(copy, 'index.html');
  const html = readFileSync(htmlPath, 'utf8');
  const old = /kellabyBuild = '([0-9a-f]{16})'/.exec(html)[1];
  const next = old.split('').reverse().join('') === old ? 'f'.repeat(16) : old.split('').reverse().join('');
  writeFileSync(htmlPath, html.split(old).join(next));
  for (const z of ['index.html.gz', 'index.html.br']) rmSync(path.join(copy, z), { force: true });
  return { dir: copy, old, next };
}

// The sample content host (samples/remote/serve.py) on a free port, letting `origin` read it.
async function contentHost(origin) {
  const state = mkdtempSync(path.join(tmpdir(), 'kellaby-content-host-'));
  const proc = spawn('python3', [path.join(here, '../../samples/remote/serve.py'), '--port', '0',
                                 '--state', state, '--cors', origin],
                     { stdio: ['ignore', 'pipe', 'inherit'] });
  const base = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('the content host did not start')), 30000);
    proc.stdout.on('data', (d) => {
      out += d;
      const m = /serving .* at (https:\/\/\S+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    proc.on('exit', (code) => reject(new Error(`the content host ended (${code})`)));
  });
  // Chromium takes no certificate file: it trusts this one certificate by its key's hash.
  const cert = path.join(state, 'cert.pem');
  const der = execFileSync('openssl', ['x509', '-in', cert, '-pubkey', '-noout']);
  const spki = execFileSync('openssl', ['pkey', '-pubin', '-outform', 'der'], { input: der });
  const hash = execFileSync('openssl', ['dgst', '-sha256', '-binary'], { input: spki }).toString('base64');
  return {
    base,
    spki: hash,
    close() {
      proc.kill('SIGTERM');
      rmSync(state, { recursive: true, force: true });
    },
  };
}

// One node of a `tree` text by its name: its bounds in canvas points and visibility.
function findNode(tree, name) {
  for (const line of (tree || '').split('\n')) {
    if (!line.includes(`name="${name}"`)) continue;
    const b = /bounds=(-?[\d.]+) (-?[\d.]+) (-?[\d.]+) (-?[\d.]+)/.exec(line);
    const alpha = Number(/ alpha=([\d.]+)/.exec(line)?.[1] ?? 1);
    const visible = / visible=1/.test(line) && alpha > 0;
    if (b) return { x: +b[1], y: +b[2], w: +b[3], h: +b[4], visible, alpha };
  }
  return null;
}

const results = [];
async function check(name, fn) {
  const started = Date.now();
  try {
    await fn();
    results.push({ name, ok: true });
    console.log(`ok    ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  } catch (e) {
    results.push({ name, ok: false });
    console.log(`FAIL  ${name}: ${e.message}`);
  }
}

async function main() {
  mkdirSync(shotDir, { recursive: true });
  const server = await serve(pageDir);
  const host = await contentHost(server.url.replace(/\/$/, ''));
  const page = await launch({ args: [`--ignore-certificate-errors-spki-list=${host.spki}`] });
  const deploy = nextDeploy(pageDir);
  const first = puzzles()[0];
  // The first puzzle's photos: the first kept back until its frame is seen waiting, the
  // second refused every time.
  const heldPhoto = fileUrl(photo(first.key, 1));
  const refusedPhoto = fileUrl(photo(first.key, 2));
  server.hold(heldPhoto);
  server.block(refusedPhoto);
  const errors = [];
  page.on('Runtime.exceptionThrown', (p) =>
    errors.push(p.exceptionDetails.exception?.description || p.exceptionDetails.text));
  page.on('Runtime.consoleAPICalled', (p) => {
    if (p.type === 'error') errors.push(p.args.map((a) => a.value ?? a.description).join(' '));
  });
  await page.send('Runtime.enable');
  await page.send('Page.enable');
  await page.send('Network.enable');
  // A headless page never has the window's focus, and without it the game hears no keys.
  await page.send('Page.bringToFront');
  await page.send('Emulation.setFocusEmulationEnabled', { enabled: true });

  const inspect = (what) =>
    page.evaluate(`window.Module && Module.kellabyInspect ? Module.kellabyInspect('${what}') : null`);
  async function waitFor(what, predicate, timeoutMs = 60000) {
    const end = Date.now() + timeoutMs;
    let last;
    while (Date.now() < end) {
      last = await predicate().catch((e) => (errors.length ? null : void e));
      if (last) return last;
      await sleep(200);
    }
    throw new Error(`timed out waiting for ${what}` + (errors.length ? `; page errors: ${errors.join(' | ')}` : ''));
  }
  const waitNode = (name, timeoutMs) =>
    waitFor(`"${name}" on screen`, async () => {
      const n = findNode(await inspect('tree'), name);
      return n && n.visible ? n : null;
    }, timeoutMs);
  const waitGone = (name, timeoutMs) =>
    waitFor(`"${name}" to leave the screen`, async () => {
      const n = findNode(await inspect('tree'), name);
      return !n || !n.visible;
    }, timeoutMs);
  async function state() {
    const text = await inspect('state');
    return Object.fromEntries((text || '').trim().split('\n').map((l) => l.split('=')));
  }
  async function toPage(x, y) {
    const r = await page.evaluate(
      '(() => { const r = Module.canvas.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()');
    return { x: r[0] + (x / CANVAS_W) * r[2], y: r[1] + (y / CANVAS_H) * r[3] };
  }
  async function tap(x, y, { touch = false } = {}) {
    const p = await toPage(x, y);
    if (touch) {
      await page.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [p] });
      await sleep(60);
      await page.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    } else {
      await page.send('Input.dispatchMouseEvent', { type: 'mouseMoved', ...p });
      await page.send('Input.dispatchMouseEvent',
                      { type: 'mousePressed', button: 'left', clickCount: 1, ...p });
      await sleep(60);
      await page.send('Input.dispatchMouseEvent',
                      { type: 'mouseReleased', button: 'left', clickCount: 1, ...p });
    }
  }
  const tapNode = async (name, opts) => {
    const n = await waitNode(name);
    await tap(n.x + n.w / 2, n.y + n.h / 2, opts);
  };
  async function typeText(text) {
    for (const c of text) {
      const upper = c.toUpperCase();
      const key = { key: c, code: 'Key' + upper, windowsVirtualKeyCode: upper.charCodeAt(0) };
      await page.send('Input.dispatchKeyEvent', { type: 'keyDown', text: c, unmodifiedText: c, ...key });
      await page.send('Input.dispatchKeyEvent', { type: 'keyUp', ...key });
      await sleep(120);
    }
  }
  async function screenshot(name) {
    const { data } = await page.send('Page.captureScreenshot', { format: 'png' });
    writeFileSync(path.join(shotDir, name), Buffer.from(data, 'base64'));
  }
  // The game is up when its main menu is shown and the launch picture has gone.
  async function gameReady() {
    await waitFor('the game to start', () => page.evaluate('!!(window.Module && Module.kellabyGame)'), 120000);
    await waitNode('mainmenu', 60000);
    await sleep(1500);
  }
  const persisted = () =>
    waitFor('the progress to reach IndexedDB',
            () => page.evaluate('Module.kellabyPersistCount > 0 && Module.kellabyPersistIdle()'));
  // What the service worker keeps: the build an offline visit starts, the builds it holds
  // code of, and how many content-named files it has.
  const kept = () =>
    page.evaluate(`(async () => {
      const state = await caches.open('kellaby-state');
      const r = await state.match(new URL('current-build', location.href).href);
      const names = await caches.keys();
      const files = await (await caches.open('kellaby-files')).keys();
      return { current: r ? await r.text() : '', builds: names.filter((n) => n.startsWith('kellaby-code-')),
               files: files.length };
    })()`);
  // Files of the same content share one address, and one entry in the worker's cache.
  const laterFiles = new Set(JSON.parse(readFileSync(path.join(pageDir, 'files.json'), 'utf8'))
    .files.map((e) => e[1])).size;

  let solvedState;
  let restartedState;
  try {
    await page.send('Emulation.setDeviceMetricsOverride',
                    { width: 600, height: 900, deviceScaleFactor: 1, mobile: false });
    await page.send('Page.navigate', { url: server.url + 'index.html' });

    await check('the main menu is on screen', async () => {
      await gameReady();
      await screenshot('1-main-menu.png');
      const canvas = await page.evaluate(
        '(() => { const r = Module.canvas.getBoundingClientRect(); return [r.width, r.height, Module.canvas.width, Module.canvas.height]; })()');
      // 600 x 900 holds the 320 x 568 shape at 507 x 900, centred, one pixel a CSS pixel.
      if (Math.abs(canvas[0] - 507) > 1 || Math.abs(canvas[1] - 900) > 1)
        throw new Error(`canvas is ${canvas[0]} x ${canvas[1]} CSS pixels, not about 507 x 900`);
      if (Math.abs(canvas[2] - canvas[0]) > 1)
        throw new Error(`canvas holds ${canvas[2]} pixels across for ${canvas[0]} CSS pixels`);
    });

    await check('a tap opens the question screen; a photo on its way shows once it is in, a refused one the stand-in', async () => {
      await tap(160, 100);
      await waitNode('questionscreen');
      // The held photo's frame waits, empty, until the photo is let through.
      await waitFor('the held photo\'s frame to wait for it', async () =>
        framePhotos(await inspect('tree'))[0] === 'waiting');
      await screenshot('2-waiting-photo.png');
      server.release(heldPhoto);
      const shown = await waitFor('both frames to settle', async () => {
        const p = framePhotos(await inspect('tree'));
        return p.length === 2 && !p.includes('waiting') ? p : null;
      });
      if (shown[0] !== photo(first.key, 1)) throw new Error(`frame 1 shows ${shown[0]}`);
      if (shown[1] !== 'content/en/airfield_2.jpg') throw new Error(`frame 2 shows ${shown[1]}`);
      // The first puzzle of a new player starts with the tutorial; each tap moves it on.
      // One tap a slide (again after 2 s if it was not taken): a tap too many would land on
      // the puzzle once the tutorial has gone.
      let tapped = { slide: 0, at: 0 };
      for (let i = 0; i < 80; i++) {
        await sleep(250);
        const tree = await inspect('tree');
        const t = findNode(tree, 'tutorial');
        if (!t || !t.visible) break;
        const slide = Number(/name="tutorialslide(\d+)"/.exec(tree)?.[1] || 0);
        if (t.alpha < 0.99 || !slide) continue;
        if (slide !== tapped.slide || Date.now() - tapped.at > 2000) {
          await tap(160, 300);
          tapped = { slide, at: Date.now() };
        }
      }
      await waitGone('tutorial', 10000);
      await screenshot('2-question.png');
    });

    await check('the answer typed on the keyboard solves the puzzle', async () => {
      const before = await state();
      await typeText(firstAnswer());
      await waitNode('winpanel', 30000).catch(async (e) => {
        writeFileSync(path.join(shotDir, 'tree-after-typing.txt'), (await inspect('tree')) || '');
        await screenshot('3-not-solved.png');
        throw e;
      });
      await sleep(3500);
      await screenshot('3-solved.png');
      solvedState = await state();
      if (!(Number(solvedState.score_arcade) > Number(before.score_arcade)))
        throw new Error(`score stayed ${before.score_arcade} -> ${solvedState.score_arcade}`);
    });

    await check('the progress is kept across a reload', async () => {
      await persisted();
      await page.send('Page.reload', { ignoreCache: true });
      await gameReady();
      const after = await state();
      for (const k of ['score_arcade', 'completedscore_arcade', 'coins'])
        if (after[k] !== solvedState?.[k])
          throw new Error(`${k} is ${after[k]} after the reload, was ${solvedState?.[k]}`);
    });

    await check('with the network cut, a second visit plays a puzzle', async () => {
      const build = await page.evaluate('Module.kellabyBuild');
      // Everything but the refused photo is kept once the page has fetched it all.
      await waitFor('the service worker to keep the build and its files', async () => {
        const k = await kept();
        return k.current === build && k.files >= laterFiles - 1;
      }, 180000);
      await persisted();
      const before = await state();
      server.setDown(true);
      await page.send('Network.emulateNetworkConditions',
                      { offline: true, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
      try {
        await page.send('Page.navigate', { url: server.url + 'index.html' });
        await gameReady();
        await tap(160, 100);
        await waitNode('questionscreen');
        const second = puzzles()[1];
        const shown = await waitFor('both photos of the next puzzle', async () => {
          const p = framePhotos(await inspect('tree'));
          return p.length === 2 && !p.includes('waiting') ? p : null;
        });
        if (shown[0] !== photo(second.key, 1) || shown[1] !== photo(second.key, 2))
          throw new Error(`the frames show ${shown.join(', ')}`);
        await screenshot('7-offline-question.png');
        await typeText(second.answer);
        await waitNode('winpanel', 30000);
        await sleep(3500);
        solvedState = await state();
        if (!(Number(solvedState.score_arcade) > Number(before.score_arcade)))
          throw new Error(`score stayed ${before.score_arcade} -> ${solvedState.score_arcade}`);
        await persisted();
      } finally {
        await page.send('Network.emulateNetworkConditions',
                        { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
        server.setDown(false);
      }
    });

    await check('a new build deployed between two visits runs at the next visit, with the progress', async () => {
      server.setRoot(deploy.dir);
      await page.send('Page.navigate', { url: server.url + 'index.html' });
      await gameReady();
      const running = await page.evaluate('Module.kellabyBuild');
      if (running !== deploy.next) throw new Error(`build ${running} runs, not the new ${deploy.next}`);
      const after = await state();
      for (const k of ['score_arcade', 'completedscore_arcade', 'coins'])
        if (after[k] !== solvedState?.[k])
          throw new Error(`${k} is ${after[k]} with the new build, was ${solvedState?.[k]}`);
      // The worker keeps the new build and drops the old one's code.
      await waitFor('the old build to be dropped', async () => {
        const k = await kept();
        return k.current === deploy.next && k.builds.length === 1 &&
          k.builds[0] === 'kellaby-code-' + deploy.next;
      }, 60000);
    });

    await check('the restart alert is answered and starts over', async () => {
      await tapNode('mainmenu.settings');
      await tapNode('settingsmenu.restart');
      await waitNode('alertpanel.button1');
      await sleep(500);
      await screenshot('4-restart-alert.png');
      await tapNode('alertpanel.button1');
      await waitGone('alertpanel');
      restartedState = await state();
      if (restartedState.score_arcade === solvedState?.score_arcade)
        throw new Error(`score still ${restartedState.score_arcade} after starting over`);
      await persisted();
    });

    await check('resizing the page keeps the whole picture at its shape, sharp, and taps on it', async () => {
      // The main menu as a small grey picture: the same wherever the canvas is scaled to; a
      // frame drawn at an old size, shifted or cut off, is not.
      const canvasRect = () => page.evaluate(
        '(() => { const r = Module.canvas.getBoundingClientRect(); return [r.left, r.top, r.width, r.height, Module.canvas.width, Module.canvas.height]; })()');
      async function thumbnail() {
        const [x, y, w, h] = await canvasRect();
        const { data } = await page.send('Page.captureScreenshot',
                                          { format: 'png', clip: { x, y, width: w, height: h, scale: 1 } });
        return page.evaluate(`(async () => {
          const img = new Image();
          img.src = 'data:image/png;base64,${data}';
          await img.decode();
          const c = document.createElement('canvas');
          const w = c.width = img.width, h = c.height = img.height;
          const g = c.getContext('2d');
          g.drawImage(img, 0, 0);
          const d = g.getImageData(0, 0, w, h).data;
          // The mean of each of 16 x 28 blocks, whatever the picture's scale.
          const sum = new Array(16 * 28).fill(0), count = new Array(16 * 28).fill(0);
          for (let y = 0; y < h; y++)
            for (let x = 0; x < w; x++) {
              const b = Math.floor(y * 28 / h) * 16 + Math.floor(x * 16 / w), i = 4 * (y * w + x);
              sum[b] += (d[i] + d[i + 1] + d[i + 2]) / 3;
              count[b]++;
            }
          return sum.map((v, b) => v / count[b]);
        })()`);
      }
      const unlike = (a, b) => a.reduce((sum, v, i) => sum + Math.abs(v - b[i]), 0) / a.length;
      // From the settings menu the restart left open, back to the main menu, and its picture
      // once it stands still.
      await tapNode('topbar.close');
      await waitGone('settingsmenu');
      let before = await thumbnail();
      await waitFor('the main menu to stand still', async () => {
        const now = await thumbnail();
        const still = unlike(now, before) < 1;
        before = now;
        return still;
      });
      const sizes = [[601, 901, 1], [1000, 700, 1], [420, 900, 1], [340, 600, 1], [800, 800, 2],
                     [600, 900, 1]];
      for (const [vw, vh, dpr] of sizes) {
        await page.send('Emulation.setDeviceMetricsOverride',
                        { width: vw, height: vh, deviceScaleFactor: dpr, mobile: false });
        const k = Math.min(vw / CANVAS_W, vh / CANVAS_H);
        const fitW = Math.floor(CANVAS_W * k), fitH = Math.floor(CANVAS_H * k);
        let last = '', off = '-';
        await waitFor(`the canvas to fit ${vw} x ${vh} at ${dpr}x`, async () => {
          const [x, y, w, h, pw, ph] = await canvasRect();
          last = `${w} x ${h} at ${x}, ${y} holding ${pw} x ${ph} pixels`;
          if (Math.abs(w - fitW) > 1 || Math.abs(h - fitH) > 1) return false;
          if (Math.abs(x - (vw - w) / 2) > 1 || Math.abs(y - (vh - h) / 2) > 1) return false;
          if (Math.abs(pw - w * dpr) > 2 || Math.abs(ph - h * dpr) > 2) return false;
          off = unlike(await thumbnail(), before).toFixed(1);
          // Scaled alike, the two differ by half a grey level.
          return Number(off) < 4;
        }).catch(async (e) => {
          await screenshot(`4-resized-${vw}x${vh}-failed.png`);
          throw new Error(`${e.message}: ${last}, picture off by ${off} grey levels`);
        });
        await screenshot(`4-resized-${vw}x${vh}.png`);
      }
      // A tap at a size the page did not start with still lands where it is aimed.
      await page.send('Emulation.setDeviceMetricsOverride',
                      { width: 1000, height: 700, deviceScaleFactor: 1, mobile: false });
      await waitFor('the canvas to fit 1000 x 700', async () =>
        Math.abs((await canvasRect())[3] - 700) <= 1);
      await tap(160, 100);
      await waitNode('questionscreen');
      await page.send('Emulation.setDeviceMetricsOverride',
                      { width: 600, height: 900, deviceScaleFactor: 1, mobile: false });
    });

    // Keys only, in this order: Escape (back to the main menu), Tab until the ring is on
    // "settings", Enter; Tab until it is on the motion line, Space twice; Tab until it is on
    // the flag, Enter; Escape twice; Shift-Tab until the ring is on "free hints", Enter;
    // Escape. The page's live region says what the ring is on.
    await check('the keyboard alone goes through the settings, the language chooser and the hints menu', async () => {
      const labelled = await page.evaluate(`(() => {
        const c = document.getElementById('canvas'), r = document.getElementById('announce');
        return !!(c.getAttribute('aria-label') && r && r.getAttribute('aria-live'));
      })()`);
      if (!labelled) throw new Error('the canvas has no label or the page no live region');
      const keys = {
        Tab: { key: 'Tab', code: 'Tab', windowsVirtualKeyCode: 9 },
        Enter: { key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 },
        ' ': { key: ' ', code: 'Space', windowsVirtualKeyCode: 32, text: ' ' },
        Escape: { key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 },
      };
      async function press(name, shift = false) {
        const k = { ...keys[name], modifiers: shift ? 8 : 0 };
        await page.send('Input.dispatchKeyEvent', { type: 'keyDown', ...k });
        await page.send('Input.dispatchKeyEvent', { type: 'keyUp', ...k });
        await sleep(250);
      }
      // Whether the focus ring sits on the named control (which may be an invisible plate
      // that takes touches, as the motion line is).
      async function ringOn(name) {
        const tree = await inspect('tree');
        const ring = findNode(tree, 'focusring'), n = findNode(tree, name);
        if (!ring || !ring.visible || !n) return false;
        return Math.abs(ring.x + ring.w / 2 - (n.x + n.w / 2)) < 1.5 &&
               Math.abs(ring.y + ring.h / 2 - (n.y + n.h / 2)) < 1.5;
      }
      async function tabTo(name, shift = false) {
        for (let i = 0; i < 16; i++) {
          await press('Tab', shift);
          if (await ringOn(name)) return;
        }
        await screenshot('9-keys-lost.png');
        throw new Error(`Tab never reached "${name}"`);
      }
      const announced = () => page.evaluate("document.getElementById('announce').textContent");
      await press('Escape');
      await waitNode('mainmenu');
      await tabTo('mainmenu.settings');
      if (!/settings/i.test(await announced()))
        throw new Error(`the live region says "${await announced()}" on the settings button`);
      await press('Enter');
      await waitNode('settingsmenu');
      await tabTo('settingsmenu.motion.switch');
      const motion = (await state()).reducedMotion;
      await press(' ');
      await press(' ');
      if ((await state()).reducedMotion !== motion) throw new Error('Space twice did not give the switch back');
      await tabTo('languagebutton.flag');
      await press('Enter');
      await waitNode('languagechooser');
      await sleep(500);
      await screenshot('9-keys-language-chooser.png');
      await press('Escape');
      await waitGone('languagechooser');
      await press('Escape');
      await waitGone('settingsmenu');
      await tabTo('mainmenu.shop', true);
      await press('Enter');
      await waitNode('hintsmenu');
      await press('Escape');
      await waitGone('hintsmenu');
    });

    await check('a phone (375 x 667 at 2x) shows the game sharp and takes touches', async () => {
      await page.send('Emulation.setDeviceMetricsOverride',
                      { width: 375, height: 667, deviceScaleFactor: 2, mobile: true });
      await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
      await page.send('Page.reload', { ignoreCache: true });
      await gameReady();
      const after = await state();
      if (after.score_arcade !== restartedState?.score_arcade)
        throw new Error(`the restart was not kept: score ${after.score_arcade}`);
      const c = await page.evaluate(
        '(() => { const r = Module.canvas.getBoundingClientRect(); return [r.width, r.height, Module.canvas.width, Module.canvas.height]; })()');
      if (Math.abs(c[0] - 375) > 1) throw new Error(`canvas is ${c[0]} CSS pixels wide on a 375 screen`);
      if (Math.abs(c[2] - 2 * c[0]) > 2)
        throw new Error(`canvas has ${c[2]} pixels across for ${c[0]} CSS pixels at 2x`);
      await screenshot('5-phone-menu.png');
      await tap(160, 100, { touch: true });
      await waitNode('questionscreen');
      await sleep(1500);
      await screenshot('6-phone-question.png');
    });

    await check('the sample documents on a content host with CORS show a promotion', async () => {
      await page.send('Emulation.setDeviceMetricsOverride',
                      { width: 600, height: 900, deviceScaleFactor: 1, mobile: false });
      await page.send('Page.addScriptToEvaluateOnNewDocument', {
        source: `window.kellabySettings = { contentHost: ${JSON.stringify(host.base)} };`,
      });
      // The first document a game sees is only remembered; the promotion shows at a later
      // start that finds it (the game looks at most every 5 s), so the page is opened until it
      // does.
      let shown = false;
      for (let visit = 1; visit <= 4 && !shown; visit++) {
        await page.send('Page.navigate', { url: server.url + 'index.html' });
        await waitFor('the game to start', () => page.evaluate('!!(window.Module && Module.kellabyGame)'), 120000);
        // One modal at a time: the sample alert promotion may come first, and the full-screen
        // promotion waits behind it until Escape puts it off.
        shown = await waitFor('the promotion', async () => {
          const tree = await inspect('tree');
          const promo = findNode(tree, 'promo');
          if (promo && promo.visible) return true;
          const alert = findNode(tree, 'alertpanel');
          if (alert && alert.visible) {
            const escape = { key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 };
            await page.send('Input.dispatchKeyEvent', { type: 'keyDown', ...escape });
            await page.send('Input.dispatchKeyEvent', { type: 'keyUp', ...escape });
            await sleep(300);
          }
          return false;
        }, 15000).then(() => true, () => false);
      }
      if (!shown) throw new Error('no promotion after four visits');
      await sleep(1000);
      await screenshot('8-promotion.png');
    });

    await check('the page raised no script errors', async () => {
      if (errors.length) throw new Error(errors.join(' | '));
    });
  } finally {
    await page.close();
    await server.close();
    host.close();
    rmSync(deploy.dir, { recursive: true, force: true });
  }
  const failed = results.filter((r) => !r.ok).length;
  console.log(`${results.length - failed} of ${results.length} browser checks passed; screenshots in ${shotDir}`);
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(e.stack || String(e));
  process.exit(1);
});
