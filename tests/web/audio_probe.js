// A script for the page before it loads: it keeps a copy of every buffer started on an audio
// context and can lay them out on the context's clock, to find the notes in what will be
// heard: where each rises above half the peak and falls below it again, and its pitch from
// the zero crossings between. Independent of how the page cut its sound into buffers.

'use strict';

const audioProbe = `(() => {
  const buffers = [];
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (when, ...rest) {
    buffers.push({ when, late: when < this.context.currentTime, rate: this.buffer.sampleRate,
                   data: Float32Array.from(this.buffer.getChannelData(0)) });
    return start.call(this, when, ...rest);
  };
  // What reaches the speakers, block by block as the audio graph renders it, at the frame of
  // the context's clock each block stands for (an audio worklet loaded from a Blob).
  const heard = [];
  const recorderCode = 'registerProcessor("probe-recorder", class extends AudioWorkletProcessor {' +
    ' process(inputs) { const ch = inputs[0] && inputs[0][0];' +
    ' if (ch) this.port.postMessage({ frame: currentFrame, rate: sampleRate, data: ch.slice(0) }); return true; } });';
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target, ...rest) {
    if (target instanceof AudioDestinationNode && !(this instanceof AudioWorkletNode)) {
      const ctx = this.context, from = this;
      const url = 'data:text/javascript;base64,' + btoa(recorderCode);
      ctx.__recorderReady = ctx.audioWorklet.addModule(url).then(() => {
        const recorder = new AudioWorkletNode(ctx, 'probe-recorder');
        recorder.port.onmessage = (e) => heard.push({ when: e.data.frame / e.data.rate, rate: e.data.rate, data: e.data.data });
        connect.call(from, recorder);
        connect.call(recorder, ctx.destination);
      });
    }
    return connect.call(this, target, ...rest);
  };
  // The page starts its sound once the context runs: by then the recorder listens too.
  const resume = AudioContext.prototype.resume;
  AudioContext.prototype.resume = function () {
    return Promise.all([resume.call(this), this.__recorderReady]).then(() => undefined);
  };
  window.__audioProbe = {
    buffers,
    heard,
    // Notes separated by at least minGap seconds below half the peak, in the buffers started
    // or (from = heard) in what was rendered to the speakers.
    notes(minGap = 0.002, from = buffers) {
      if (from === 'heard') from = heard;
      const buffers = from;
      if (buffers.length === 0) return [];
      const rate = buffers[0].rate, origin = buffers[0].when;
      let length = 0;
      for (const b of buffers) length = Math.max(length, Math.round((b.when - origin) * rate) + b.data.length);
      const line = new Float32Array(length);
      for (const b of buffers) {
        const at = Math.round((b.when - origin) * rate);
        for (let i = 0; i < b.data.length; ++i) line[at + i] += b.data[i];
      }
      let peak = 0;
      for (let i = 0; i < length; ++i) peak = Math.max(peak, Math.abs(line[i]));
      const notes = [];
      let first = -1, last = -1;
      const close = () => {
        let crossings = 0;
        for (let i = first + 1; i <= last; ++i) if ((line[i - 1] < 0) !== (line[i] < 0)) ++crossings;
        const seconds = (last + 1 - first) / rate;
        notes.push({ start: origin + first / rate, end: origin + (last + 1) / rate, frequency: crossings / 2 / seconds });
      };
      for (let i = 0; i < length; ++i) {
        if (Math.abs(line[i]) < peak / 2) continue;
        if (first >= 0 && (i - last) / rate >= minGap) { close(); first = -1; }
        if (first < 0) first = i;
        last = i;
      }
      if (first >= 0) close();
      return notes;
    },
    // Seconds between the end of each buffer and the start of the next, where they meet.
    seams() {
      const out = [];
      for (let k = 1; k < buffers.length; ++k) {
        const before = buffers[k - 1];
        out.push(buffers[k].when - (before.when + before.data.length / before.rate));
      }
      return out;
    },
  };
})();`;

module.exports = { audioProbe };
