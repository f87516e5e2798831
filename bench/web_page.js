// The browser page's figures, in headless Chromium: the file's size, the time from the start
// of loading to the first frame, the main thread's busy time while the game waits for a key,
// the memory at start and over 50 games, the opening music as rendered into the buffers
// scheduled on the audio context, the same music with the tab hidden for 10 s, and a kept game
// of 2 MB continued.
//   node bench/web_page.js [build-web/quobb.html]

'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { audioProbe } = require('../tests/web/audio_probe.js');
const { Browser } = require('../tests/web/browser.js');

const pagePath = path.resolve(process.argv[2] || path.join(__dirname, '../build-web/quobb.html'));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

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

    let page = await browser.newPage();
    await page.send('Performance.enable');
    await page.open(pathToFileURL(pagePath).href + '?fast');
    await page.waitFor("QuobbPage.state() === 'start'");
    console.log(`memory at start: ${(await page.evaluate('HEAPU8.length')) / 1048576} MiB`);
    await sleep(500);
    const atStart = await busySeconds(page);
    await sleep(20000);
    const atStartAfter = await busySeconds(page);
    console.log(`start screen (nothing blinks): main thread busy ` +
                `${((atStartAfter.task - atStart.task) * 1000).toFixed(1)} ms in 20 s`);
    // At the prompt, in a page of its own: a page open for half a minute has the browser do
    // some housekeeping of its own once (about 8 ms), whatever the page shows.
    const startPage = page;
    page = await browser.newPage();
    await page.send('Performance.enable');
    await page.open(pathToFileURL(pagePath).href + '?fast');
    await page.waitFor("QuobbPage.state() === 'start'");
    await page.press('x');
    await page.waitFor("QuobbPage.lines.includes('YOUR ROOM.')");
    await sleep(500);
    const before = await busySeconds(page);
    const seconds = 20;
    await sleep(seconds * 1000);
    const afterWait = await busySeconds(page);
    const share = (afterWait.task - before.task) / seconds;
    console.log(`waiting for a key: main thread busy ${(share * 100).toFixed(3)} % ` +
                `(${((afterWait.task - before.task) * 1000).toFixed(1)} ms of tasks, ` +
                `${((afterWait.script - before.script) * 1000).toFixed(1)} ms of script in ${seconds} s)`);

    // 50 short games over PLAY AGAIN, typed a line at a time into the text field.
    const keys = fs.readFileSync(path.join(__dirname, '../tests/golden/ride_without_gas_ends_on_top_step.keys'), 'utf8')
      .replace(/\n$/, '').split('\n');
    const figures = [];
    for (let game = 1; game <= 50; ++game) {
      await page.evaluate("document.getElementById('keys').focus()");
      for (const line of keys) {
        await page.send('Input.insertText', { text: line });
        await page.press('Enter');
      }
      await page.waitFor("QuobbPage.state() === 'ended'");
      if (game === 1 || game % 10 === 0) {
        figures.push(`${game}: ${(await page.evaluate('HEAPU8.length')) / 1048576} MiB, ` +
                     `${await page.evaluate('QuobbPage.lines.length')} lines, ` +
                     `${await page.evaluate("document.getElementsByTagName('*').length")} elements`);
      }
      await page.evaluate("document.getElementById('again').click()");
      await page.waitFor("QuobbPage.state() === 'playing' && QuobbPage.lines.slice(-1)[0] === 'THE GLASS IS HERE.'");
    }
    console.log(`after games ${figures.join('; ')}`);
    await startPage.send('Page.close').catch(() => {});

    const music = await browser.newPage();
    await music.open(pathToFileURL(pagePath).href + '?speaker=flat', { beforeLoad: audioProbe });
    await music.waitFor("QuobbPage.state() === 'start'");
    await music.press('x');
    await music.waitFor('window.__audioProbe.notes().length >= 24', 30000, 200);
    const notes = (await music.evaluate('window.__audioProbe.notes()')).slice(0, 24);
    const lead = await music.evaluate('window.__audioProbe.buffers[0].when - QuobbPage.sounds[0].start');
    const tick = 2048 / 1193182;
    let worstStart = 0, worstEnd = 0;
    notes.forEach((n, k) => {
      const start = notes[0].start + k * 582 * tick;
      worstStart = Math.max(worstStart, Math.abs(n.start - start));
      worstEnd = Math.max(worstEnd, Math.abs(n.end - (start + 510 * tick)));
    });
    console.log(`opening music as rendered: 24 notes over ${(notes[23].end - notes[0].start).toFixed(5)} s ` +
                `(exact ${(23 * 582 * tick + 510 * tick).toFixed(5)} s); worst start ${(worstStart * 1e6).toFixed(0)} us, ` +
                `worst end ${(worstEnd * 1e6).toFixed(0)} us from exact (the first buffer starts ${(-lead * 1000).toFixed(2)} ms before its edge)`);

    // The same music as the audio graph rendered it for the speakers, block by block.
    // Notes are 123 ms apart; a shorter gap is a block the recorder got out of step (it
    // happens as the context starts) and is counted below.
    await music.waitFor(`window.__audioProbe.heard.length > 0 &&
      window.__audioProbe.heard[window.__audioProbe.heard.length - 1].when > ${notes[23].end + 0.2}`, 40000, 1000);
    const heard = (await music.evaluate(`window.__audioProbe.notes(0.05, 'heard')`)).slice(0, 24);
    const outOfStep = await music.evaluate(`(() => { const a = window.__audioProbe.heard; let n = 0;
      for (let i = 1; i < a.length; ++i) if (Math.abs(a[i].when - a[i - 1].when - 128 / a[i].rate) > 1e-6) ++n;
      return n; })()`);
    let worstHeard = 0;
    heard.forEach((n, k) => {
      const start = heard[0].start + k * 582 * tick;
      worstHeard = Math.max(worstHeard, Math.abs(n.start - start), Math.abs(n.end - (start + 510 * tick)));
    });
    console.log(`opening music as heard: 24 notes over ${(heard[23].end - heard[0].start).toFixed(5)} s; ` +
                `worst edge ${(worstHeard * 1e6).toFixed(0)} us from exact; first note ` +
                `${((heard[0].start - notes[0].start) * 1e6).toFixed(0)} us from its scheduled time; ` +
                `${outOfStep} recorded blocks out of step`);

    // Hidden from 1 s to 11 s after the start: the game and its music stop, then go on.
    const hidden = await browser.newPage();
    await hidden.open(pathToFileURL(pagePath).href + '?speaker=flat', { beforeLoad: audioProbe });
    await hidden.waitFor("QuobbPage.state() === 'start'");
    const { targetInfo } = await hidden.send('Target.getTargetInfo');
    const { windowId } = await browser.send('Browser.getWindowForTarget', { targetId: targetInfo.targetId });
    const started = Date.now();
    await hidden.press('x');
    await sleep(1000);
    await browser.send('Browser.setWindowBounds', { windowId, bounds: { windowState: 'minimized' } });
    await sleep(10000);
    await browser.send('Browser.setWindowBounds', { windowId, bounds: { windowState: 'normal' } });
    await hidden.waitFor("QuobbPage.lines.includes('YOUR ROOM.')", 120000, 250);
    const toPrompt = (Date.now() - started) / 1000;
    const hiddenNotes = (await hidden.evaluate('window.__audioProbe.notes()')).slice(0, 24);
    let worstHidden = 0;
    hiddenNotes.forEach((n, k) => {
      worstHidden = Math.max(worstHidden, Math.abs(n.start - (hiddenNotes[0].start + k * 582 * tick)));
    });
    const late = await hidden.evaluate('QuobbPage.lateSamples');
    console.log(`hidden 10 s during the title: prompt after ${toPrompt.toFixed(1)} s; ${late.count} sample buffers late ` +
                `(worst ${(late.worst * 1000).toFixed(1)} ms); opening music's worst note ${(worstHidden * 1000).toFixed(3)} ms from exact`);

    // A kept game of 2 MB (83,000 commands of L): Continue to the prompt, played again at once.
    let kept = 'quobb-recording 2\noption skip-title\noption caps\n';
    for (let time = 100; kept.length < 2 * 1024 * 1024; time += 20) kept += `${time} C 4c\n${time + 10} ENTER\n`;
    const keeper = await browser.newPage();
    await keeper.open(pathToFileURL(pagePath).href + '?fast');
    await keeper.evaluate(`localStorage.setItem('quobb.game', ${JSON.stringify(kept)})`);
    const resumed = await browser.newPage();
    await resumed.open(pathToFileURL(pagePath).href + '?fast');
    await resumed.waitFor("QuobbPage.state() === 'start'");
    const continued = Date.now();
    await resumed.press('Enter');
    await resumed.waitFor("QuobbPage.state() === 'playing' && QuobbPage.lines.length > 100000", 120000);
    console.log(`a kept game of ${(kept.length / 1e6).toFixed(1)} MB: played again to its prompt in ` +
                `${((Date.now() - continued) / 1000).toFixed(2)} s, ${await resumed.evaluate('HEAPU8.length') >> 20} MiB of memory`);
    await resumed.evaluate("localStorage.removeItem('quobb.game')");
  } finally {
    await browser.close();
  }
})().catch((e) => { console.error(e); process.exit(1); });
