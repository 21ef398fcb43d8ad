// Finishes the web page after emscripten linked it, in the page's folder:
// - every asset that is not in the first download becomes files/<hash of its content>.<ext>,
//   listed with its place under /assets in files.json (the page fetches them after the start;
//   an unchanged file keeps its name from build to build, so no cache downloads it again);
// - the service worker, the web app manifest and its icons are copied beside the page;
// - the build's name (a hash of everything above) goes into index.html, which asks for its
//   code as "index.js?b=<build>" and so on: one build's files never mix with another's;
// - .br and .gz copies of the large compressible files.
//
//   node web/pack_page.mjs ASSET_DIR PAGE_DIR FIRST_DOWNLOAD_LIST
import { createHash } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync,
         writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const [assetDir, pageDir, firstList] = process.argv.slice(2);
if (!assetDir || !pageDir || !firstList) {
  console.error('usage: pack_page.mjs ASSET_DIR PAGE_DIR FIRST_DOWNLOAD_LIST');
  process.exit(2);
}
const webDir = path.dirname(fileURLToPath(import.meta.url));
const hashOf = (bytes) => createHash('sha256').update(bytes).digest('hex');

function walk(dir, rel = '') {
  const out = [];
  for (const e of readdirSync(dir, { withFileTypes: true })) {
    const r = rel ? `${rel}/${e.name}` : e.name;
    if (e.isDirectory()) out.push(...walk(path.join(dir, e.name), r));
    else out.push(r);
  }
  return out;
}

// Credits stay in the repository; the desktop's uncompressed launch images and the launch
// image itself are not shown by the page.
const notShipped = (f) => /\.(md|bmp)$/.test(f) || /^Default[^/]*\.png$/.test(f);
const first = new Set(readFileSync(firstList, 'utf8').split('\n').filter(Boolean));

const filesDir = path.join(pageDir, 'files');
mkdirSync(filesDir, { recursive: true });
const listed = [];
const keep = new Set();
// The interface's files before the puzzles' photos: a screen built before its pictures are in
// would lack them.
const laterOrder = (f) => (f.startsWith('content/') ? 1 : 0);
for (const rel of walk(assetDir).sort((a, b) => laterOrder(a) - laterOrder(b) || (a < b ? -1 : 1))) {
  if (notShipped(rel) || first.has(rel)) continue;
  const bytes = readFileSync(path.join(assetDir, rel));
  const name = hashOf(bytes).slice(0, 20) + path.extname(rel).toLowerCase();
  const target = path.join(filesDir, name);
  if (!existsSync(target) || statSync(target).size !== bytes.length) writeFileSync(target, bytes);
  keep.add(name);
  listed.push([rel, `files/${name}`, bytes.length]);
}
for (const f of readdirSync(filesDir)) if (!keep.has(f)) rmSync(path.join(filesDir, f));
writeFileSync(path.join(pageDir, 'files.json'), JSON.stringify({ files: listed }) + '\n');

for (const f of ['sw.js', 'manifest.webmanifest'])
  copyFileSync(path.join(webDir, f), path.join(pageDir, f));
mkdirSync(path.join(pageDir, 'icons'), { recursive: true });
for (const f of readdirSync(path.join(webDir, 'icons')))
  copyFileSync(path.join(webDir, 'icons', f), path.join(pageDir, 'icons', f));

// emscripten writes index.html afresh at each link; a second run of this script finds the
// build's name in it already.
const htmlPath = path.join(pageDir, 'index.html');
let html = readFileSync(htmlPath, 'utf8');
const build = createHash('sha256');
for (const f of ['index.js', 'index.wasm', 'index.data', 'files.json', 'sw.js',
                 'manifest.webmanifest'])
  build.update(readFileSync(path.join(pageDir, f)));
build.update(readFileSync(path.join(webDir, 'shell.html')));
const buildId = build.digest('hex').slice(0, 16);
const wasmBytes = statSync(path.join(pageDir, 'index.wasm')).size;
const dataBytes = statSync(path.join(pageDir, 'index.data')).size;
html = html
  .replace(/__KELLABY_BUILD__|(?<=kellabyBuild = ')[0-9a-f]{16}(?=')/g, buildId)
  .replace(/__KELLABY_WASM_BYTES__|(?<=kellabyWasmBytes = )\d+/g, String(wasmBytes))
  .replace(/__KELLABY_DATA_BYTES__|(?<=kellabyDataBytes = )\d+/g, String(dataBytes))
  .replace(/src="index\.js(\?b=[0-9a-f]*)?"/, `src="index.js?b=${buildId}"`);
writeFileSync(htmlPath, html);

// Pictures and sounds are compressed already; the code, the first download and the list
// are not.
for (const f of ['index.js', 'index.wasm', 'index.data', 'files.json', 'index.html', 'sw.js']) {
  execFileSync('gzip', ['-9', '-k', '-f', '-n', f], { cwd: pageDir });
  execFileSync('brotli', ['-q', '11', '-k', '-f', f], { cwd: pageDir });
}
console.log(`pack_page: build ${buildId}, ${listed.length} files fetched after the start`);
