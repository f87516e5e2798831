// What is read: the game's lines as a listener wants them, for the screen reader's live region
// and the phone's text view.

var QuobbReading = (function () {
  'use strict';

  // The title draws words one letter a row, and spaces out the name: the letters of a word
  // come in a row of their own, "Q U O B B" comes as "QUOBB".
  var spacedOut = /^\S( \S)+(   \S( \S)*)*$/;

  // Lines as they are read: a run of one-letter rows, each further right, is one word (a gap of
  // more than one column between letters starts a new word); a spaced-out name is closed up.
  function readable(rows) {
    var out = [], letters = null;
    rows.forEach(function (text) {
      var single = /^( *)(\S)$/.exec(text);
      if (single) {
        var column = single[1].length;
        if (letters && column > letters.column) {
          letters.text += (column - letters.column > 2 ? ' ' : '') + single[2];
          letters.column = column;
        } else {
          if (letters) out.push(letters.text);
          letters = { text: single[2], column: column };
        }
        return;
      }
      if (letters) out.push(letters.text);
      letters = null;
      var trimmed = text.trim();
      out.push(spacedOut.test(trimmed) ? trimmed.split('   ').map(function (w) { return w.replace(/ /g, ''); }).join(' ') : text);
    });
    if (letters) out.push(letters.text);
    return out;
  }

  return { readable: readable };
})();
