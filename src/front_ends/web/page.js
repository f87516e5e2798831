// The page around the game: start screen, canvas, keys, sound, the screen reader's live
// region and the end. The game itself runs in the module; this side only draws, listens and
// schedules what the module hands it. The build puts page_storage.js, page_sharing.js,
// page_keys.js, page_reading.js and page_sound.js before it.

var QuobbPage = (function () {
  'use strict';

  var params = new URLSearchParams(location.search);
  // ?fast and ?fast=1 run in virtual time; ?fast=0 (or false, no, off) does not.
  var fast = params.has('fast') && !/^(0|false|no|off)$/i.test(params.get('fast'));
  var flatSpeaker = params.get('speaker') === 'flat';
  var skipTitle = params.has('skip-title');
  // #replay=...: a shared game, played by the first game in place of the keyboard.
  var replayLink = QuobbSharing.readLink(location.hash);
  // ?scaling=whole: every pixel sharp, at whole multiples of 720x540 only.
  var wholeMultiples = params.get('scaling') === 'whole';
  // ?caps=0 or ?caps=1: letters typed as they are, or as upper case; else as last chosen.
  var capsParam = params.has('caps') ? !/^(0|false|no|off)$/i.test(params.get('caps')) : null;

  var state = 'loading';  // loading, start, opening, playing, ended
  var canvas, context, screenText, transcript, againButton, shareLink, keyField, muteButton, volumeSlider;
  var shareLine, tooLong, cursorBox, notice, textLines, promptLine, viewButton, capsButton, copyButton, endBar, resumeBox;
  var runtimeReady = false;
  var dirty = false;                  // the canvas needs drawing
  var border = '', shownBorder = '';
  var textChanged = false;            // the screen's text may differ from the page's copy
  var drawRequest = 0, blinkTimer = 0;
  var pendingKeys = [], keyWaiter = null;
  var cursorRow = 0;                  // the cursor's row on the screen; 0: hidden
  var settings = QuobbStorage.loadSettings(capsParam);

  var page = {
    // For tests and tools: what the page has scheduled and said.
    // Both hold the game in progress and the one before it, so nothing grows across games.
    sounds: [],
    lines: [],
    firstFrameMillis: null,  // since the navigation started
    fast: fast,
    // Sample buffers whose time had passed when they came, and the worst of them, in seconds.
    lateSamples: { count: 0, worst: 0 },
    state: function () { return state; },
    screenText: function () { return UTF8ToString(Module._quobb_page_screen_text()); },
    // Where the picture lies on the canvas, in device pixels, as the module laid it out.
    place: function () {
      var at = Module._quobb_page_place() >> 2;
      return { x: HEAP32[at], y: HEAP32[at + 1], width: HEAP32[at + 2], height: HEAP32[at + 3] };
    },
  };

  // --- settings, remembered in the page's own storage ---

  function saveSettings() { QuobbStorage.saveSettings(settings); }

  function applySettings() {
    muteButton.textContent = settings.muted ? 'Unmute' : 'Mute';
    muteButton.setAttribute('aria-pressed', settings.muted ? 'true' : 'false');
    volumeSlider.value = String(settings.volume);
    muteButton.disabled = volumeSlider.disabled = sound.off();
    sound.setGain(settings.muted ? 0 : settings.volume / 100);
    capsButton.textContent = settings.caps ? 'CAPS ON' : 'CAPS OFF';
    capsButton.setAttribute('aria-pressed', settings.caps ? 'true' : 'false');
  }

  // --- the screen ---

  // A phone on its side: the controls stand beside the picture, which takes the whole height.
  var controlsBeside = window.matchMedia('(orientation: landscape) and (max-height: 500px)');
  var upright = window.matchMedia('(orientation: portrait)');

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
    if (runtimeReady && (textView.matches || (touchScreen.matches && upright.matches))) {
      height = Math.min(height, Math.max(1, Module._quobb_page_fitting_height(width, wholeMultiples ? 1 : 0)));
    }
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    canvas.style.width = (width / ratio) + 'px';
    canvas.style.height = (height / ratio) + 'px';
    if (!runtimeReady) return;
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

  function cssColour(rgb) { return '#' + (0x1000000 | rgb).toString(16).slice(1); }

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
      if (textView.matches) showPromptLine(text);
    }
  }

  // The cursor: an element over the picture whose blink the browser animates by itself, so a
  // game waiting for a key costs the page nothing. 16 frames of 70 Hz, lit for the first 8.
  // It covers scan lines 13 and 14 of its cell's 16, in CSS pixels of the picture as the
  // module placed it on the canvas.
  var cursorAt = { row: 0, column: 0 };
  var shownPlace = null;  // the picture's place on the canvas, as last laid out
  function placeCursor() {
    if (!cursorBox || !runtimeReady || cursorAt.row <= 0) return;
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

  // --- keys ---

  var specialKeys = QuobbKeys.special, capsLockKey = QuobbKeys.capsLock;
  var maxPendingKeys = 256;

  // A key for the game, as it goes; a phone's keyboard's blanks go through `typedLine` first.
  function giveKey(code) {
    if (keyWaiter) {
      var wake = keyWaiter;
      keyWaiter = null;
      wake(code);
    } else if (pendingKeys.length < maxPendingKeys || code === capsLockKey) {
      pendingKeys.push(code);
    }
  }

  var typedLine = QuobbKeys.line(giveKey);
  function pushKey(code, fromField) { typedLine.type(code, fromField === true); }

  // A control keeps only the keys that use it: the slider its arrows while it has the focus,
  // a button or the panel's heading the keys that press it. Any other key goes to the game,
  // and the focus with it. Tab is the browser's, to move through the controls.
  var sliderKeys = /^(Arrow(Left|Right|Up|Down)|Left|Right|Up|Down|Home|End|PageUp|PageDown)$/;

  function controlKeeps(control, key) {
    if (control === volumeSlider) return sliderKeys.test(key);
    return key === 'Enter' || key === ' ' || key === 'Spacebar';
  }

  function onKeyDown(event) {
    var target = event.target;
    // Tab is the browser's; while a kept game is offered, the keys are the buttons'.
    if (event.key === 'Tab' || offering) return;
    var control = target !== keyField && target instanceof Element ? target.closest('button, input, summary') : null;
    if (control) {
      if (controlKeeps(control, event.key)) return;
      focusKeys();
    }
    // The browser keeps its shortcuts.
    if (event.ctrlKey || event.metaKey) return;
    // A phone's keyboard that composes text says nothing here; its text comes as input.
    if (event.key === 'Unidentified' || event.key === 'Process' || event.isComposing) return;
    event.preventDefault();
    if (state === 'start') {
      if (!/^(Shift|Control|Alt|Meta|CapsLock|NumLock|ScrollLock|OS|AltGraph)$/.test(event.key)) start();
      return;
    }
    if (state !== 'playing' || event.altKey) return;
    var code = QuobbKeys.codeOf(event);
    if (code !== null) pushKey(code);
  }

  // Text being composed (a phone keyboard's word, an input method's kana) stays in the field
  // until it is committed; only the committed text is typed, once.
  var composing = false;

  function onCompositionEnd() {
    composing = false;
    var committed = keyField.value;
    keyField.value = '';
    typeText(committed);
  }

  function typeText(typed) {
    if (state === 'start' && typed.length > 0) { start(); return; }
    if (state !== 'playing') return;
    for (var i = 0; i < typed.length; ++i) {
      var code = typed.charCodeAt(i);
      if (code >= 32 && code <= 126) pushKey(code, true);
    }
  }

  function onFieldInput(event) {
    if (composing || event.isComposing || event.inputType === 'insertCompositionText') return;
    if (event.inputType === 'deleteContentBackward') {
      if (state === 'playing') pushKey(specialKeys.Backspace, true);
    } else if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') {
      if (state === 'playing') pushKey(specialKeys.Enter, true);
    }
    var typed = keyField.value;
    keyField.value = '';
    if (state === 'start' && event.inputType) { start(); return; }
    typeText(typed);
  }

  // Where the keys go: on a touch screen, or in the text view, to the text field, which
  // raises the on-screen keyboard; elsewhere to the page itself, which hears every key (a
  // focused field would blink its caret, and cost the page a repaint twice a second).
  var touchScreen = window.matchMedia('(pointer: coarse)');
  var textView = window.matchMedia('(max-width: 639px)');

  function focusKeys() {
    if (touchScreen.matches || textView.matches) {
      try { keyField.focus({ preventScroll: true }); } catch (e) { keyField.focus(); }
    } else if (document.activeElement && document.activeElement !== document.body) {
      document.activeElement.blur();
    }
  }

  // --- sound and the game's clock (page_sound.js) ---

  var sound = QuobbSound.create(page, fast, function (why) {
    setNotice('sound', why);
    applySettings();
  });

  // A game kept from the last visit has been played again to its last key: its clock is
  // `behindMillis` behind the page's, so its sounds are moved by as much; and its Caps Lock
  // is what CAPS shows.
  page.caughtUp = function (behindMillis, caps) {
    sound.shift(behindMillis);
    settings.caps = caps;
    saveSettings();
    applySettings();
  };

  // --- what the module calls ---

  page.paint = function (changed, borderRgb, nextEdgeMillis, newScreen) {
    textChanged = textChanged || newScreen;
    if (newScreen && frameEnding) {
      frameEnding = false;
      linesInFrame = 0;
    }
    border = cssColour(borderRgb);
    if (changed) {
      dirty = true;
      if (!drawRequest) drawRequest = requestAnimationFrame(draw);
    }
    scheduleBlink(nextEdgeMillis);
  };

  // A band of the canvas from the module's memory, viewed there, never copied on this side.
  page.put = function (pixels, x, y, width, height) {
    context.putImageData(new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height),
                         x, y);
  };

  page.line = function (text) {
    page.lines.push(text);
    if (!frameEnding) linesInFrame += 1;
    hear(text);
  };

  // A drawing by cursor address (the title) reaches the transcript only when the screen is
  // cleared: until a line of the screen has come, the text view shows the screen as it stands.
  // The lines that come with the clear belong to the screen before it.
  var linesInFrame = 0, frameEnding = false;
  page.clearing = function () { frameEnding = true; };

  // --- what is read: the live region and the phone's text view ---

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

  // The text view's last line: the prompt and what is being typed, the start screen's words, or
  // a drawing as it is drawn.
  function showPromptLine(text) {
    var rows = text.split('\n');
    var shown = state === 'start' || state === 'loading' || state === 'opening'
      ? rows.map(function (r) { return r.trim(); }).filter(Boolean).join(' ')
      : cursorRow > 0 ? rows[cursorRow - 1].replace(/\s+$/, '')
      : state === 'playing' && linesInFrame === 0 ? readable(rows.filter(function (r) { return r.trim() !== ''; })).map(function (r) { return r.trim(); }).join('\n')
      : '';
    if (promptLine.firstChild.nodeValue !== shown) {
      promptLine.firstChild.nodeValue = shown;
      followEnd();
    }
    promptLine.classList.toggle('typing', cursorRow > 0 && state === 'playing');
    if (offering) placeResume();
  }

  // The game asks for a key: one already typed, or -1, and the next is handed to it as it comes.
  page.takeKey = function () {
    sayHeard();
    keepProgress();
    if (pendingKeys.length > 0) return pendingKeys.shift();
    keyWaiter = function (code) { Module._quobb_page_key(code); };
    return -1;
  };

  page.finish = function () {
    sayHeard();
    state = 'ended';
    // A game that has ended is not one to continue.
    if (keeping) QuobbStorage.keepGame(null);
    keeping = false;
    var link = page.shareLink();
    if (link) shareLink.href = link;
    else shareLink.removeAttribute('href');
    shareLine.hidden = !link;
    tooLong.hidden = !!link;
    copyButton.textContent = 'Copy';
    endBar.hidden = false;
    document.body.classList.add('ended');
    fitCanvas();
    againButton.focus();
  };

  // The game asks for a key: what has been typed so far is kept, to be continued on the next
  // visit. A shared game being replayed never asks.
  var keeping = false, keptSize = 0;
  function keepProgress() {
    if (!keeping) return;
    // Nothing typed since the game last waited: nothing new to keep.
    var size = Module._quobb_page_recording_size();
    if (size === keptSize) return;
    keptSize = size;
    var text = UTF8ToString(Module._quobb_page_recording());
    // Nothing typed yet: nothing to continue.
    if (/^\d+ /m.test(text) && !QuobbStorage.keepGame(text) && !notices.kept) {
      setNotice('kept', 'The browser has no room left to keep this game for your next visit.');
    }
  }

  // --- what the page says beside the game: no sound, a shared game, a link that failed ---

  var notices = {};

  // Sets or (with null) takes back the notice of one kind; each is a line of its own.
  function setNotice(kind, text, detail) {
    if (text) notices[kind] = { text: text, detail: detail || '' };
    else delete notices[kind];
    notice.textContent = '';
    Object.keys(notices).forEach(function (k) {
      var line = document.createElement('span');
      line.className = 'notice-' + k;
      line.textContent = notices[k].text;
      // What exactly went wrong, for whoever made the link.
      if (notices[k].detail) line.title = notices[k].detail;
      if (notice.firstChild) notice.appendChild(document.createTextNode(' '));
      notice.appendChild(line);
    });
    notice.hidden = !notice.firstChild;
    // From the first notice on, the notice's room is its own text's.
    document.documentElement.classList.remove('notice-coming');
    if (canvas) fitCanvas();
  }

  // --- links that share a game ---

  // This page with the recording of the game in progress, or of the last one; null for a game
  // too long for a browser to open as a link.
  page.shareLink = function () { return QuobbSharing.linkTo(UTF8ToString(Module._quobb_page_recording())); };

  function copyLink() {
    QuobbSharing.copy(shareLink.href).then(function (copied) {
      copyButton.textContent = copied ? 'Copied' : 'Copy failed';
      againButton.focus();
    });
  }

  // Hands the link's recording to the module for the first game; says at once that the game
  // is a shared one, or, for a link that cannot be played, that it could not be replayed
  // (the exact reason kept for whoever made the link), and the keyboard plays.
  var replaying = false;
  function takeReplayLink() {
    if (!replayLink) return;
    var why = replayLink.why || readRecording('quobb_page_replay', replayLink.text);
    replayLink = null;
    if (why) {
      setNotice('link', 'This link\'s game could not be replayed: the link may have been cut short or ' +
                'changed. Here is a new game to play instead.', why);
    } else {
      replaying = true;
      setNotice('link', 'A shared game, replayed as it was played. PLAY AGAIN at its end to play your own.');
    }
  }

  // Hands a recording's text to the module's `reader` (quobb_page_replay or
  // quobb_page_continue) on the heap, whatever its length (the stack holds a few kilobytes);
  // gives "" or why it cannot be played.
  function readRecording(reader, text) {
    var size = lengthBytesUTF8(text);
    var at = _malloc(size + 1);
    if (!at) return 'the recording is too large to read here';
    try {
      stringToUTF8(text, at, size + 1);
      return UTF8ToString(Module['_' + reader](at, size));
    } finally {
      _free(at);
    }
  }

  // --- start and play ---

  // Where the game before this one began in page.lines and page.sounds.
  var lastGameLines = 0, lastGameSounds = 0;

  // `continuing`: the game kept from the last visit, played again at once, then on.
  function play(continuing) {
    page.lines.splice(0, lastGameLines);
    page.sounds.splice(0, lastGameSounds);
    lastGameLines = page.lines.length;
    lastGameSounds = page.sounds.length;
    state = 'playing';
    endBar.hidden = true;
    document.body.classList.remove('ended');
    fitCanvas();
    // A kept game not continued is forgotten by the module too.
    if (!continuing) Module._quobb_page_forget_continue();
    keeping = !replaying;
    keptSize = 0;
    sound.shift(0);
    linesInFrame = 0;
    frameEnding = false;
    replaying = false;
    pendingKeys = [];
    typedLine.clear();
    focusKeys();
    sound.sync();
    keyWaiter = null;
    Module._quobb_play(fast ? 1 : 0, flatSpeaker ? 1 : 0, skipTitle ? 1 : 0, settings.caps ? 1 : 0);
  }

  // A game kept from the last visit is offered first: Continue or New game.
  var offering = false;

  function start(continuing) {
    if (state !== 'start') return;
    if (offering) {
      if (continuing === undefined) return;
      offering = false;
      resumeBox.hidden = true;
      if (!continuing) QuobbStorage.keepGame(null);
    }
    state = 'opening';
    sound.open().then(function () { play(continuing === true); });
  }

  function onPlayAgain() {
    if (stopped) { location.replace(location.pathname + location.search); return; }
    if (state !== 'ended') return;
    page.stopSound();
    // What was said of the link, or of the kept game, was said of the game before.
    setNotice('link', null);
    setNotice('kept', null);
    play(false);
  }

  function setUp() {
    canvas = document.getElementById('screen');
    context = canvas.getContext('2d', { alpha: false });
    screenText = document.getElementById('screen-text');
    transcript = document.getElementById('transcript');
    againButton = document.getElementById('again');
    copyButton = document.getElementById('copy');
    capsButton = document.getElementById('caps');
    endBar = document.getElementById('end');
    resumeBox = document.getElementById('resume');
    shareLink = document.getElementById('share');
    shareLine = document.getElementById('share-line');
    tooLong = document.getElementById('share-too-long');
    keyField = document.getElementById('keys');
    muteButton = document.getElementById('mute');
    volumeSlider = document.getElementById('volume');
    cursorBox = document.getElementById('cursor');
    notice = document.getElementById('notice');
    textLines = document.getElementById('text-lines');
    promptLine = document.getElementById('prompt-line');
    viewButton = document.getElementById('view');
    promptLine.insertBefore(document.createTextNode(''), promptLine.firstChild);
    watchTextView();

    fitCanvas();
    window.addEventListener('resize', fitCanvas);
    window.addEventListener('keydown', onKeyDown);
    sound.watchVisibility();
    keyField.addEventListener('input', onFieldInput);
    keyField.addEventListener('compositionstart', function () { composing = true; });
    keyField.addEventListener('compositionend', onCompositionEnd);
    // The text view scrolls under a finger; a tap on it raises the keyboard (and starts).
    document.getElementById('text-view').addEventListener('click', function () {
      focusKeys();
      if (state === 'start') start();
    });
    viewButton.addEventListener('click', function () {
      var picture = document.body.classList.toggle('picture');
      viewButton.setAttribute('aria-pressed', picture ? 'true' : 'false');
      fitCanvas();
      focusKeys();
    });
    // The prompt line is kept only while the text view is shown.
    textView.addEventListener('change', function () {
      if (textView.matches && state !== 'loading') showPromptLine(page.screenText());
    });
    // Opened or closed, the panel hands the keys back to the game.
    document.querySelector('#help summary').addEventListener('click', function () { setTimeout(focusKeys, 0); });
    document.getElementById('stage').addEventListener('pointerdown', function (event) {
      event.preventDefault();
      focusKeys();
      if (state === 'start') start();
    });
    muteButton.addEventListener('click', function () {
      settings.muted = !settings.muted;
      saveSettings();
      applySettings();
      focusKeys();
    });
    volumeSlider.addEventListener('input', function () {
      settings.volume = Number(volumeSlider.value);
      saveSettings();
      applySettings();
    });
    // Dragged or clicked, the slider is done with when the pointer lets go: the keys go back
    // to the game (from the keyboard, the slider keeps its arrows until a key that is not one).
    volumeSlider.addEventListener('pointerup', function () { setTimeout(focusKeys, 0); });
    if (!fast && !sound.available()) sound.noSound('No sound: this browser has no Web Audio.');
    againButton.addEventListener('click', onPlayAgain);
    copyButton.addEventListener('click', copyLink);
    capsButton.addEventListener('click', function () {
      settings.caps = !settings.caps;
      if (state === 'playing' && keeping) pushKey(capsLockKey);
      saveSettings();
      applySettings();
      focusKeys();
    });
    document.getElementById('continue').addEventListener('click', function () { start(true); });
    document.getElementById('new-game').addEventListener('click', function () { start(false); });
    applySettings();
    if (runtimeReady) begin();
  }

  // Should the module ever stop on an error, the page says so instead of waiting for keys.
  // Should the module ever stop on an error, the page says so in a player's words instead of
  // waiting for keys, forgets the game that led there (else every later visit would stop on
  // it), and PLAY AGAIN opens the page anew.
  var stopped = false;
  Module.onAbort = function () {
    stopped = true;
    state = 'ended';
    QuobbStorage.keepGame(null);
    if (!endBar) return;
    offering = false;
    resumeBox.hidden = true;
    setNotice('link', null);
    setNotice('stopped', 'The game stopped on an error. PLAY AGAIN begins a new one.');
    shareLine.hidden = tooLong.hidden = true;
    endBar.hidden = false;
    document.body.classList.add('ended');
    fitCanvas();
    againButton.focus();
  };

  Module.onRuntimeInitialized = function () {
    runtimeReady = true;
    if (canvas) begin();
  };

  // The module and the page are both ready: the start screen.
  function begin() {
    fitCanvas();
    applySettings();
    takeReplayLink();
    state = 'start';
    // A shared game is watched first; else a game kept from the last visit is offered, if it
    // can be played on.
    var kept = replaying ? null : QuobbStorage.keptGame();
    if (kept !== null) {
      var why = readRecording('quobb_page_continue', kept);
      if (why) {
        // It never will be: it is not offered again.
        QuobbStorage.keepGame(null);
        setNotice('link', 'The game kept from your last visit could not be continued. Here is a new game.', why);
      } else {
        offering = true;
        resumeBox.hidden = false;
        placeResume();
        document.getElementById('continue').focus();
      }
    }
    Module._quobb_page_start_screen(touchScreen.matches ? 1 : 0, offering ? 1 : 0);
    document.documentElement.dataset.state = 'start';
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', setUp);
  else setUp();

  return page;
})();
