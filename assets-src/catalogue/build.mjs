// Writes the puzzle catalogue the game ships: the play order and credits (catalogue.json), one
// word file per language (words_<code>.json), the source of every picture (pictures.json and
// the table in CREDITS.md) and the two pictures of every puzzle, all from puzzles.json. Run
// through build.sh, which installs the emoji package first.
//
// Everything written depends only on puzzles.json and the pinned emoji package: no clock, no
// randomness without a fixed seed, no metadata in the pictures, so two runs give the same bytes.

import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');
const contentDir = path.join(repo, 'assets', 'content');
const emojiDir = path.join(here, 'node_modules', 'fluentui-emoji', 'icons');

const LANGUAGES = ['en', 'de', 'nl', 'fr', 'no', 'da', 'sv'];
const PREFIX_ORDER = [
  ['arcade', 122],
  ['easy', 26],
  ['hard', 26],
  ['animals', 24],
  ['arcade', 1],
];
const LAST_KEY = 'arcade_curling';
const CREDIT = { name: 'Microsoft Fluent Emoji ', site: 'fluentui-emoji (MIT)' };
const CREDIT_TEXT = `{"name": ${JSON.stringify(CREDIT.name)}, "site": ${JSON.stringify(CREDIT.site)}}`;
// A zoomed picture is drawn at twice its 120-point frame, so at 2x pixel density it needs 480
// pixels a side to stay sharp.
const SIZE = 480;
const EMOJI_SIZE = 328;
// A scene: the main subject a little up and to the left, the context object smaller in the
// lower right corner, each with its own shadow.
const SCENE_MAIN_SIZE = 296;
const SCENE_CONTEXT_SIZE = 196;
const JPEG_QUALITY = 88;
// The emoji set every picture is drawn from, as the credits name it.
const SOURCE = {
  set: 'fluentui-emoji',
  artwork: 'Microsoft Fluent Emoji',
  licence: 'MIT',
};

const args = new Set(process.argv.slice(2));
const dataOnly = args.has('--data-only');
const only = [...args].find((a) => a.startsWith('--only='))?.slice('--only='.length);

function fail(message) {
  console.error(`catalogue: ${message}`);
  process.exit(1);
}

// ---------------------------------------------------------------------------------------------
// Source data and its checks. A broken source stops the build before anything is overwritten.

const source = JSON.parse(fs.readFileSync(path.join(here, 'puzzles.json'), 'utf8'));
const puzzles = source.puzzles;

function letterCount(word) {
  return [...word.replaceAll(' ', '')].length;
}

function checkSource() {
  const problems = [];
  const seen = new Set();
  let at = 0;
  for (const [prefix, count] of PREFIX_ORDER) {
    for (let i = 0; i < count; i += 1, at += 1) {
      const key = puzzles[at]?.key;
      if (!key || !key.startsWith(`${prefix}_`)) problems.push(`position ${at + 1}: want ${prefix}_*, got ${key}`);
    }
  }
  if (puzzles.length !== at) problems.push(`${puzzles.length} puzzles, want ${at}`);
  if (puzzles.at(-1)?.key !== LAST_KEY) problems.push(`last key is not ${LAST_KEY}`);
  for (const puzzle of puzzles) {
    const { key } = puzzle;
    if (!/^[a-z]+_[a-z]+$/.test(key)) problems.push(`${key}: not lower-case letters with one underscore`);
    if (seen.has(key)) problems.push(`${key}: listed twice`);
    seen.add(key);
    if (puzzle.pictures?.length !== 2) problems.push(`${key}: needs two pictures`);
    // The second picture is where the player's "aha" comes from: two different subjects.
    if (puzzle.pictures?.[0]?.emoji === puzzle.pictures?.[1]?.emoji) problems.push(`${key}: both pictures show ${puzzle.pictures?.[0]?.emoji}`);
    for (const picture of puzzle.pictures ?? []) {
      if (!source.backgrounds[picture.background]) problems.push(`${key}: unknown background ${picture.background}`);
      if (picture.style !== undefined) problems.push(`${key}: pictures have no style; every one is drawn from the shaded set`);
      for (const emoji of [picture.emoji, picture.with].filter((e) => e !== undefined)) {
        if (!/^[a-z0-9-]+$/.test(emoji)) problems.push(`${key}: bad emoji name ${emoji}`);
        else if (!dataOnly && !fs.existsSync(path.join(emojiDir, 'modern', `${emoji}.svg`))) problems.push(`${key}: no emoji ${emoji}`);
      }
      if (picture.with === picture.emoji) problems.push(`${key}: a scene needs a context object other than its subject`);
    }
    for (const language of LANGUAGES) {
      const word = puzzle.words?.[language];
      const letters = puzzle.letters?.[language];
      if (typeof word !== 'string') {
        problems.push(`${key}: no ${language} word`);
        continue;
      }
      if (word !== word.toLocaleLowerCase(language)) problems.push(`${key}: ${language} "${word}" is not lower case`);
      if (!/^[\p{Ll}!?,\-'.]+( [\p{Ll}!?,\-'.]+)*$/u.test(word)) problems.push(`${key}: ${language} "${word}" has stray characters or spaces`);
      const n = letterCount(word);
      if (n < 1 || n > 14) problems.push(`${key}: ${language} "${word}" has ${n} letters`);
      if (typeof letters !== 'string' || [...letters].length !== 20) problems.push(`${key}: ${language} letters are not 20 characters (run make_pools.sh)`);
    }
  }
  for (const picture of source.fallbackPictures) {
    if (!source.backgrounds[picture.background]) problems.push(`${picture.file}: unknown background ${picture.background}`);
    if (!dataOnly && !fs.existsSync(path.join(emojiDir, 'modern', `${picture.emoji}.svg`))) problems.push(`${picture.file}: no emoji ${picture.emoji}`);
  }
  if (problems.length) fail(`puzzles.json has problems:\n  ${problems.join('\n  ')}`);
}

// ---------------------------------------------------------------------------------------------
// Data files: one entry per line so a reviewer can read them and a diff shows one puzzle.

function writeIfChanged(file, text) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  if (fs.existsSync(file) && fs.readFileSync(file, 'utf8') === text) return;
  const temporary = `${file}.tmp`;
  fs.writeFileSync(temporary, text);
  fs.renameSync(temporary, file);
}

// The credits of the puzzle pictures: the artwork, its licence, how the pictures are made and
// what each one shows.
function creditsText() {
  const describe = (picture) => (picture.with === undefined ? picture.emoji : `${picture.emoji} with ${picture.with}`);
  const rows = puzzles.map(
    (p) => `| \`${p.key}\` | ${describe(p.pictures[0])} | ${describe(p.pictures[1])} |`,
  );
  const fallback = source.fallbackPictures.map((p) => `\`en/${p.file}.jpg\`: ${describe(p)}`).join('; ');
  return `# Puzzle pictures: sources and licences

Every puzzle picture under \`content/arcade/\` and the two fallback pictures
\`content/en/airfield_1.jpg\` and \`content/en/airfield_2.jpg\` are drawn from emoji artwork:

- **Fluent Emoji** by Microsoft, the original artwork, released under the MIT License
  (Copyright (c) Microsoft Corporation).
- Taken from the npm package **\`fluentui-emoji\` 1.3.0** (its \`icons/modern\` shaded style), a
  repackaging of that artwork, MIT License, Copyright (c) 2022 Mohammad Abu Mattar.

The pictures are our own compositions of that artwork, made by \`assets-src/catalogue/build.mjs\`:
each emoji is rendered with \`rsvg-convert\` (librsvg) and placed with a soft shadow on a
radial-gradient background with light spots and a faint grain, made with ImageMagick, and saved
as a 480 x 480 JPEG. A scene places a second, smaller emoji (the context object) in the lower
right corner. The compositions are released under the same MIT terms.

In the game each picture is credited as "Microsoft Fluent Emoji" on "fluentui-emoji (MIT)"
(\`contentCredits\` in \`content/catalogue.json\`). \`content/pictures.json\` names the emoji, the
set and the licence of every picture; the content tools check from it that no puzzle shows the
same glyph in both pictures.

The words and filler letters of the seven languages (\`content/words_<code>.json\`) are the game's
own; the filler letters were drawn once with the game's letter pool generator.

## What each picture shows

Emoji names as in the set; "with" names a scene's context object. Fallback pictures: ${fallback}.

| Puzzle | Picture 1 | Picture 2 |
| --- | --- | --- |
${rows.join('\n')}

## MIT License (Fluent Emoji and fluentui-emoji)

Permission is hereby granted, free of charge, to any person obtaining a copy of this software and
associated documentation files (the "Software"), to deal in the Software without restriction,
including without limitation the rights to use, copy, modify, merge, publish, distribute,
sublicense, and/or sell copies of the Software, and to permit persons to whom the Software is
furnished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in all copies or
substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT
NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND
NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES
OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN
CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.
`;
}

function writeData() {
  const keys = puzzles.map((p) => p.key);
  const master = `  "contentMaster": {"arcade": [\n${keys.map((k) => `    ${JSON.stringify(k)}`).join(',\n')}\n  ]}`;
  const credits = keys
    .map((k) => `    ${JSON.stringify(k)}: [${CREDIT_TEXT}, ${CREDIT_TEXT}]`)
    .join(',\n');
  writeIfChanged(path.join(contentDir, 'catalogue.json'), `{\n${master},\n  "contentCredits": {\n${credits}\n  }\n}\n`);

  // The source of every picture, for the content checks that no puzzle shows one glyph twice
  // and that picture 2 does not draw picture 1's subject again ("subject": where it is drawn,
  // [x, y, size] in pixels). A glyph is named as the emoji sets name it, so the same glyph from
  // two sets compares equal.
  const pictureText = (picture) =>
    `{"glyph": ${JSON.stringify(picture.emoji)}, ${picture.with === undefined ? '' : `"context": ${JSON.stringify(picture.with)}, `}"subject": ${JSON.stringify(subjectBox(picture))}, "source": ${JSON.stringify(SOURCE.set)}, "licence": ${JSON.stringify(SOURCE.licence)}}`;
  const pictureLines = puzzles.map((p) => `    ${JSON.stringify(p.key)}: [${p.pictures.map(pictureText).join(', ')}]`);
  writeIfChanged(path.join(contentDir, 'pictures.json'), `{\n  "pictures": {\n${pictureLines.join(',\n')}\n  }\n}\n`);
  writeIfChanged(path.join(contentDir, 'CREDITS.md'), creditsText());

  for (const language of LANGUAGES) {
    const lines = puzzles.map(
      (p) =>
        `  ${JSON.stringify(p.key)}: {"word": ${JSON.stringify(p.words[language])}, "letters": ${JSON.stringify(p.letters[language])}}`,
    );
    writeIfChanged(path.join(contentDir, `words_${language}.json`), `{\n${lines.join(',\n')}\n}\n`);
  }
}

// ---------------------------------------------------------------------------------------------
// Pictures: the emoji with a soft shadow on a radial gradient with a few blurred light spots and a
// faint grain, so the pictures feel like photographs of a toy rather than flat icons.

function hashNumbers(text) {
  const digest = createHash('sha256').update(text).digest();
  return [...digest];
}

const execFileAsync = promisify(execFile);

// Runs a tool; its error output is shown and a failure stops the build.
async function run(command, argv) {
  try {
    // One thread per tool: the pictures already run side by side, and ImageMagick's own threads
    // on top of that only fight over the cores.
    await execFileAsync(command, argv, { maxBuffer: 1 << 24, env: { ...process.env, MAGICK_THREAD_LIMIT: '1', OMP_NUM_THREADS: '1' } });
  } catch (error) {
    fail(`${command} failed: ${error.stderr || error.message}`);
  }
}

// Where each emoji of a picture goes: one subject in the middle, or a scene of a subject and a
// smaller context object.
function layersOf(picture) {
  if (picture.with === undefined) return [{ emoji: picture.emoji, size: EMOJI_SIZE, gravity: 'center', at: '+0+8' }];
  return [
    { emoji: picture.emoji, size: SCENE_MAIN_SIZE, gravity: 'center', at: '-50-34' },
    { emoji: picture.with, size: SCENE_CONTEXT_SIZE, gravity: 'southeast', at: '+30+30' },
  ];
}

// The square the main subject is drawn in, [x, y, size], from its centred placement.
function subjectBox(picture) {
  const { size, at } = layersOf(picture)[0];
  const [, dx, dy] = at.match(/^([+-]\d+)([+-]\d+)$/).map(Number);
  return [(SIZE - size) / 2 + dx, (SIZE - size) / 2 + dy, size];
}

async function renderPicture(picture, seedText, outFile, work) {
  const [inner, outer] = source.backgrounds[picture.background];
  const h = hashNumbers(seedText);
  const pick = (i, lo, hi) => lo + (h[i] % (hi - lo + 1));
  // The same light as the 240-pixel pictures had, at twice the scale.
  const cx = 2 * pick(0, 84, 156);
  const cy = 2 * pick(1, 70, 120);
  const radius = 2 * pick(2, 170, 215);
  const spots = [0, 1, 2]
    .map((i) => {
      const x = 2 * pick(3 + i * 3, 10, 230);
      const y = 2 * pick(4 + i * 3, 10, 230);
      const r = 2 * pick(5 + i * 3, 14, 34);
      const alpha = ['66', '4d', '38'][i];
      return ['-fill', `#ffffff${alpha}`, '-draw', `circle ${x},${y} ${x},${y + r}`];
    })
    .flat();

  const layers = layersOf(picture);
  const pngs = layers.map((layer, i) => path.join(work, `${path.basename(outFile)}.${i}.png`));
  for (const [i, layer] of layers.entries()) {
    const svg = path.join(emojiDir, 'modern', `${layer.emoji}.svg`);
    await run('rsvg-convert', ['-w', String(layer.size), '-h', String(layer.size), '-a', svg, '-o', pngs[i]]);
  }
  const placed = layers
    .map((layer, i) => {
      const png = pngs[i];
      return [
        '(', png, '(', '+clone', '-background', '#00000070', '-shadow', '60x14+0+14', ')',
        '+swap', '-background', 'none', '-layers', 'merge', '+repage', ')',
        '-gravity', layer.gravity, '-geometry', layer.at, '-composite',
      ];
    })
    .flat();

  await run('convert', [
    '-size', `${SIZE}x${SIZE}`,
    '-define', `gradient:center=${cx},${cy}`,
    '-define', `gradient:radii=${radius},${radius}`,
    `radial-gradient:${inner}-${outer}`,
    '(', '-size', `${SIZE}x${SIZE}`, 'xc:none', ...spots, '-blur', '0x28', ')', '-composite',
    '(', '-size', `${SIZE}x${SIZE}`, 'xc:gray50', '-seed', String(h[20] * 256 + h[21]), '-attenuate', '0.6',
    '+noise', 'Gaussian', '-colorspace', 'gray', '-blur', '0x0.8', ')',
    '-compose', 'softlight', '-define', 'compose:args=30', '-composite',
    '(', '-size', `${SIZE}x${SIZE}`, 'radial-gradient:white-#b8b8b8', ')', '-compose', 'multiply', '-composite',
    '-compose', 'over',
    ...placed,
    '-strip', '-interlace', 'none', '-sampling-factor', '4:2:0', '-quality', String(JPEG_QUALITY),
    `jpg:${outFile}`,
  ]);
}

async function renderPictures() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kellaby-catalogue-'));
  try {
    const jobs = [];
    for (const puzzle of puzzles) {
      if (only && puzzle.key !== only) continue;
      puzzle.pictures.forEach((picture, i) => {
        jobs.push([picture, `${puzzle.key}_${i + 1}`, path.join(contentDir, 'arcade', `${puzzle.key}_${i + 1}.jpg`)]);
      });
    }
    if (!only) {
      for (const picture of source.fallbackPictures) {
        jobs.push([picture, picture.file, path.join(contentDir, 'en', `${picture.file}.jpg`)]);
      }
    }
    fs.mkdirSync(path.join(contentDir, 'arcade'), { recursive: true });
    fs.mkdirSync(path.join(contentDir, 'en'), { recursive: true });
    // Every picture depends only on its own inputs, so they are drawn side by side.
    let next = 0;
    let done = 0;
    const worker = async () => {
      while (next < jobs.length) {
        const [picture, seed, file] = jobs[next++];
        await renderPicture(picture, seed, file, work);
        done += 1;
        if (done % 50 === 0 || done === jobs.length) console.log(`catalogue: ${done}/${jobs.length} pictures`);
      }
    };
    await Promise.all(Array.from({ length: Math.max(1, Math.min(8, os.cpus().length)) }, worker));
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

checkSource();
writeData();
if (!dataOnly) await renderPictures();
console.log('catalogue: done');
