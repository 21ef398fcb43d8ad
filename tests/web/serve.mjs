// A static server for the built page on 127.0.0.1: sends the .gz copy beside a file (with
// Content-Encoding: gzip) to a browser that accepts it, as a production server would.
import { createServer } from 'node:http';
import { promises as fs } from 'node:fs';
import path from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
};

// Starts serving `root`; resolves to { url, close(), served } where `served` lists each
// request's path, encoding and byte count.
export async function serve(root, { port = 0 } = {}) {
  const served = [];
  const base = path.resolve(root);
  const server = createServer(async (req, res) => {
    try {
      const urlPath = decodeURIComponent(new URL(req.url, 'http://x').pathname);
      let file = path.resolve(base, '.' + (urlPath === '/' ? '/index.html' : urlPath));
      if (file !== base && !file.startsWith(base + path.sep)) {
        res.writeHead(403).end();
        return;
      }
      const headers = {
        'Content-Type': types[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
      };
      let encoding = 'identity';
      if (/\bgzip\b/.test(req.headers['accept-encoding'] || '')) {
        try {
          await fs.access(file + '.gz');
          file += '.gz';
          encoding = 'gzip';
          headers['Content-Encoding'] = 'gzip';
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
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const root = process.argv[2] || 'build/web';
  const port = Number(process.argv[3] || 8080);
  const s = await serve(root, { port });
  console.log(`serving ${root} at ${s.url} (Ctrl-C stops)`);
}
