// The screen: the canvas the module draws on, laid out in the space the controls leave, its
// border, the cursor over the picture and the blink's timer.

var QuobbScreen = (function () {
  'use strict';

  // A phone on its side: the controls stand beside the picture, which takes the whole height.
  var controlsBeside = window.matchMedia('(orientation: landscape) and (max-height: 500px)');
  var upright = window.matchMedia('(orientation: portrait)');

  function cssColour(rgb) { return '#' + (0x1000000 | rgb).toString(16).slice(1); }

  // Sets page.cursor and page.put, which the module calls. `parts`: the page's elements
  // (canvas, screenText, cursorBox, notice, endBar, resumeBox, promptLine), its media queries
  // (textView, touchScreen), wholeMultiples, ready() (the module is ready) and showText(text)
  // (the screen's text has changed). Gives what the page itself calls.
  function create(page, parts) {
    var canvas = parts.canvas, context = canvas.getContext('2d', { alpha: false });
    var screenText = parts.screenText, cursorBox = parts.cursorBox, notice = parts.notice;
    var endBar = parts.endBar, resumeBox = parts.resumeBox, promptLine = parts.promptLine;
    var textView = parts.textView, touchScreen = parts.touchScreen, wholeMultiples = parts.wholeMultiples;
    var dirty = false;                  // the canvas needs drawing
    var border = '', shownBorder = '';
    var textChanged = false;            // the screen's text may differ from the page's copy
    var drawRequest = 0, blinkTimer = 0;
    var cursorRow = 0;                  // the cursor's row on the screen; 0: hidden

    // The canvas covers the space the controls leave, above them (or beside them), in device
    // pixels; the module lays out and scales the border and the picture for that size by the
    // same rule as the window's, the picture centred in it, so the browser scales nothing.
    // Before the module is ready the canvas is given its size all the same, so that nothing
    // moves when the picture comes.
    function fitCanvas() {
      var ratio = window.devicePixelRatio || 1;
      var bar = document.getElementById('controls'), beside = controlsBeside.matches;
      placeEnd(bar);
      var controls = beside ? 0 : stripHeight(bar) + 16 + (document.body.classList.contains('end-above') ? endBar.offsetHeight + 8 : 0);
      var width = Math.max(1, Math.floor((window.innerWidth - (beside ? bar.offsetWidth : 0)) * ratio));
      var height = Math.max(1, Math.floor(Math.max(window.innerHeight - controls, window.innerHeight / 2) * ratio));
      // In the text view, and on a touch screen held upright, no taller than the picture of
      // that width needs with its border: the picture stays at the top, clear of the keyboard.
      if (parts.ready() && (textView.matches || (touchScreen.matches && upright.matches))) {
        height = Math.min(height, Math.max(1, Module._quobb_page_fitting_height(width, wholeMultiples ? 1 : 0)));
      }
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
      }
      canvas.style.width = (width / ratio) + 'px';
      canvas.style.height = (height / ratio) + 'px';
      if (!parts.ready()) return;
      Module._quobb_page_resize(width, height, wholeMultiples ? 1 : 0);
      shownPlace = page.place();
      placeCursor();
      placeResume();
    }

    // The strip below the picture holds the controls and, left of them, the notice, which
    // reaches from 2 pixels above the window's foot to the canvas (the controls keep 8 pixels
    // clear on each side): it takes none of the picture's room unless it needs more lines than
    // that holds.
    function noticeBeside() { return !controlsBeside.matches && !textView.matches; }
    function stripHeight(bar) {
      return Math.max(bar.offsetHeight, noticeBeside() && !notice.hidden ? notice.offsetHeight - 14 : 0);
    }

    // The end's bar lies beside the controls, below the picture; where the two do not fit side by
    // side it goes above them, and the picture makes room. On a phone on its side it closes the
    // controls' column. The help panel opens below the controls of the text view.
    function placeEnd(bar) {
      var body = document.body, style = body.style;
      style.setProperty('--notice-width', Math.max(160, window.innerWidth - bar.offsetWidth - 36) + 'px');
      style.setProperty('--controls-height', stripHeight(bar) + 'px');
      style.setProperty('--end-height', endBar.hidden || !controlsBeside.matches ? '0px' : endBar.offsetHeight + 'px');
      style.setProperty('--panel-top', (bar.getBoundingClientRect().bottom + 4) + 'px');
      body.classList.remove('end-above');
      if (endBar.hidden || controlsBeside.matches || textView.matches) return;
      var end = endBar.getBoundingClientRect(), controls = bar.getBoundingClientRect();
      var left = notice.hidden ? controls.left : Math.min(controls.left, notice.getBoundingClientRect().left);
      if (end.right + 8 > left) body.classList.add('end-above');
    }

    // The dialog that offers a kept game stands below the screen's own question (above it where
    // there is no room below), never over it: on the picture, the question's row; in the text
    // view, its prompt line.
    var questionRow = 13;
    function placeResume() {
      if (!resumeBox || resumeBox.hidden) return;
      var questions = [];
      if (document.getElementById('stage').checkVisibility()) {
        var ratio = window.devicePixelRatio || 1, at = page.place(), c = canvas.getBoundingClientRect();
        var line = at.height / 25 / ratio, rowTop = c.top + at.y / ratio + (questionRow - 1) * line;
        questions.push({ top: rowTop, bottom: rowTop + line });
      }
      if (textView.matches) questions.push(promptLine.getBoundingClientRect());
      if (questions.length === 0) return;
      var height = resumeBox.offsetHeight, gap = 12;
      var below = Math.max.apply(null, questions.map(function (q) { return q.bottom; })) + gap;
      var above = Math.min.apply(null, questions.map(function (q) { return q.top; })) - gap - height;
      var top = below + height <= window.innerHeight - 8 ? below : Math.max(8, above);
      resumeBox.style.top = top + 'px';
    }

    // Once a frame at most, however often the screen changed since the last: the module
    // scales what changed and hands it over a band at a time (page.put).
    function draw() {
      drawRequest = 0;
      if (!dirty) return;
      if (page.firstFrameMillis === null) page.firstFrameMillis = performance.now();
      dirty = false;
      Module._quobb_page_draw();
      if (shownBorder !== border) document.body.style.background = shownBorder = border;
      if (textChanged) {
        textChanged = false;
        var text = page.screenText();
        if (screenText.textContent !== text) screenText.textContent = text;
        parts.showText(text);
      }
    }

    // The cursor: an element over the picture whose blink the browser animates by itself, so a
    // game waiting for a key costs the page nothing. 16 frames of 70 Hz, lit for the first 8.
    // It covers scan lines 13 and 14 of its cell's 16, in CSS pixels of the picture as the
    // module placed it on the canvas.
    var cursorAt = { row: 0, column: 0 };
    var shownPlace = null;  // the picture's place on the canvas, as last laid out
    function placeCursor() {
      if (!cursorBox || !parts.ready() || cursorAt.row <= 0) return;
      var ratio = window.devicePixelRatio || 1;
      var at = shownPlace;
      var cellWidth = at.width / 80 / ratio, lineHeight = at.height / 400 / ratio;
      cursorBox.style.left = (at.x / ratio + (cursorAt.column - 1) * cellWidth) + 'px';
      cursorBox.style.top = (at.y / ratio + ((cursorAt.row - 1) * 16 + 13) * lineHeight) + 'px';
      cursorBox.style.width = cellWidth + 'px';
      cursorBox.style.height = (2 * lineHeight) + 'px';
    }

    page.cursor = function (row, column, rgb) {
      // The same place again (each screen the game shows): nothing to move.
      if (row > 0 && row === cursorAt.row && column === cursorAt.column && rgb === cursorAt.rgb && !cursorBox.hidden) return;
      cursorRow = row;
      cursorAt = { row: row, column: column, rgb: rgb };
      if (row <= 0) { cursorBox.hidden = true; return; }
      placeCursor();
      cursorBox.style.background = cssColour(rgb);
      cursorBox.hidden = false;
    };

    // Wakes the page at the next blink edge only while something on the screen blinks.
    function scheduleBlink(atMillis) {
      clearTimeout(blinkTimer);
      blinkTimer = 0;
      if (atMillis < 0) return;
      blinkTimer = setTimeout(function () {
        blinkTimer = 0;
        Module._quobb_page_repaint();
      }, Math.max(0, atMillis - performance.now()));
    }

    // What page.paint hands on: the screen changed (a new screen, whose text is read anew), its
    // border's colour, and when the next blink edge comes.
    function paint(changed, borderRgb, nextEdgeMillis, newScreen) {
      textChanged = textChanged || newScreen;
      border = cssColour(borderRgb);
      if (changed) {
        dirty = true;
        if (!drawRequest) drawRequest = requestAnimationFrame(draw);
      }
      scheduleBlink(nextEdgeMillis);
    }

    // A band of the canvas from the module's memory, viewed there, never copied on this side.
    page.put = function (pixels, x, y, width, height) {
      context.putImageData(new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height),
                           x, y);
    };

    return {
      fit: fitCanvas,
      placeResume: placeResume,
      paint: paint,
      cursorRow: function () { return cursorRow; },
    };
  }

  return { create: create };
})();
