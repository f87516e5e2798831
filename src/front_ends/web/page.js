// The page around the game: start screen, canvas, keys, sound, the screen reader's live
// region and the end. The game itself runs in the module; this side only draws, listens and
// schedules what the module hands it. The build puts page_storage.js, page_sharing.js,
// page_keys.js, page_reading.js, page_sound.js, page_screen.js and page_text_view.js before it.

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
  var againButton, shareLink, keyField, muteButton, volumeSlider;
  var shareLine, tooLong, notice, promptLine, viewButton, capsButton, copyButton, endBar, resumeBox;
  var runtimeReady = false;
  var pendingKeys = [], keyWaiter = null;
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

  // --- the screen (page_screen.js) ---

  var screen = null;  // from setUp on

  function fitCanvas() { screen.fit(); }
  function placeResume() { screen.placeResume(); }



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

  // page.cursor and page.put are the screen's (page_screen.js).
  page.paint = function (changed, borderRgb, nextEdgeMillis, newScreen) {
    if (newScreen && frameEnding) {
      frameEnding = false;
      linesInFrame = 0;
    }
    screen.paint(changed, borderRgb, nextEdgeMillis, newScreen);
  };

  page.line = function (text) {
    page.lines.push(text);
    if (!frameEnding) linesInFrame += 1;
    spoken.hear(text);
  };

  // A drawing by cursor address (the title) reaches the transcript only when the screen is
  // cleared: until a line of the screen has come, the text view shows the screen as it stands.
  // The lines that come with the clear belong to the screen before it.
  var linesInFrame = 0, frameEnding = false;
  page.clearing = function () { frameEnding = true; };

  // --- what is read: the live region and the phone's text view (page_text_view.js) ---

  var readable = QuobbReading.readable;
  var spoken = null;  // from setUp on
  function sayHeard() { spoken.sayHeard(); }


  // The text view's last line: the prompt and what is being typed, the start screen's words, or
  // a drawing as it is drawn.
  function showPromptLine(text) {
    var rows = text.split('\n'), cursorRow = screen.cursorRow();
    var shown = state === 'start' || state === 'loading' || state === 'opening'
      ? rows.map(function (r) { return r.trim(); }).filter(Boolean).join(' ')
      : cursorRow > 0 ? rows[cursorRow - 1].replace(/\s+$/, '')
      : state === 'playing' && linesInFrame === 0 ? readable(rows.filter(function (r) { return r.trim() !== ''; })).map(function (r) { return r.trim(); }).join('\n')
      : '';
    if (promptLine.firstChild.nodeValue !== shown) {
      promptLine.firstChild.nodeValue = shown;
      spoken.followEnd();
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
    if (screen) fitCanvas();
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
    var why = replayLink.why || QuobbSharing.readRecording('quobb_page_replay', replayLink.text);
    replayLink = null;
    if (why) {
      setNotice('link', 'This link\'s game could not be replayed: the link may have been cut short or ' +
                'changed. Here is a new game to play instead.', why);
    } else {
      replaying = true;
      setNotice('link', 'A shared game, replayed as it was played. PLAY AGAIN at its end to play your own.');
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
    notice = document.getElementById('notice');
    promptLine = document.getElementById('prompt-line');
    viewButton = document.getElementById('view');
    promptLine.insertBefore(document.createTextNode(''), promptLine.firstChild);
    spoken = QuobbTextView.create(document.getElementById('transcript'), document.getElementById('text-lines'), textView);
    screen = QuobbScreen.create(page, {
      canvas: document.getElementById('screen'), screenText: document.getElementById('screen-text'),
      cursorBox: document.getElementById('cursor'),
      notice: notice, endBar: endBar, resumeBox: resumeBox, promptLine: promptLine,
      textView: textView, touchScreen: touchScreen, wholeMultiples: wholeMultiples,
      ready: function () { return runtimeReady; },
      showText: function (text) { if (textView.matches) showPromptLine(text); },
    });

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
    if (screen) begin();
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
      var why = QuobbSharing.readRecording('quobb_page_continue', kept);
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
