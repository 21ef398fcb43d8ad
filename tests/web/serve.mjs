// A static server for the built page on 127.0.0.1: sends the .br or .gz copy beside a file
// (with its Content-Encoding) to a browser that accepts it, as a production server would.
import { createServer } from 'node:http';
import { promises as fs } from 'node:fs';
import path from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.mp3': 'audio/mpeg',
  '.woff': 'font/woff',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
};

// Brotli first: it packs the code a fifth tighter than gzip.
const encodings = [
  { name: 'br', suffix: '.br' },
  { name: 'gzip', suffix: '.gz' },
];

function accepts(header, name) {
  return new RegExp(`(^|[\\s,])${name}(\\s*;\\s*q=(0\\.0*[1-9]|1)|\\s*(,|$))`).test(header || '');
}

// Starts serving `root`; resolves to { url, close(), served, ... } where `served` lists each
// request's path, encoding and byte count. For the browser test it can also:
//   setRoot(dir)       serve another folder from now on (a new deploy at the same address);
//   setDown(true)      drop every connection unanswered (the network is gone);
//   block(path)        answer that path 503 until unblock(path);
//   hold(path)         keep that path's answers back until release(path).
export async function serve(root, { port = 0 } = {}) {
  const served = [];
  let base = path.resolve(root);
  let down = false;
  const blocked = new Set();
  const held = new Map();  // path -> answers waiting
  const server = createServer(async (req, res) => {
    try {
      if (down) {
        req.socket.destroy();
        return;
      }
      const urlPath = decodeURIComponent(new URL(req.url, 'http://x').pathname);
      if (blocked.has(urlPath)) {
        served.push({ path: urlPath, encoding: 'blocked', bytes: 0 });
        res.writeHead(503).end();
        return;
      }
      if (held.has(urlPath)) await new Promise((resolve) => held.get(urlPath).push(resolve));
      let file = path.resolve(base, '.' + (urlPath === '/' ? '/index.html' : urlPath));
      if (file !== base && !file.startsWith(base + path.sep)) {
        res.writeHead(403).end();
        return;
      }
      const headers = {
        'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
        Vary: 'Accept-Encoding',
      };
      let encoding = 'identity';
      for (const e of encodings) {
        if (!accepts(req.headers['accept-encoding'], e.name)) continue;
        try {
          await fs.access(file + e.suffix);
          file += e.suffix;
          encoding = e.name;
          headers['Content-Encoding'] = e.name;
          break;
        } catch {}
      }
      // A reload asks again (no-cache); an unchanged file is answered "not modified".
      const stat = await fs.stat(file);
      headers.ETag = `"${stat.size}-${Math.floor(stat.mtimeMs)}"`;
      if (req.headers['if-none-match'] === headers.ETag) {
        served.push({ path: urlPath, encoding: 'cached', bytes: 0 });
        res.writeHead(304, headers).end();
        return;
      }
      const body = await fs.readFile(file);
      headers['Content-Length'] = body.length;
      served.push({ path: urlPath, encoding, bytes: body.length });
      res.writeHead(200, headers);
      res.end(req.method === 'HEAD' ? undefined : body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  const { port: bound } = server.address();
  return {
    url: `http://127.0.0.1:${bound}/`,
    served,
    setRoot: (dir) => {
      base = path.resolve(dir);
    },
    setDown: (on) => {
      down = on;
      if (on) server.closeAllConnections();
    },
    block: (p) => blocked.add(p),
    unblock: (p) => blocked.delete(p),
    hold: (p) => held.set(p, []),
    release: (p) => {
      const waiting = held.get(p) || [];
      held.delete(p);
      waiting.forEach((go) => go());
    },
    close: () => {
      for (const p of [...held.keys()]) (held.get(p) || []).forEach((go) => go());
      held.clear();
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const root = process.argv[2] || 'build/web';
  const port = Number(process.argv[3] || 8080);
  const s = await serve(root, { port });
  console.log(`serving ${root} at ${s.url} (Ctrl-C stops)`);
}
