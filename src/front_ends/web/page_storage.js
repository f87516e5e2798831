// The page's own storage: the settings it remembers, and the game in progress, kept to be
// continued on the next visit. Storage may be switched off or full: then nothing is kept.

var QuobbStorage = (function () {
  'use strict';

  var gameKey = 'quobb.game';

  // Caps is on unless the player turned it off here before; `capsParam` (true, false or null)
  // overrides what was remembered, for this visit.
  function loadSettings(capsParam) {
    var s = { muted: false, volume: 50, caps: true };
    try {
      var v = localStorage.getItem('quobb.volume');
      if (v !== null && /^\d+$/.test(v)) s.volume = Math.min(100, Number(v));
      s.muted = localStorage.getItem('quobb.muted') === '1';
      s.caps = localStorage.getItem('quobb.caps') !== '0';
    } catch (e) { /* storage may be switched off: defaults */ }
    if (capsParam !== null) s.caps = capsParam;
    return s;
  }

  function saveSettings(s) {
    try {
      localStorage.setItem('quobb.volume', String(s.volume));
      localStorage.setItem('quobb.muted', s.muted ? '1' : '0');
      localStorage.setItem('quobb.caps', s.caps ? '1' : '0');
    } catch (e) { /* nothing to remember it in */ }
  }

  function keptGame() {
    try {
      var text = localStorage.getItem(gameKey);
      return text && text.length > 0 ? text : null;
    } catch (e) { return null; }
  }

  // The last text kept, so that a game waiting for a key again with nothing new typed (a
  // long kept game is megabytes) is not written again.
  var lastKept = null;

  // Keeps `text`, or forgets the kept game (null). False where the storage is full: then the
  // game is not kept, and no older part of it is left to be offered.
  function keepGame(text) {
    if (text !== null && text === lastKept) return true;
    lastKept = text;
    try {
      if (text === null) localStorage.removeItem(gameKey);
      else localStorage.setItem(gameKey, text);
      return true;
    } catch (e) {
      lastKept = null;
      try { localStorage.removeItem(gameKey); } catch (ignored) { /* no storage at all */ }
      return !(e && (e.name === 'QuotaExceededError' || e.code === 22));
    }
  }

  return { loadSettings: loadSettings, saveSettings: saveSettings, keptGame: keptGame, keepGame: keepGame };
})();
