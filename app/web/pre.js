// Runs before the game's main(): the data folder on IndexedDB, loaded first; the automation
// script the page's address names, fetched first; the command line from the address.
// The runtime keeps the array Module.arguments names now: it is filled in place.
Module.arguments = Module.arguments || [];
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  var params = new URLSearchParams(location.search);
  var args = Module.arguments;
  // The canvas fills the page; the game draws its 1920x1080 frame inside it.
  args.push('--data-dir', '/data', '--origin', location.origin,
            '--width', String(Math.max(320, innerWidth)), '--height', String(Math.max(180, innerHeight)));
  if (params.get('autoplay') === '1') args.push('--autoplay');
  if (params.get('seed')) args.push('--seed', params.get('seed'));
  if (params.get('settings')) args.push('--settings-json', params.get('settings'));

  FS.mkdir('/data');
  FS.mount(IDBFS, {}, '/data');
  addRunDependency('pounceo-data');
  FS.syncfs(true, function (err) {
    if (err) console.error('pounceo: cannot load the stored data: ' + err);
    // A trial write the size of a fresh data folder: a store that refuses it (its quota used
    // up) starts the game memory-only, which tells the owner progress will not be saved.
    // Random bytes: the store compresses what it keeps, and zeros would take no room.
    var probe = new Uint8Array(256 * 1024);
    for (var at = 0; at < probe.length; at += 65536) crypto.getRandomValues(probe.subarray(at, at + 65536));
    FS.writeFile('/data/.store-probe', probe);
    FS.syncfs(false, function (err) {
      FS.unlink('/data/.store-probe');  // the next flush removes the stored copy
      if (err) {
        console.error('pounceo: the browser refuses to store the data: ' + err);
        args.push('--storage-refused', String(err));
      }
      removeRunDependency('pounceo-data');
    });
  });

  var script = params.get('script');
  if (script) {
    addRunDependency('pounceo-script');
    fetch(new URL(script, location.href)).then(function (r) {
      if (!r.ok) throw new Error('HTTP ' + r.status);
      return r.text();
    }).then(function (text) {
      FS.writeFile('/tmp/script.txt', text);
      args.push('--script', '/tmp/script.txt');
      removeRunDependency('pounceo-script');
    }).catch(function (e) {
      console.error('pounceo: cannot fetch the script ' + script + ': ' + e);
      removeRunDependency('pounceo-script');
    });
  }
});

// IndexedDB reports a full quota by aborting the transaction at its commit, which the
// runtime's store does not listen for (its flush would never call back): the abort is made
// the flush's error.
Module.preRun.unshift(function () {
  var reconcile = IDBFS.reconcile;
  IDBFS.reconcile = function (src, dst, callback) {
    var db = src.type === 'remote' ? src.db : dst.db;
    if (!db) return callback(new Error('the browser cannot open its store'));
    var called = false;
    var once = function (err) {
      if (called) return;
      called = true;
      callback(err);
    };
    db.transaction = function () {
      var t = IDBDatabase.prototype.transaction.apply(db, arguments);
      t.addEventListener('abort', function () { once(t.error || new Error('the store aborted the write')); });
      t.addEventListener('error', function (e) { once((e.target && e.target.error) || t.error || new Error('the store refused the write')); });
      return t;
    };
    try {
      reconcile(src, dst, once);
    } finally {
      delete db.transaction;
    }
  };
});

// Copies the data folder's changes to IndexedDB; asked for again while running, runs once
// more after. Module.pounceoStorage tells tests when everything asked for is stored.
Module.pounceoStorage = { busy: false, again: false, flushes: 0, error: '' };
Module.pounceoFlushStorage = function () {
  var s = Module.pounceoStorage;
  if (s.busy) {
    s.again = true;
    return;
  }
  s.busy = true;
  setTimeout(function () {
    FS.syncfs(false, function (err) {
      s.busy = false;
      if (err) {
        s.error = String(err);
        console.error('pounceo: cannot store the data: ' + err);
        if (Module.calledRun) Module.ccall('pounceo_storage_refused', null, ['string'], [String(err)]);
      } else {
        s.flushes++;
      }
      if (s.again) {
        s.again = false;
        Module.pounceoFlushStorage();
      }
    });
  }, 0);
};

// The browser's back gesture (or button) is the back key: pressed and released a moment later,
// and the page stays, its history entry put back.
Module.postRun = Module.postRun || [];
Module.postRun.push(function () {
  history.pushState({ pounceo: true }, '');
  window.addEventListener('popstate', function () {
    history.pushState({ pounceo: true }, '');
    Module._pounceo_back(1);
    setTimeout(function () { Module._pounceo_back(0); }, 100);
  });
});
