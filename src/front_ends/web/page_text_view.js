// What is read: the screen reader's live region (the transcript) and the phone's text view,
// which both get the game's lines as a listener wants them (page_reading.js).

var QuobbTextView = (function () {
  'use strict';

  // `transcript`: the live region; `textLines`: the text view's lines, in the element that
  // scrolls; `textView`: the media query under which the text view is shown. Gives hear(text),
  // a line the game drew, sayHeard(), says what was heard, and followEnd(), scrolls to the
  // last line.
  function create(transcript, textLines, textView) {
    var readable = QuobbReading.readable;

    // The lines heard since the game last yielded: a word drawn a letter a row comes whole
    // within one turn of the game.
    var heard = [];

    function hear(text) {
      if (heard.length === 0) Promise.resolve().then(sayHeard);
      heard.push(text);
    }

    // A kept game played again gives all its lines at once: only the last of them are shown,
    // as many as the text view keeps.
    var shownLines = 400;

    function sayHeard() {
      var lines = heard;
      heard = [];
      if (lines.length > 2 * shownLines) lines = lines.slice(-2 * shownLines);
      readable(lines).slice(-shownLines).forEach(say);
    }

    function say(text) {
      addLine(transcript, text, 200);
      addLine(textLines, text.trim(), shownLines);
      following = true;
      followEnd();
    }

    // The text view follows its last line, the prompt: when a line comes, when the prompt line
    // changes, and when the view itself changes its size (the end's bar comes, the picture is
    // shown or hidden, the keyboard opens), unless the player has scrolled back to read. Once a
    // frame, and only while it is shown.
    // The player has scrolled back when the view stands above where the page last put it (a
    // scroll event that comes after more lines, from the page's own scroll, is not one).
    var following = true, scrollRequest = 0, scrolledTo = 0;

    function followEnd() {
      if (!textView.matches || scrollRequest) return;
      scrollRequest = requestAnimationFrame(function () {
        scrollRequest = 0;
        var view = textLines.parentNode;
        if (!following) return;
        view.scrollTop = view.scrollHeight;
        scrolledTo = view.scrollTop;
      });
    }

    function watchTextView() {
      var view = textLines.parentNode;
      view.addEventListener('scroll', function () {
        following = view.scrollTop >= scrolledTo - 4 || view.scrollTop + view.clientHeight >= view.scrollHeight - 4;
      });
      if (window.ResizeObserver) new ResizeObserver(followEnd).observe(view);
    }

    // The live region announces what is added; old lines are only kept in page.lines.
    function addLine(box, text, keep) {
      var line = document.createElement('div');
      line.textContent = text;
      box.appendChild(line);
      while (box.childNodes.length > keep) box.removeChild(box.firstChild);
    }

    watchTextView();
    return { hear: hear, sayHeard: sayHeard, followEnd: followEnd };
  }

  return { create: create };
})();
