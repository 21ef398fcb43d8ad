// Writes the puzzle catalogue the game ships: the play order and credits (catalogue.json), one
// word file per language (words_<code>.json) and the two pictures of every puzzle, all from
// puzzles.json. Run through build.sh, which installs the emoji package first.
//
// Everything written depends only on puzzles.json and the pinned emoji package: no clock, no
// randomness without a fixed seed, no metadata in the pictures, so two runs give the same bytes.

import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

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
const SIZE = 240;
const EMOJI_SIZE = 164;
const JPEG_QUALITY = 85;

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
    for (const picture of puzzle.pictures ?? []) {
      if (!source.backgrounds[picture.background]) problems.push(`${key}: unknown background ${picture.background}`);
      const svg = path.join(emojiDir, picture.style, `${picture.emoji}.svg`);
      if (!dataOnly && !fs.existsSync(svg)) problems.push(`${key}: no emoji ${picture.style}/${picture.emoji}`);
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

function writeData() {
  const keys = puzzles.map((p) => p.key);
  const master = `  "contentMaster": {"arcade": [\n${keys.map((k) => `    ${JSON.stringify(k)}`).join(',\n')}\n  ]}`;
  const credits = keys
    .map((k) => `    ${JSON.stringify(k)}: [${CREDIT_TEXT}, ${CREDIT_TEXT}]`)
    .join(',\n');
  writeIfChanged(path.join(contentDir, 'catalogue.json'), `{\n${master},\n  "contentCredits": {\n${credits}\n  }\n}\n`);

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

function run(command, argv) {
  execFileSync(command, argv, { stdio: ['ignore', 'ignore', 'inherit'] });
}

function renderPicture(picture, seedText, outFile, work) {
  const [inner, outer] = source.backgrounds[picture.background];
  const h = hashNumbers(seedText);
  const pick = (i, lo, hi) => lo + (h[i] % (hi - lo + 1));
  const cx = pick(0, 84, 156);
  const cy = pick(1, 70, 120);
  const radius = pick(2, 170, 215);
  const spots = [0, 1, 2]
    .map((i) => {
      const x = pick(3 + i * 3, 10, 230);
      const y = pick(4 + i * 3, 10, 230);
      const r = pick(5 + i * 3, 14, 34);
      const alpha = ['66', '4d', '38'][i];
      return ['-fill', `#ffffff${alpha}`, '-draw', `circle ${x},${y} ${x},${y + r}`];
    })
    .flat();

  const emojiPng = path.join(work, `${path.basename(outFile)}.emoji.png`);
  const svg = path.join(emojiDir, picture.style, `${picture.emoji}.svg`);
  run('rsvg-convert', ['-w', String(EMOJI_SIZE), '-h', String(EMOJI_SIZE), '-a', svg, '-o', emojiPng]);

  run('convert', [
    '-size', `${SIZE}x${SIZE}`,
    '-define', `gradient:center=${cx},${cy}`,
    '-define', `gradient:radii=${radius},${radius}`,
    `radial-gradient:${inner}-${outer}`,
    '(', '-size', `${SIZE}x${SIZE}`, 'xc:none', ...spots, '-blur', '0x14', ')', '-composite',
    '(', '-size', `${SIZE}x${SIZE}`, 'xc:gray50', '-seed', String(h[20] * 256 + h[21]), '-attenuate', '0.6',
    '+noise', 'Gaussian', '-colorspace', 'gray', '-blur', '0x0.6', ')',
    '-compose', 'softlight', '-define', 'compose:args=30', '-composite',
    '(', '-size', `${SIZE}x${SIZE}`, 'radial-gradient:white-#b8b8b8', ')', '-compose', 'multiply', '-composite',
    '-compose', 'over',
    '(', emojiPng, '(', '+clone', '-background', '#00000070', '-shadow', '60x7+0+7', ')',
    '+swap', '-background', 'none', '-layers', 'merge', '+repage', ')',
    '-gravity', 'center', '-geometry', '+0+4', '-composite',
    '-strip', '-interlace', 'none', '-sampling-factor', '4:2:0', '-quality', String(JPEG_QUALITY),
    `jpg:${outFile}`,
  ]);
}

function renderPictures() {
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
    jobs.forEach(([picture, seed, file], i) => {
      renderPicture(picture, seed, file, work);
      if ((i + 1) % 50 === 0 || i + 1 === jobs.length) console.log(`catalogue: ${i + 1}/${jobs.length} pictures`);
    });
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

checkSource();
writeData();
if (!dataOnly) renderPictures();
console.log('catalogue: done');
