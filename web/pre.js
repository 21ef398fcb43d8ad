// Runs inside the game's module, before main(). The documents folder (the player store and
// the settings file) lives in the browser's IndexedDB: it is read before the game starts and
// written back each time the game commits a change (persistDocuments() in the game).

Module['preRun'] = [].concat(Module['preRun'] || []);

// The renderer's shaders are its own, fixed ones: the page does not stop at each to wait for the
// GPU to finish compiling it (each such wait held the start for the whole compile), so they
// compile while the game builds its first screen. A shader that did not compile still fails
// its program's link, whose status is read as before.
(function () {
  var canvas = Module['canvas'];
  if (!canvas || typeof canvas.getContext !== 'function') return;
  var getContext = canvas.getContext;
  canvas.getContext = function (type, attributes) {
    var context = getContext.call(canvas, type, attributes);
    if (context && /^webgl2?$/.test(type) && !context['kellabyShaderStatus']) {
      var status = context['kellabyShaderStatus'] = context.getShaderParameter;
      context.getShaderParameter = function (shader, name) {
        return name === context.COMPILE_STATUS ? true : status.call(context, shader, name);
      };
    }
    return context;
  };
})();

// The first download's PNG pictures (the main menu's) are decoded by the browser, off the page's
// thread, while the code still streams in; the game takes their pixels from here instead of
// decoding them itself before its first frame (decodePicture in the game). The file is put in
// place either way, so a picture the browser cannot decode is decoded by the game as before.
Module['noImageDecoding'] = true;
Module['noAudioDecoding'] = true;
Module['kellabyDecoded'] = {};
Module['preloadPlugins'] = [].concat(Module['preloadPlugins'] || []);
Module['preloadPlugins'].push({
  'canHandle': function (name) {
    return typeof createImageBitmap === 'function' && typeof Blob === 'function' &&
           /^\/assets\/.*\.png$/.test(name);
  },
  'handle': function (bytes, name, onload) {
    createImageBitmap(new Blob([bytes], { type: 'image/png' }),
                      { premultiplyAlpha: 'none', colorSpaceConversion: 'none' })
      .then(function (bitmap) { Module['kellabyDecoded'][name] = bitmap; },
            function () {})
      .then(function () { onload(bytes); });
  }
});

// Build settings for this visit, set by a script of the page's own before it starts (the
// browser test points the game at a loopback content host this way): each reaches the game as
// the environment variable KELLABY_SETTING_<name>, which overrides the shipped value.
Module['preRun'].push(function () {
  var given = typeof window === 'object' && window['kellabySettings'];
  if (!given || typeof given !== 'object') return;
  Object.keys(given).forEach(function (name) {
    if (/^[A-Za-z0-9_]{1,64}$/.test(name) && typeof given[name] === 'string')
      ENV['KELLABY_SETTING_' + name] = given[name];
  });
});

Module['preRun'].push(function () {
  FS.mkdir('/documents');
  FS.mount(IDBFS, {}, '/documents');
  addRunDependency('kellaby-documents');
  FS.syncfs(true, function (err) {
    if (err) console.warn('kellaby: the saved progress could not be read: ' + err);
    removeRunDependency('kellaby-documents');
  });
});

// One write at a time; asks made while one runs lead to one more write after it, so the last
// commit is always in IndexedDB once the writes settle.
(function () {
  var running = false;
  var again = false;
  Module['kellabyPersistCount'] = 0;
  function write() {
    running = true;
    FS.syncfs(false, function (err) {
      if (err) console.warn('kellaby: progress could not be saved: ' + err);
      Module['kellabyPersistCount']++;
      running = false;
      if (again) {
        again = false;
        write();
      }
    });
  }
  Module['kellabyPersist'] = function () {
    if (running) again = true;
    else write();
  };
  // True when every commit asked for so far is in IndexedDB.
  Module['kellabyPersistIdle'] = function () {
    return !running && !again;
  };
})();

// The display list ('tree') or the stored progress ('state') as text, for the browser test.
Module['kellabyInspect'] = function (what) {
  if (!Module['kellabyGame']) return null;
  var p = Module['ccall']('kellaby_inspect', 'number', ['number', 'string'],
                          [Module['kellabyGame'], what]);
  if (!p) return null;
  var text = UTF8ToString(p);
  Module['_free'](p);
  return text;
};

// The assets that are not in the first download (files.json, made by web/pack_page.mjs): each
// goes into the file system at /assets/<path> as soon as it is in. The files the game asks for
// (kellabyWantFiles: the pictures of the puzzle on screen and of the next ones) go first; the
// rest follow one or two at a time while nothing is wanted. A failed fetch is tried three times
// in all, then the file counts as missing and the game shows its stand-in.
(function () {
  var LIST_LIMIT = 1024 * 1024;
  var WANTED_AT_ONCE = 4;
  var IDLE_AT_ONCE = 2;
  var RETRY_MS = [500, 2000];
  var files = null;        // path -> { url, bytes, state: 'waiting' | 'loading' | 'ready' | 'failed' }
  var listFailed = false;
  var wanted = [];         // paths asked for, first asked first
  var rest = [];           // every other path, in the list's order
  var running = 0;
  var allUrls = [];

  function build() {
    return Module['kellabyBuild'] || '';
  }

  function worker(message) {
    if (!('serviceWorker' in navigator) || !navigator.serviceWorker) return;
    navigator.serviceWorker.ready.then(function (reg) {
      if (reg.active) reg.active.postMessage(message);
    }, function () {});
  }

  // Only this build's own names: a path inside /assets and a content-named file.
  function parseList(text) {
    var doc = JSON.parse(text);
    var out = {};
    if (!doc || !Array.isArray(doc.files) || doc.files.length > 10000) throw new Error('no file list');
    doc.files.forEach(function (e) {
      if (!Array.isArray(e) || typeof e[0] !== 'string' || typeof e[1] !== 'string' ||
          typeof e[2] !== 'number' || !/^[A-Za-z0-9_][A-Za-z0-9_.\/@-]*$/.test(e[0]) ||
          /(^|\/)\.\.(\/|$)/.test(e[0]) || !/^files\/[0-9a-f]{20}\.[a-z0-9]{1,8}$/.test(e[1]) ||
          !(e[2] >= 0 && e[2] <= 64 * 1024 * 1024))
        throw new Error('a bad entry in the file list');
      out[e[0]] = { url: e[1], bytes: e[2], state: 'waiting' };
    });
    return out;
  }

  function put(path, bytes) {
    var slash = path.lastIndexOf('/');
    if (slash > 0) FS.createPath('/assets', path.slice(0, slash), true, true);
    FS.writeFile('/assets/' + path, bytes);
  }

  function fetchFile(path, attempt) {
    var f = files[path];
    f.state = 'loading';
    running++;
    fetch(f.url, { credentials: 'same-origin' })
      .then(function (r) {
        if (!r.ok) throw new Error('status ' + r.status);
        return r.arrayBuffer();
      })
      .then(function (buf) {
        if (buf.byteLength !== f.bytes) throw new Error(buf.byteLength + ' bytes, not ' + f.bytes);
        put(path, new Uint8Array(buf));
        f.state = 'ready';
      })
      .catch(function (e) {
        if (attempt < RETRY_MS.length) {
          f.state = 'retry';
          setTimeout(function () {
            f.state = 'waiting';
            // Back at the front of its queue: a wanted file is still wanted.
            (f.wanted ? wanted : rest).unshift(path);
            f.attempt = attempt + 1;
            next();
          }, RETRY_MS[attempt]);
        } else {
          f.state = 'failed';
          console.warn('kellaby: ' + path + ' could not be fetched: ' + e.message);
        }
      })
      .then(function () {
        running--;
        next();
      });
  }

  function take(queue) {
    while (queue.length) {
      var path = queue.shift();
      if (files[path] && files[path].state === 'waiting') return path;
    }
    return null;
  }

  var filled = false;
  function next() {
    if (!files) return;
    var path;
    while (running < WANTED_AT_ONCE && (path = take(wanted))) fetchFile(path, files[path].attempt || 0);
    // The rest waits for the game to run: until then the first download has the line.
    while (running < IDLE_AT_ONCE && !wanted.length && Module['kellabyGame'] &&
           (path = take(rest)))
      fetchFile(path, files[path].attempt || 0);
    if (!running && !wanted.length && !rest.length && !filled) {
      // Every file is in: those fetched before the worker took the page are kept now.
      filled = true;
      worker({ type: 'fill', files: allUrls });
    }
  }

  function loadList(attempt) {
    fetch(Module['locateFile'] ? Module['locateFile']('files.json') : 'files.json',
          { credentials: 'same-origin' })
      .then(function (r) {
        if (!r.ok) throw new Error('status ' + r.status);
        var n = Number(r.headers.get('Content-Length') || 0);
        if (n > LIST_LIMIT) throw new Error('too long');
        return r.text();
      })
      .then(function (text) {
        if (text.length > LIST_LIMIT) throw new Error('too long');
        files = parseList(text);
        allUrls = Object.keys(files).map(function (p) { return files[p].url; });
        rest = Object.keys(files);
        wanted.forEach(function (p) { if (files[p]) files[p].wanted = true; });
        next();
        keepWhenStarted();
      })
      .catch(function (e) {
        if (attempt < RETRY_MS.length) {
          setTimeout(function () { loadList(attempt + 1); }, RETRY_MS[attempt]);
        } else {
          listFailed = true;
          console.warn('kellaby: the list of the later files could not be fetched: ' + e.message);
        }
      });
  }

  Module['preRun'].push(function () {
    loadList(0);
  });

  // The game asks for `paths` (relative to /assets) before it needs them.
  Module['kellabyWantFiles'] = function (paths) {
    for (var i = paths.length - 1; i >= 0; i--) {
      if (files && files[paths[i]]) files[paths[i]].wanted = true;
      var at = wanted.indexOf(paths[i]);
      if (at >= 0) wanted.splice(at, 1);
      wanted.unshift(paths[i]);
    }
    next();
  };
  // 0: the file is in the file system (or is none of these), 1: it is on its way,
  // 2: it could not be fetched.
  Module['kellabyFileState'] = function (path) {
    if (!files) return listFailed ? 2 : 1;
    var f = files[path];
    if (!f || f.state === 'ready') return 0;
    return f.state === 'failed' ? 2 : 1;
  };
  // True once every later file is in (for the browser test).
  Module['kellabyFilesDone'] = function () {
    return !!files && Object.keys(files).every(function (p) { return files[p].state === 'ready'; });
  };

  // Once the game runs, the worker keeps this build for visits without a connection (told
  // with the list of this build's later files, which it keeps and prunes by).
  function keepWhenStarted() {
    if (!Module['kellabyGame']) {
      setTimeout(keepWhenStarted, 500);
      return;
    }
    next();
    var b = build();
    if (!b) return;
    var code = ['index.html', 'index.js', 'index.wasm', 'index.data', 'files.json'].map(function (f) {
      return f === 'index.html' ? f : f + '?b=' + b;
    }).concat(['manifest.webmanifest', 'icons/icon-192.png', 'icons/icon-512.png']);
    worker({ type: 'keep', build: b, code: code, files: allUrls });
  }
})();

// The game's HTTP requests through the browser's fetch (src/platform/browser_http_client.cpp
// starts them and takes the answers in its poll). Each answer's body is counted while it streams
// in and the fetch is aborted past the request's cap; a connect limit runs until the answer's
// head arrives and a total limit until its end. Cookies and the page's address are not sent.
(function () {
  var running = {};   // id -> { controller, connectTimer, totalTimer, why }
  var finished = [];  // { id, status, tooLong, body, error }, in finishing order

  function end(id, answer) {
    var c = running[id];
    if (!c) return;
    clearTimeout(c.connectTimer);
    clearTimeout(c.totalTimer);
    delete running[id];
    answer.id = id;
    finished.push(answer);
  }

  Module['kellabyHttpStart'] = function (id, method, url, headerText, body, limit, connectMs,
                                         totalMs) {
    var controller = new AbortController();
    var c = running[id] = { controller: controller, why: '' };
    c.connectTimer = setTimeout(function () {
      c.why = 'no answer within ' + connectMs + ' ms';
      controller.abort();
    }, connectMs);
    c.totalTimer = setTimeout(function () {
      c.why = 'not done within ' + totalMs + ' ms';
      controller.abort();
    }, totalMs);
    var init = {
      method: method,
      headers: JSON.parse(headerText),
      signal: controller.signal,
      credentials: 'omit',
      cache: 'no-store',
      redirect: 'follow',
      referrerPolicy: 'no-referrer'
    };
    if (method === 'POST') init.body = body;
    fetch(url, init)
      .then(function (r) {
        clearTimeout(c.connectTimer);
        // The browser follows redirects itself; one that ends on plain http is refused, as the
        // desktop refuses to follow it.
        if (r.redirected && !/^https:/i.test(r.url)) throw new Error('redirected to a plain http address');
        var reader = r.body ? r.body.getReader() : null;
        var parts = [];
        var total = 0;
        function finish() {
          var all = new Uint8Array(total);
          var at = 0;
          parts.forEach(function (p) { all.set(p, at); at += p.byteLength; });
          end(id, { status: r.status, body: all });
        }
        function more() {
          if (!reader) return finish();
          return reader.read().then(function (step) {
            if (!running[id]) return;  // cancelled or timed out meanwhile
            if (step.done) return finish();
            total += step.value.byteLength;
            if (total > limit) {
              end(id, { status: r.status, tooLong: true,
                        error: 'the answer is longer than ' + limit + ' bytes' });
              controller.abort();
              return;
            }
            parts.push(step.value);
            return more();
          });
        }
        return more();
      })
      .catch(function (e) {
        end(id, { status: 0, error: c.why || 'no answer: ' + ((e && e.message) || e) });
      });
  };

  Module['kellabyHttpCancel'] = function (id) {
    var c = running[id];
    if (!c) return;
    clearTimeout(c.connectTimer);
    clearTimeout(c.totalTimer);
    delete running[id];
    c.controller.abort();
  };

  // The next finished answer's id (0 when none), kept as kellabyHttpCurrent for reading.
  Module['kellabyHttpNext'] = function () {
    Module['kellabyHttpCurrent'] = finished.shift() || null;
    return Module['kellabyHttpCurrent'] ? Module['kellabyHttpCurrent'].id : 0;
  };
})();
