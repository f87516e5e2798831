// The browser page's figures, in headless Chromium: the file's size, the time from the start
// of loading to the first frame, the main thread's busy time while the game waits for a key,
// and the opening music as rendered into the buffers scheduled on the audio context.
//   node bench/web_page.js [build-web/quobb.html]

'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { Browser } = require('../tests/web/browser.js');

const pagePath = path.resolve(process.argv[2] || path.join(__dirname, '../build-web/quobb.html'));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const measureAudio = `(() => {
  window.__measuredSounds = [];
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (when, ...rest) {
    const data = this.buffer.getChannelData(0), rate = this.buffer.sampleRate;
    let peak = 0;
    for (let i = 0; i < data.length; ++i) peak = Math.max(peak, Math.abs(data[i]));
    let first = -1, last = -1;
    for (let i = 0; i < data.length; ++i) if (Math.abs(data[i]) >= peak / 2) { if (first < 0) first = i; last = i; }
    window.__measuredSounds.push({ onset: when + first / rate, end: when + (last + 1) / rate,
                                   lead: when - this.context.currentTime });
    return start.call(this, when, ...rest);
  };
})();`;

async function busySeconds(page) {
  const { metrics } = await page.send('Performance.getMetrics');
  const get = (name) => metrics.find((m) => m.name === name).value;
  return { task: get('TaskDuration'), script: get('ScriptDuration') };
}

(async () => {
  const browser = await Browser.launch();
  try {
    console.log(`file: ${fs.statSync(pagePath).size} bytes`);

    const loads = [];
    for (let i = 0; i < 5; ++i) {
      const page = await browser.newPage();
      await page.open(pathToFileURL(pagePath).href + '?fast');
      loads.push(await page.waitFor('QuobbPage.firstFrameMillis'));
      await page.send('Target.closeTarget', { targetId: (await page.send('Target.getTargetInfo')).targetInfo.targetId })
        .catch(() => {});
    }
    loads.sort((a, b) => a - b);
    console.log(`load to first frame: median ${loads[2].toFixed(1)} ms (of ${loads.map((l) => l.toFixed(0)).join(', ')})`);

    const page = await browser.newPage();
    await page.send('Performance.enable');
    await page.open(pathToFileURL(pagePath).href + '?fast');
    await page.waitFor("QuobbPage.state() === 'start'");
    await page.press('x');
    await page.waitFor("QuobbPage.lines.includes('YOUR ROOM.')");
    await sleep(500);
    const before = await busySeconds(page);
    const seconds = 10;
    await sleep(seconds * 1000);
    const afterWait = await busySeconds(page);
    const share = (afterWait.task - before.task) / seconds;
    console.log(`waiting for a key: main thread busy ${(share * 100).toFixed(3)} % ` +
                `(${((afterWait.task - before.task) * 1000).toFixed(1)} ms of tasks, ` +
                `${((afterWait.script - before.script) * 1000).toFixed(1)} ms of script in ${seconds} s)`);

    const music = await browser.newPage();
    await music.open(pathToFileURL(pagePath).href, { beforeLoad: measureAudio });
    await music.waitFor("QuobbPage.state() === 'start'");
    await music.press('x');
    await music.waitFor('window.__measuredSounds.length >= 24');
    const notes = (await music.evaluate('window.__measuredSounds')).slice(0, 24);
    const tick = 2048 / 1193182;
    let worstStart = 0, worstEnd = 0;
    notes.forEach((n, k) => {
      const start = notes[0].onset + k * 582 * tick;
      worstStart = Math.max(worstStart, Math.abs(n.onset - start));
      worstEnd = Math.max(worstEnd, Math.abs(n.end - (start + 510 * tick)));
    });
    console.log(`opening music: 24 notes over ${((notes[23].end - notes[0].onset)).toFixed(4)} s ` +
                `(exact ${(23 * 582 * tick + 510 * tick).toFixed(4)} s); worst start ${(worstStart * 1e6).toFixed(0)} us, ` +
                `worst end ${(worstEnd * 1e6).toFixed(0)} us from exact; first note scheduled ` +
                `${(notes[0].lead * 1000).toFixed(1)} ms ahead of the audio clock`);
  } finally {
    await browser.close();
  }
})().catch((e) => { console.error(e); process.exit(1); });
