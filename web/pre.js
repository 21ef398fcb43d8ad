// Runs inside the game's module, before main(). The documents folder (the player store and
// the settings file) lives in the browser's IndexedDB: it is read before the game starts and
// written back each time the game commits a change (persistDocuments() in the game).

Module['preRun'] = [].concat(Module['preRun'] || []);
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
