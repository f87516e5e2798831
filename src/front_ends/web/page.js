// The page around the game: start screen, canvas, keys, sound, the screen reader's live
// region and the end. The game itself runs in the module; this side only draws, listens and
// schedules what the module hands it.

var QuobbPage = (function () {
  'use strict';

  var params = new URLSearchParams(location.search);
  // ?fast and ?fast=1 run in virtual time; ?fast=0 (or false, no, off) does not.
  var fast = params.has('fast') && !/^(0|false|no|off)$/i.test(params.get('fast'));
  var flatSpeaker = params.get('speaker') === 'flat';
  var skipTitle = params.has('skip-title');
  // #replay=...: a shared game, its recording (the format of quobb --record) in base64url,
  // played by the first game in place of the keyboard.
  var replayLink = /^#replay=([A-Za-z0-9_-]*)$/.exec(location.hash);
  // ?scaling=whole: every pixel sharp, at whole multiples of 720x540 only.
  var wholeMultiples = params.get('scaling') === 'whole';

  var state = 'loading';  // loading, start, playing, ended
  var canvas, context, screenText, transcript, againButton, shareLink, keyField, muteButton, volumeSlider;
  var cursorBox, notice, textLines, promptLine, viewButton;
  var runtimeReady = false;
  var dirty = false;                  // the canvas needs drawing
  var border = '', shownBorder = '';
  var textChanged = false;            // the screen's text may differ from the page's copy
  var drawRequest = 0, blinkTimer = 0;
  var pendingKeys = [], keyWaiter = null;
  var audio = null, master = null, clockToAudio = 0, sources = [];
  var soundOff = false;               // no Web Audio, or the browser keeps it suspended
  var cursorRow = 0;                  // the cursor's row on the screen; 0: hidden
  var settings = loadSettings();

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

  function loadSettings() {
    var s = { muted: false, volume: 50 };
    try {
      var v = localStorage.getItem('quobb.volume');
      if (v !== null && /^\d+$/.test(v)) s.volume = Math.min(100, Number(v));
      s.muted = localStorage.getItem('quobb.muted') === '1';
    } catch (e) { /* storage may be switched off: defaults */ }
    return s;
  }

  function saveSettings() {
    try {
      localStorage.setItem('quobb.volume', String(settings.volume));
      localStorage.setItem('quobb.muted', settings.muted ? '1' : '0');
    } catch (e) { /* nothing to remember it in */ }
  }

  function applySettings() {
    muteButton.textContent = settings.muted ? 'Unmute' : 'Mute';
    muteButton.setAttribute('aria-pressed', settings.muted ? 'true' : 'false');
    volumeSlider.value = String(settings.volume);
    muteButton.disabled = volumeSlider.disabled = soundOff;
    if (master) master.gain.value = settings.muted ? 0 : settings.volume / 100;
  }

  // --- the screen ---

  // A phone on its side: the controls stand beside the picture, which takes the whole height.
  var controlsBeside = window.matchMedia('(orientation: landscape) and (max-height: 500px)');
  var upright = window.matchMedia('(orientation: portrait)');

  // The canvas covers the space the controls leave, above them (or beside them), in device
  // pixels; the module lays out and scales the border and the picture for that size by the
  // same rule as the window's, the picture centred in it, so the browser scales nothing.
  function fitCanvas() {
    if (!runtimeReady) return;
    var ratio = window.devicePixelRatio || 1;
    var bar = document.getElementById('controls'), beside = controlsBeside.matches;
    var controls = beside ? 0 : bar.offsetHeight + 16;
    var width = Math.max(1, Math.floor((window.innerWidth - (beside ? bar.offsetWidth : 0)) * ratio));
    var height = Math.max(1, Math.floor(Math.max(window.innerHeight - controls, window.innerHeight / 2) * ratio));
    // In the text view, and on a touch screen held upright, no taller than the picture of
    // that width needs with its border: the picture stays at the top, clear of the keyboard.
    if (textView.matches || (touchScreen.matches && upright.matches)) {
      height = Math.min(height, Math.max(1, Module._quobb_page_fitting_height(width, wholeMultiples ? 1 : 0)));
    }
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    canvas.style.width = (width / ratio) + 'px';
    canvas.style.height = (height / ratio) + 'px';
    Module._quobb_page_resize(width, height, wholeMultiples ? 1 : 0);
    placeCursor();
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
  function placeCursor() {
    if (!cursorBox || !runtimeReady || cursorAt.row <= 0) return;
    var ratio = window.devicePixelRatio || 1;
    var at = page.place();
    var cellWidth = at.width / 80 / ratio, lineHeight = at.height / 400 / ratio;
    cursorBox.style.left = (at.x / ratio + (cursorAt.column - 1) * cellWidth) + 'px';
    cursorBox.style.top = (at.y / ratio + ((cursorAt.row - 1) * 16 + 13) * lineHeight) + 'px';
    cursorBox.style.width = cellWidth + 'px';
    cursorBox.style.height = (2 * lineHeight) + 'px';
  }

  page.cursor = function (row, column, rgb) {
    cursorRow = row;
    cursorAt = { row: row, column: column };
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

  // Backspace, Left arrow, Esc and Enter as the module numbers them; printable characters are
  // their own codes.
  var specialKeys = { Backspace: 256, ArrowLeft: 257, Left: 257, Escape: 258, Esc: 258, Enter: 259 };
  var maxPendingKeys = 256;

  function keyCodeOf(event) {
    if (event.key.length === 1) {
      var code = event.key.charCodeAt(0);
      return code >= 32 && code <= 126 ? code : null;
    }
    return Object.prototype.hasOwnProperty.call(specialKeys, event.key) ? specialKeys[event.key] : null;
  }

  function pushKey(code) {
    if (keyWaiter) {
      var wake = keyWaiter;
      keyWaiter = null;
      wake(code);
    } else if (pendingKeys.length < maxPendingKeys) {
      pendingKeys.push(code);
    }
  }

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
    if (event.key === 'Tab') return;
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
    var code = keyCodeOf(event);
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
      if (code >= 32 && code <= 126) pushKey(code);
    }
  }

  function onFieldInput(event) {
    if (composing || event.isComposing || event.inputType === 'insertCompositionText') return;
    if (event.inputType === 'deleteContentBackward') {
      if (state === 'playing') pushKey(specialKeys.Backspace);
    } else if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') {
      if (state === 'playing') pushKey(specialKeys.Enter);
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

  // --- sound ---

  // Seconds by which a sound is scheduled after its start on the game's clock, so that
  // what the game queues "now" is still in the audio context's future when it arrives.
  var scheduleMargin = 0.05;

  var AudioContextClass = window.AudioContext || window.webkitAudioContext;

  // Resolves true once `context` runs, false if the browser keeps it suspended for a second.
  function whenRunning(context) {
    return new Promise(function (resolve) {
      var timer = setTimeout(function () { resolve(context.state === 'running'); }, 1000);
      context.resume().then(function () {
        clearTimeout(timer);
        resolve(context.state === 'running');
      }, function () {
        clearTimeout(timer);
        resolve(false);
      });
    });
  }

  // The game goes on silently, and the page says why; Mute and Volume would do nothing.
  function noSound(why) {
    soundOff = true;
    notice.textContent = why;
    notice.hidden = false;
    if (audio) {
      page.stopSound();
      audio.close().catch(function () {});
      audio = master = null;
    }
    applySettings();
  }

  function openAudio() {
    if (fast || soundOff) return Promise.resolve();
    if (!AudioContextClass) { noSound('No sound: this browser has no Web Audio.'); return Promise.resolve(); }
    try {
      audio = new AudioContextClass({ sampleRate: 48000, latencyHint: 'interactive' });
    } catch (e) {
      audio = null;
      noSound('No sound: this browser could not open its audio.');
      return Promise.resolve();
    }
    master = audio.createGain();
    master.connect(audio.destination);
    applySettings();
    return whenRunning(audio).then(function (running) {
      if (!running) noSound('No sound: the browser keeps the page\'s audio suspended.');
    });
  }

  // --- the game's clock, stopped while the page is hidden ---

  // A hidden page gets a timer about once a second and no frames: the game would fall
  // behind its music and the music would stutter. So the game's clock stops with the page
  // and the music with it (the audio context is suspended), and both go on from there.
  var clockOffset = 0;    // milliseconds the game's clock is behind the browser's
  var frozenAt = null;    // the game's clock while it is stopped
  var thawing = false;

  page.gameNow = function () { return frozenAt !== null ? frozenAt : performance.now() - clockOffset; };
  page.hiddenMillis = function () { return clockOffset; };
  page.clockStopped = function () { return frozenAt !== null; };

  function stopClock() {
    if (frozenAt !== null) return;
    frozenAt = page.gameNow();
    if (audio) audio.suspend().catch(function () {});
  }

  function startClock() {
    if (frozenAt === null || thawing) return;
    var thaw = function (at) {
      clockOffset = performance.now() - at;
      frozenAt = null;
    };
    if (!audio) { thaw(frozenAt); return; }
    thawing = true;
    whenRunning(audio).then(function (running) {
      thawing = false;
      if (document.hidden) return;
      if (!running) {
        noSound('No sound: the browser keeps the page\'s audio suspended.');
        thaw(frozenAt);
        return;
      }
      // The music stopped a moment after the game did: the game takes up where the music
      // stands, so the two keep the distance they had.
      thaw(Math.max(frozenAt, (audio.currentTime - clockToAudio + scheduleMargin) * 1000));
    });
  }

  function onVisibilityChange() {
    if (document.hidden) stopClock();
    else startClock();
  }

  // Ties the game's clock to the audio context's: both are read now, and every start is
  // moved by the same amount, so the spacing of the notes is that of the game.
  function syncAudioClock() {
    if (!audio) return;
    clockToAudio = audio.currentTime - page.gameNow() / 1000 + scheduleMargin;
  }

  page.scheduleSamples = function (samples, startSeconds) {
    if (!audio) return;
    var buffer = audio.createBuffer(1, samples.length, 48000);
    buffer.copyToChannel(samples, 0);
    var source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(master);
    var late = audio.currentTime - (startSeconds + clockToAudio);
    if (late > 0) {
      page.lateSamples.count += 1;
      page.lateSamples.worst = Math.max(page.lateSamples.worst, late);
    }
    source.start(Math.max(startSeconds + clockToAudio, audio.currentTime));
    sources.push(source);
    source.onended = function () {
      var i = sources.indexOf(source);
      if (i >= 0) sources.splice(i, 1);
    };
  };

  page.soundEntry = function (frequency, startSeconds, soundSeconds) {
    if (audio) page.sounds.push({ frequency: frequency, start: startSeconds + clockToAudio, duration: soundSeconds });
  };

  var flushTimer = 0;
  page.flushSoundAt = function (clockMillis) {
    clearTimeout(flushTimer);
    flushTimer = setTimeout(function () {
      flushTimer = 0;
      // Early on the game's clock (it stopped while the page was hidden): wait for the rest.
      if (page.gameNow() < clockMillis) page.flushSoundAt(clockMillis);
      else Module._quobb_page_sound_flush();
    }, Math.max(0, clockMillis - page.gameNow()));
  };

  page.soundLatencyMillis = function () {
    if (!audio) return 0;
    return 1000 * (scheduleMargin + (audio.outputLatency || audio.baseLatency || 0));
  };

  page.stopSound = function () {
    clearTimeout(flushTimer);
    flushTimer = 0;
    var now = audio ? audio.currentTime : 0;
    sources.forEach(function (s) { try { s.stop(now); } catch (e) { /* already over */ } });
    sources = [];
  };

  // --- what the module calls ---

  page.paint = function (changed, borderRgb, nextEdgeMillis, newScreen) {
    textChanged = textChanged || newScreen;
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
    hear(text);
  };

  // --- what is read: the live region and the phone's text view ---

  // The transcript as a listener wants it. The title draws words one letter a row, and spaces
  // out the name: the letters of a word come in a row of their own, "Q U O B B" comes as
  // "QUOBB", and each line is said once it is whole, when the game next waits.
  var letters = null;  // { text, column }: a word drawn a letter a row, being gathered
  var spacedOut = /^\S( \S)+(   \S( \S)*)*$/;

  function hear(text) {
    var single = /^( *)(\S)$/.exec(text);
    if (single) {
      var column = single[1].length;
      if (letters && column > letters.column) {
        letters.text += (column - letters.column > 2 ? ' ' : '') + single[2];
        letters.column = column;
      } else {
        sayLetters();
        letters = { text: single[2], column: column };
        // The drawing comes whole within one turn of the game: said when it yields.
        Promise.resolve().then(sayLetters);
      }
      return;
    }
    sayLetters();
    var trimmed = text.trim();
    say(spacedOut.test(trimmed) ? trimmed.split('   ').map(function (w) { return w.replace(/ /g, ''); }).join(' ') : text);
  }

  function sayLetters() {
    if (!letters) return;
    var word = letters.text;
    letters = null;
    say(word);
  }

  var scrollRequest = 0;

  function say(text) {
    addLine(transcript, text, 200);
    addLine(textLines, text.trim(), 400);
    // The text view follows its last line, once a frame, and only while it is shown.
    if (textView.matches && !scrollRequest) {
      scrollRequest = requestAnimationFrame(function () {
        scrollRequest = 0;
        var view = textLines.parentNode;
        view.scrollTop = view.scrollHeight;
      });
    }
  }

  // The live region announces what is added; old lines are only kept in page.lines.
  function addLine(box, text, keep) {
    var line = document.createElement('div');
    line.textContent = text;
    box.appendChild(line);
    while (box.childNodes.length > keep) box.removeChild(box.firstChild);
  }

  // The text view's last line: the prompt and what is being typed, or the start screen's words.
  function showPromptLine(text) {
    var rows = text.split('\n');
    var shown = state === 'start' || state === 'loading'
      ? rows.map(function (r) { return r.trim(); }).filter(Boolean).join(' ')
      : cursorRow > 0 ? rows[cursorRow - 1].replace(/\s+$/, '') : '';
    if (promptLine.firstChild.nodeValue !== shown) promptLine.firstChild.nodeValue = shown;
    promptLine.classList.toggle('typing', cursorRow > 0 && state === 'playing');
  }

  // The game asks for a key: one already typed, or -1, and the next is handed to it as it comes.
  page.takeKey = function () {
    sayLetters();
    if (pendingKeys.length > 0) return pendingKeys.shift();
    keyWaiter = function (code) { Module._quobb_page_key(code); };
    return -1;
  };

  page.finish = function () {
    sayLetters();
    state = 'ended';
    againButton.hidden = false;
    shareLink.href = page.shareLink();
    shareLink.hidden = false;
    againButton.focus();
  };

  // --- links that share a game ---

  function base64url(text) {
    return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function fromBase64url(text) {
    return atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  }

  // This page with the recording of the game in progress, or of the last one.
  page.shareLink = function () {
    var recording = UTF8ToString(Module._quobb_page_recording());
    return location.origin + location.pathname + location.search + '#replay=' + base64url(recording);
  };

  // Hands the link's recording to the module for the game about to start; a link that holds
  // none, or one that cannot be played, is said in the notice, and the keyboard plays.
  function takeReplayLink() {
    if (!replayLink) return;
    var text = null;
    try {
      text = fromBase64url(replayLink[1]);
    } catch (e) {
      text = null;
    }
    replayLink = null;
    var why = text === null ? 'it holds no recording'
      : Module.ccall('quobb_page_replay', 'string', ['string'], [text]);
    if (why) {
      notice.textContent = "This link's game cannot be replayed: " + why + '.';
      notice.hidden = false;
    }
  }

  // --- start and play ---

  // Where the game before this one began in page.lines and page.sounds.
  var lastGameLines = 0, lastGameSounds = 0;

  function play() {
    page.lines.splice(0, lastGameLines);
    page.sounds.splice(0, lastGameSounds);
    lastGameLines = page.lines.length;
    lastGameSounds = page.sounds.length;
    state = 'playing';
    againButton.hidden = true;
    shareLink.hidden = true;
    takeReplayLink();
    pendingKeys = [];
    focusKeys();
    syncAudioClock();
    keyWaiter = null;
    Module._quobb_play(fast ? 1 : 0, flatSpeaker ? 1 : 0, skipTitle ? 1 : 0);
  }

  function start() {
    if (state !== 'start') return;
    state = 'opening';
    openAudio().then(play);
  }

  function onPlayAgain() {
    if (state !== 'ended') return;
    page.stopSound();
    play();
  }

  function setUp() {
    canvas = document.getElementById('screen');
    context = canvas.getContext('2d', { alpha: false });
    screenText = document.getElementById('screen-text');
    transcript = document.getElementById('transcript');
    againButton = document.getElementById('again');
    shareLink = document.getElementById('share');
    keyField = document.getElementById('keys');
    muteButton = document.getElementById('mute');
    volumeSlider = document.getElementById('volume');
    cursorBox = document.getElementById('cursor');
    notice = document.getElementById('notice');
    textLines = document.getElementById('text-lines');
    promptLine = document.getElementById('prompt-line');
    viewButton = document.getElementById('view');
    promptLine.insertBefore(document.createTextNode(''), promptLine.firstChild);

    fitCanvas();
    window.addEventListener('resize', fitCanvas);
    window.addEventListener('keydown', onKeyDown);
    document.addEventListener('visibilitychange', onVisibilityChange);
    if (document.hidden) stopClock();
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
    if (!fast && !AudioContextClass) noSound('No sound: this browser has no Web Audio.');
    againButton.addEventListener('click', onPlayAgain);
    applySettings();
  }

  // Should the module ever stop on an error, the page says so instead of waiting for keys.
  Module.onAbort = function () {
    state = 'ended';
    page.line('THE GAME STOPPED ON AN ERROR.');
    if (againButton) againButton.hidden = true;
  };

  Module.onRuntimeInitialized = function () {
    runtimeReady = true;
    if (canvas) fitCanvas();
    state = 'start';
    Module._quobb_page_start_screen(touchScreen.matches ? 1 : 0);
    document.documentElement.dataset.state = 'start';
  };

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', setUp);
  else setUp();

  return page;
})();
