// The page around the game: start screen, canvas, keys, sound, the screen reader's live
// region and the end. The game itself runs in the module; this side only draws, listens and
// schedules what the module hands it.

var QuobbPage = (function () {
  'use strict';

  var params = new URLSearchParams(location.search);
  var fast = params.has('fast');
  var flatSpeaker = params.get('speaker') === 'flat';

  var columns = 80, rows = 25, cellWidth = 9, cellHeight = 16;
  var pictureWidth = columns * cellWidth, pictureHeight = rows * cellHeight;
  // Half a blink period of the text and of the cursor, in milliseconds.
  var blinkHalfPeriod = 267, cursorHalfPeriod = 133;

  var palette = ['#000000', '#0000aa', '#00aa00', '#00aaaa', '#aa0000', '#aa00aa', '#aa5500', '#aaaaaa',
                 '#555555', '#5555ff', '#55ff55', '#55ffff', '#ff5555', '#ff55ff', '#ffff55', '#ffffff'];

  var state = 'loading';  // loading, start, playing, ended
  var canvas, context, screenText, transcript, againButton, keyField, muteButton, volumeSlider;
  var frame = null;        // what the game showed last
  var frameDrawn = true;   // the canvas shows `frame` in its present blink phase
  var drawRequest = 0, blinkTimer = 0;
  var pendingKeys = [], keyWaiter = null;
  var audio = null, master = null, clockToAudio = 0, sources = [];
  var settings = loadSettings();

  var page = {
    // For tests and tools: what the page has scheduled and said.
    sounds: [],
    lines: [],
    firstFrameMillis: null,  // since the navigation started
    state: function () { return state; },
    screenText: function () { return screenText ? screenText.textContent : ''; },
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
    if (master) master.gain.value = settings.muted ? 0 : settings.volume / 100;
  }

  // --- the screen ---

  // Largest picture of 4:3 that fits the window, a whole multiple of the picture's width in
  // device pixels where one fits.
  function fitCanvas() {
    var ratio = window.devicePixelRatio || 1;
    var availableWidth = window.innerWidth * ratio, availableHeight = window.innerHeight * ratio;
    var width = Math.min(availableWidth, availableHeight * 4 / 3);
    var whole = Math.floor(width / pictureWidth);
    if (whole >= 1) width = whole * pictureWidth;
    canvas.style.width = (width / ratio) + 'px';
    canvas.style.height = (width * 3 / 4 / ratio) + 'px';
  }

  function blinkPhase(halfPeriod) { return Math.floor(performance.now() / halfPeriod) % 2 === 0; }

  function draw() {
    drawRequest = 0;
    if (!frame) return;
    if (page.firstFrameMillis === null) page.firstFrameMillis = performance.now();
    var textOn = blinkPhase(blinkHalfPeriod), cursorOn = blinkPhase(cursorHalfPeriod);
    var cells = frame.cells, blinking = false, text = '';
    context.font = cellHeight + 'px monospace';
    context.textBaseline = 'top';
    for (var r = 0; r < rows; ++r) {
      var line = '';
      for (var c = 0; c < columns; ++c) {
        var i = (r * columns + c) * 3;
        var ch = cells[i], fg = cells[i + 1], bg = cells[i + 2] & 7;
        var blinks = fg >= 16;
        blinking = blinking || blinks;
        context.fillStyle = palette[bg];
        context.fillRect(c * cellWidth, r * cellHeight, cellWidth, cellHeight);
        var shown = ch >= 33 && ch <= 126 && (!blinks || textOn);
        if (shown) {
          context.fillStyle = palette[fg & 15];
          context.fillText(String.fromCharCode(ch), c * cellWidth, r * cellHeight + 1);
        }
        line += ch >= 32 && ch <= 126 ? String.fromCharCode(ch) : ' ';
      }
      text += line.replace(/ +$/, '') + (r + 1 < rows ? '\n' : '');
    }
    if (frame.cursorVisible && cursorOn) {
      var ci = ((frame.cursorRow - 1) * columns + (frame.cursorColumn - 1)) * 3;
      context.fillStyle = palette[frame.cells[ci + 1] & 15];
      context.fillRect((frame.cursorColumn - 1) * cellWidth, (frame.cursorRow - 1) * cellHeight + 14,
                       cellWidth, 2);
    }
    if (screenText.textContent !== text) screenText.textContent = text;
    document.body.style.background = palette[frame.border & 15];
    scheduleBlink(blinking, frame.cursorVisible);
  }

  function requestDraw() {
    if (!drawRequest) drawRequest = requestAnimationFrame(draw);
  }

  // Wakes the page at the next blink edge only while something on the screen blinks.
  function scheduleBlink(text, cursor) {
    clearTimeout(blinkTimer);
    blinkTimer = 0;
    if (!text && !cursor) return;
    var period = cursor ? cursorHalfPeriod : blinkHalfPeriod;
    var now = performance.now();
    blinkTimer = setTimeout(requestDraw, period - (now % period) + 1);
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

  function onKeyDown(event) {
    var target = event.target;
    // The page's own controls keep their keys, and the browser keeps its shortcuts.
    if (target !== keyField && target instanceof Element && target.closest('button, input, label')) return;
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

  function onFieldInput(event) {
    if (event.inputType === 'deleteContentBackward') {
      if (state === 'playing') pushKey(specialKeys.Backspace);
    } else if (event.inputType === 'insertLineBreak' || event.inputType === 'insertParagraph') {
      if (state === 'playing') pushKey(specialKeys.Enter);
    }
    var typed = keyField.value;
    keyField.value = '';
    if (state === 'start' && (typed.length > 0 || event.inputType)) { start(); return; }
    if (state !== 'playing') return;
    for (var i = 0; i < typed.length; ++i) {
      var code = typed.charCodeAt(i);
      if (code >= 32 && code <= 126) pushKey(code);
    }
  }

  function focusKeys() {
    try { keyField.focus({ preventScroll: true }); } catch (e) { keyField.focus(); }
  }

  // --- sound ---

  // Seconds by which a sound is scheduled after its start on the game's clock, so that
  // what the game queues "now" is still in the audio context's future when it arrives.
  var scheduleMargin = 0.05;

  function openAudio() {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context || fast) return Promise.resolve();
    try {
      audio = new Context({ sampleRate: 48000, latencyHint: 'interactive' });
    } catch (e) {
      audio = null;
      return Promise.resolve();
    }
    master = audio.createGain();
    master.connect(audio.destination);
    applySettings();
    return audio.resume().catch(function () {});
  }

  // Ties the game's clock to the audio context's: both are read now, and every start is
  // moved by the same amount, so the spacing of the notes is that of the game.
  function syncAudioClock() {
    if (!audio) return;
    clockToAudio = audio.currentTime - performance.now() / 1000 + scheduleMargin;
  }

  page.scheduleSamples = function (samples, startSeconds) {
    if (!audio) return;
    var buffer = audio.createBuffer(1, samples.length, 48000);
    buffer.copyToChannel(samples, 0);
    var source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(master);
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
      Module._quobb_page_sound_flush();
    }, Math.max(0, clockMillis - performance.now()));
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

  page.show = function (cells, cursorRow, cursorColumn, cursorVisible, border) {
    frame = { cells: new Uint8Array(cells), cursorRow: cursorRow, cursorColumn: cursorColumn,
              cursorVisible: cursorVisible !== 0, border: border };
    requestDraw();
  };

  page.line = function (text) {
    page.lines.push(text);
    var line = document.createElement('div');
    line.textContent = text;
    transcript.appendChild(line);
    // The live region announces what is added; old lines are only kept in page.lines.
    while (transcript.childNodes.length > 200) transcript.removeChild(transcript.firstChild);
  };

  page.nextKey = function () {
    return new Promise(function (resolve) {
      if (pendingKeys.length > 0) resolve(pendingKeys.shift());
      else keyWaiter = resolve;
    });
  };

  page.finish = function () {
    state = 'ended';
    againButton.hidden = false;
    againButton.focus();
  };

  // --- start and play ---

  function showStartScreen() {
    var cells = new Uint8Array(rows * columns * 3);
    for (var i = 0; i < rows * columns; ++i) {
      cells[i * 3] = 32;
      cells[i * 3 + 1] = 7;
      cells[i * 3 + 2] = 1;
    }
    var message = 'PRESS ANY KEY OR CLICK TO START';
    var row = 12, column = Math.floor((columns - message.length) / 2);
    for (var k = 0; k < message.length; ++k) cells[((row * columns) + column + k) * 3] = message.charCodeAt(k);
    page.show(cells, 1, 1, 0, 9);
  }

  function play() {
    state = 'playing';
    againButton.hidden = true;
    pendingKeys = [];
    focusKeys();
    syncAudioClock();
    Module.ccall('quobb_play', 'number', ['number', 'number'], [fast ? 1 : 0, flatSpeaker ? 1 : 0], { async: true });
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
    keyField = document.getElementById('keys');
    muteButton = document.getElementById('mute');
    volumeSlider = document.getElementById('volume');

    fitCanvas();
    window.addEventListener('resize', fitCanvas);
    window.addEventListener('keydown', onKeyDown);
    keyField.addEventListener('input', onFieldInput);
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
    againButton.addEventListener('click', onPlayAgain);
    applySettings();
  }

  Module.onRuntimeInitialized = function () {
    state = 'start';
    showStartScreen();
    document.documentElement.dataset.state = 'start';
  };

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', setUp);
  else setUp();

  return page;
})();
