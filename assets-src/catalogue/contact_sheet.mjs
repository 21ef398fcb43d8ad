// Draws the contact sheets reviewers look at: every puzzle's two pictures side by side, with its
// number, key and its word in the seven languages, fifty puzzles a sheet, in play order. Reads
// the built pictures under assets/content/arcade/, so run build.sh first.
//
//   node contact_sheet.mjs        writes contact_sheet_1.png ... contact_sheet_4.png here
//
// Needs ImageMagick's convert. The sheets are for review only; the game never reads them.

import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');
const pictures = path.join(repo, 'assets', 'content', 'arcade');
const font = path.join(repo, 'assets', 'fonts', 'boogaloo-regular.woff');
const { puzzles } = JSON.parse(fs.readFileSync(path.join(here, 'puzzles.json'), 'utf8'));

const LANGUAGES = ['en', 'de', 'nl', 'fr', 'no', 'da', 'sv'];
const PER_SHEET = 50;
const COLUMNS = 5;
const THUMB = 150;

function run(argv) {
  execFileSync('convert', argv, { stdio: ['ignore', 'ignore', 'inherit'] });
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kellaby-sheet-'));
try {
  const tiles = puzzles.map((puzzle, i) => {
    const tile = path.join(work, `${String(i).padStart(3, '0')}.png`);
    const words = LANGUAGES.slice(1).map((l) => puzzle.words[l]).join(' · ');
    run([
      '(', path.join(pictures, `${puzzle.key}_1.jpg`), path.join(pictures, `${puzzle.key}_2.jpg`),
      '-resize', `${THUMB}x${THUMB}`, '-bordercolor', 'white', '-border', '3', '+append', ')',
      '(', '-size', `${2 * THUMB + 12}x`, '-background', 'white', '-fill', '#222222', '-font', font,
      '-pointsize', '19', '-gravity', 'center', `caption:${i + 1}  ${puzzle.words.en}`, ')',
      '(', '-size', `${2 * THUMB + 12}x`, '-background', 'white', '-fill', '#555555', '-font', font,
      '-pointsize', '13', '-gravity', 'center', `caption:${words}`, ')',
      '-background', 'white', '-gravity', 'center', '-append',
      '-gravity', 'north', '-extent', `${2 * THUMB + 12}x${THUMB + 70}`,
      '-bordercolor', 'white', '-border', '6', `PNG24:${tile}`,
    ]);
    return tile;
  });
  for (let sheet = 0; sheet * PER_SHEET < tiles.length; sheet += 1) {
    const mine = tiles.slice(sheet * PER_SHEET, (sheet + 1) * PER_SHEET);
    const rows = [];
    for (let r = 0; r * COLUMNS < mine.length; r += 1) {
      const row = path.join(work, `row_${sheet}_${r}.png`);
      run([...mine.slice(r * COLUMNS, (r + 1) * COLUMNS), '+append', `PNG24:${row}`]);
      rows.push(row);
    }
    const out = path.join(here, `contact_sheet_${sheet + 1}.png`);
    run([...rows, '-background', 'white', '-gravity', 'west', '-append', '-strip',
      '-define', 'png:exclude-chunks=date,time', '+set', 'date:create', '+set', 'date:modify',
      '-colors', '256', `PNG8:${out}`]);
    console.log(`contact sheet: ${path.relative(repo, out)} (${mine.length} puzzles)`);
  }
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
