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
  // ?caps=0 or ?caps=1: letters typed as they are, or as upper case; else as last chosen.
  var capsParam = params.has('caps') ? !/^(0|false|no|off)$/i.test(params.get('caps')) : null;

  var state = 'loading';  // loading, start, opening, playing, ended
  var canvas, context, screenText, transcript, againButton, shareLink, keyField, muteButton, volumeSlider;
  var cursorBox, notice, textLines, promptLine, viewButton, capsButton, copyButton, endBar, resumeBox;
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

  // Caps is on unless the player turned it off here before.
  function loadSettings() {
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

  function saveSettings() {
    try {
      localStorage.setItem('quobb.volume', String(settings.volume));
      localStorage.setItem('quobb.muted', settings.muted ? '1' : '0');
      localStorage.setItem('quobb.caps', settings.caps ? '1' : '0');
    } catch (e) { /* nothing to remember it in */ }
  }

  function applySettings() {
    muteButton.textContent = settings.muted ? 'Unmute' : 'Mute';
    muteButton.setAttribute('aria-pressed', settings.muted ? 'true' : 'false');
    volumeSlider.value = String(settings.volume);
    muteButton.disabled = volumeSlider.disabled = soundOff;
    if (master) master.gain.value = settings.muted ? 0 : settings.volume / 100;
    capsButton.textContent = settings.caps ? 'CAPS ON' : 'CAPS OFF';
    capsButton.setAttribute('aria-pressed', settings.caps ? 'true' : 'false');
  }

  // --- the game in progress, kept in the page's storage to be continued on the next visit ---

  var gameKey = 'quobb.game';

  function keptGame() {
    try {
      var text = localStorage.getItem(gameKey);
      return text && text.length > 0 ? text : null;
    } catch (e) { return null; }
  }

  function keepGame(text) {
    try {
      if (text === null) localStorage.removeItem(gameKey);
      else localStorage.setItem(gameKey, text);
    } catch (e) { /* no storage, or full: the game is simply not kept */ }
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
    placeEnd(bar);
    var controls = beside ? 0 : bar.offsetHeight + 16 + (document.body.classList.contains('end-above') ? endBar.offsetHeight + 8 : 0);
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

  // The end's bar lies beside the controls, below the picture; where the two do not fit side by
  // side it goes above them, and the picture makes room. On a phone on its side it closes the
  // controls' column. The help panel opens below the controls of the text view.
  function placeEnd(bar) {
    var body = document.body, style = body.style;
    style.setProperty('--controls-height', bar.offsetHeight + 'px');
    style.setProperty('--end-height', endBar.hidden || !controlsBeside.matches ? '0px' : endBar.offsetHeight + 'px');
    style.setProperty('--panel-top', (bar.getBoundingClientRect().bottom + 4) + 'px');
    body.classList.remove('end-above');
    if (endBar.hidden || controlsBeside.matches || textView.matches) return;
    var end = endBar.getBoundingClientRect(), controls = bar.getBoundingClientRect();
    if (end.right + 8 > controls.left) body.classList.add('end-above');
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
  // The page's CAPS, pressed while a game of the player's own is played: the game's Caps Lock
  // key, in turn with the keys typed (and so in the game's recording).
  var capsLockKey = 260;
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
    } else if (pendingKeys.length < maxPendingKeys || code === capsLockKey) {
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
    setNotice('sound', why);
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
    startSeconds += soundShift / 1000;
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
    if (audio) page.sounds.push({ frequency: frequency, start: startSeconds + soundShift / 1000 + clockToAudio, duration: soundSeconds });
  };

  var flushTimer = 0;
  page.flushSoundAt = function (clockMillis) {
    flushAt(clockMillis + soundShift);
  };

  function flushAt(clockMillis) {
    clearTimeout(flushTimer);
    flushTimer = setTimeout(function () {
      flushTimer = 0;
      // Early on the game's clock (it stopped while the page was hidden): wait for the rest.
      if (page.gameNow() < clockMillis) flushAt(clockMillis);
      else Module._quobb_page_sound_flush();
    }, Math.max(0, clockMillis - page.gameNow()));
  }

  // A game kept from the last visit has been played again to its last key: its clock is
  // `behindMillis` behind the page's, so its sounds are moved by as much; and its Caps Lock
  // is what CAPS shows.
  var soundShift = 0;
  page.caughtUp = function (behindMillis, caps) {
    soundShift = behindMillis;
    settings.caps = caps;
    saveSettings();
    applySettings();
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

  // The transcript as a listener wants it. The title draws words one letter a row, and spaces
  // out the name: the letters of a word come in a row of their own, "Q U O B B" comes as
  // "QUOBB", and each line is said once it is whole, when the game next waits.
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

  // The lines heard since the game last yielded: a word drawn a letter a row comes whole
  // within one turn of the game.
  var heard = [];

  function hear(text) {
    if (heard.length === 0) Promise.resolve().then(sayHeard);
    heard.push(text);
  }

  function sayHeard() {
    var lines = heard;
    heard = [];
    readable(lines).forEach(say);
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

  // The text view's last line: the prompt and what is being typed, the start screen's words, or
  // a drawing as it is drawn.
  function showPromptLine(text) {
    var rows = text.split('\n');
    var shown = state === 'start' || state === 'loading' || state === 'opening'
      ? rows.map(function (r) { return r.trim(); }).filter(Boolean).join(' ')
      : cursorRow > 0 ? rows[cursorRow - 1].replace(/\s+$/, '')
      : state === 'playing' && linesInFrame === 0 ? readable(rows.filter(function (r) { return r.trim() !== ''; })).map(function (r) { return r.trim(); }).join('\n')
      : '';
    if (promptLine.firstChild.nodeValue !== shown) promptLine.firstChild.nodeValue = shown;
    promptLine.classList.toggle('typing', cursorRow > 0 && state === 'playing');
  }

  page.nextKey = function () {
    sayHeard();
    keepProgress();
    return new Promise(function (resolve) {
      if (pendingKeys.length > 0) resolve(pendingKeys.shift());
      else keyWaiter = resolve;
    });
  };

  page.finish = function () {
    sayHeard();
    state = 'ended';
    // A game that has ended is not one to continue.
    if (keeping) keepGame(null);
    keeping = false;
    shareLink.href = page.shareLink();
    copyButton.textContent = 'Copy';
    endBar.hidden = false;
    document.body.classList.add('ended');
    fitCanvas();
    againButton.focus();
  };

  // The game asks for a key: what has been typed so far is kept, to be continued on the next
  // visit. A shared game being replayed never asks.
  var keeping = false;
  function keepProgress() {
    if (!keeping) return;
    var text = UTF8ToString(Module._quobb_page_recording());
    // Nothing typed yet: nothing to continue.
    if (/^\d+ /m.test(text)) keepGame(text);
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
      notice.appendChild(line);
    });
    notice.hidden = notice.childNodes.length === 0;
  }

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

  // The clipboard where the page may use it; else the old way, through a selected field.
  function copyLink() {
    var link = shareLink.href;
    var done = function () { copyButton.textContent = 'Copied'; };
    var fallback = function () {
      var field = document.createElement('textarea');
      field.value = link;
      field.setAttribute('readonly', '');
      field.style.position = 'fixed';
      field.style.opacity = '0';
      document.body.appendChild(field);
      field.select();
      var copied = false;
      try { copied = document.execCommand('copy'); } catch (e) { copied = false; }
      document.body.removeChild(field);
      if (copied) done();
      else copyButton.textContent = 'Copy failed';
      againButton.focus();
    };
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(link).then(function () { done(); againButton.focus(); }, fallback);
    } else {
      fallback();
    }
  }

  // Hands the link's recording to the module for the first game; says at once that the game
  // is a shared one, or, for a link that cannot be played, that it could not be replayed
  // (the exact reason kept for whoever made the link), and the keyboard plays.
  var replaying = false;
  function takeReplayLink() {
    if (!replayLink) return;
    var text = null;
    try {
      text = fromBase64url(replayLink[1]);
    } catch (e) {
      text = null;
    }
    replayLink = null;
    var why = text === null || text === '' ? 'the link holds no recording'
      : Module.ccall('quobb_page_replay', 'string', ['string'], [text]);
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
    if (!continuing) Module.ccall('quobb_page_continue', 'string', ['string'], ['']);
    keeping = !replaying;
    soundShift = 0;
    linesInFrame = 0;
    frameEnding = false;
    replaying = false;
    pendingKeys = [];
    focusKeys();
    syncAudioClock();
    Module.ccall('quobb_play', 'number', ['number', 'number', 'number', 'number'],
                 [fast ? 1 : 0, flatSpeaker ? 1 : 0, skipTitle ? 1 : 0, settings.caps ? 1 : 0], { async: true });
  }

  // A game kept from the last visit is offered first: Continue or New game.
  var offering = false;

  function start(continuing) {
    if (state !== 'start') return;
    if (offering) {
      if (continuing === undefined) return;
      offering = false;
      resumeBox.hidden = true;
      if (!continuing) keepGame(null);
    }
    state = 'opening';
    openAudio().then(function () { play(continuing === true); });
  }

  function onPlayAgain() {
    if (state !== 'ended') return;
    page.stopSound();
    // What was said of the link, or of the kept game, was said of the game before.
    setNotice('link', null);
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
  Module.onAbort = function () {
    state = 'ended';
    page.line('THE GAME STOPPED ON AN ERROR.');
    if (endBar) endBar.hidden = true;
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
    var kept = replaying ? null : keptGame();
    if (kept !== null) {
      var why = Module.ccall('quobb_page_continue', 'string', ['string'], [kept]);
      if (why) {
        setNotice('link', 'The game kept from your last visit could not be continued. Here is a new game.', why);
      } else {
        offering = true;
        resumeBox.hidden = false;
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
