// Keys as the module numbers them, and the blanks a phone's keyboard adds on its own.

var QuobbKeys = (function () {
  'use strict';

  // Backspace, Left arrow, Esc and Enter as the module numbers them (QuobbKeyCodes, made from
  // its header); printable characters are their own codes.
  var codes = QuobbKeyCodes;
  var special = {
    Backspace: codes.backspace, ArrowLeft: codes.left, Left: codes.left,
    Escape: codes.escape, Esc: codes.escape, Enter: codes.enter,
  };
  // The page's CAPS, pressed while a game of the player's own is played: the game's Caps Lock
  // key, in turn with the keys typed (and so in the game's recording).
  var capsLock = codes.capsLock;
  var blank = 32;

  // The code of a keydown's key, or null for a key the game does not take.
  function codeOf(event) {
    if (event.key.length === 1) {
      var code = event.key.charCodeAt(0);
      return code >= 32 && code <= 126 ? code : null;
    }
    return Object.prototype.hasOwnProperty.call(special, event.key) ? special[event.key] : null;
  }

  // The line as it goes to the game, through `send`. The game takes a blank at a line's end as
  // part of the command, and a phone's keyboard adds one after each word it suggests or
  // corrects. The two are told apart by how they come: a real key (a hardware keyboard's
  // Space) comes as a keydown whose key is " " (code "Space", keyCode 32), and the page takes
  // it there; a phone's keyboard sends keydowns with the key "Unidentified" (keyCode 229) and
  // its text through the field's input events (inputType "insertText",
  // "insertCompositionText" or "insertReplacementText") and compositionend. A blank that
  // comes that way is held back: the next character sends it first, Enter drops it, Backspace
  // takes it back, Esc forgets it with the rest of the line.
  function line(send) {
    var held = 0;
    return {
      // `fromField`: the key came as the text field's input, not as a keydown.
      type: function (code, fromField) {
        if (code === blank && fromField) {
          held += 1;
          return;
        }
        if (code === special.Backspace && held > 0) {
          held -= 1;
          return;
        }
        if (code === special.Enter || code === special.Escape) held = 0;
        for (; held > 0; --held) send(blank);
        send(code);
      },
      clear: function () { held = 0; },
    };
  }

  return { special: special, capsLock: capsLock, codeOf: codeOf, line: line };
})();
