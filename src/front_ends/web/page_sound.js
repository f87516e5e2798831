// The page's sound: the module's sample buffers scheduled on a Web Audio context, and the
// game's clock, which stops while the page is hidden and the music with it.

var QuobbSound = (function () {
  'use strict';

  // Sets the page's clock and sound functions on `page` (gameNow, scheduleSamples, soundEntry,
  // flushSoundAt, stopSound, ...); `fast`: virtual time, no sound; `said(why)` hears why
  // there is no sound. Gives what the page itself calls.
  function create(page, fast, said) {
    var audio = null, master = null, clockToAudio = 0, sources = [];
    var soundOff = false;  // no Web Audio, or the browser keeps it suspended
    var gain = 0.5;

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
      said(why);
      if (audio) {
        page.stopSound();
        audio.close().catch(function () {});
        audio = master = null;
      }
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
      master.gain.value = gain;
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

    // A kept game's clock is behind the page's by as much.
    var soundShift = 0;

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

    return {
      open: openAudio,
      noSound: noSound,
      // No sound to be had: Mute and Volume would do nothing.
      off: function () { return soundOff; },
      setGain: function (value) {
        gain = value;
        if (master) master.gain.value = value;
      },
      sync: syncAudioClock,
      shift: function (millis) { soundShift = millis; },
      // The clock stops with a hidden page and goes on when it is shown.
      watchVisibility: function () {
        document.addEventListener('visibilitychange', onVisibilityChange);
        if (document.hidden) stopClock();
      },
      available: function () { return !!AudioContextClass; },
    };
  }

  return { create: create };
})();
