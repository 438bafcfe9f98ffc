// Runs before the game's main: the saved documents come back from IndexedDB first, so the game
// reads the player's save; every later write is copied back (Module.velmoraPersist, called by the
// engine after each document write, batched to one copy per moment).
var Module = typeof Module !== 'undefined' ? Module : {};
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir('/documents');
  FS.mount(IDBFS, {}, '/documents');
  addRunDependency('velmora-documents');
  FS.syncfs(true, function (err) {
    if (err) console.error('velmora: the saved game could not be read: ' + err);
    removeRunDependency('velmora-documents');
  });
});
(function () {
  var pending = false, again = false;
  function copy() {
    pending = true;
    FS.syncfs(false, function (err) {
      if (err) console.error('velmora: the game could not be saved: ' + err);
      if (again) { again = false; copy(); } else { pending = false; if (Module.velmoraSaved) Module.velmoraSaved(); }
    });
  }
  Module.velmoraPersist = function () {
    if (pending) { again = true; return; }
    copy();
  };
  Module.velmoraSaving = function () { return pending; };
})();
