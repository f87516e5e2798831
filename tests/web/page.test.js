// The browser page as a player meets it, in headless Chromium: the start screen, whole games
// typed key by key, the keys it must ignore, the phone's text field, the settings it keeps,
// and the music as scheduled on the audio context.

'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const { pathToFileURL } = require('node:url');

const { audioProbe } = require('./audio_probe.js');
const { Browser } = require('./browser.js');

const pagePath = process.env.QUOBB_PAGE || path.join(__dirname, '../../build-web/quobb.html');
const goldenDir = process.env.QUOBB_GOLDEN || path.join(__dirname, '../golden');
const pageUrl = pathToFileURL(pagePath).href;

const golden = (name) => fs.readFileSync(path.join(goldenDir, name), 'utf8');
const goldenLines = (name) => golden(name).replace(/\n$/, '').split('\n');

let browser;
before(async () => { browser = await Browser.launch(); });
after(async () => { if (browser) await browser.close(); });

async function openPage(query = '', options = {}) {
  const page = await browser.newPage();
  await page.send('Emulation.setDeviceMetricsOverride', { width: 1024, height: 768, deviceScaleFactor: 1, mobile: false });
  await page.open(pageUrl + query, options);
  await page.forgetKeptGame(options.forget);
  await page.waitFor("QuobbPage.state() === 'start'");
  return page;
}

async function clickOn(page, selector) {
  const r = await page.evaluate(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; })()`);
  for (const type of ['mousePressed', 'mouseReleased']) {
    await page.send('Input.dispatchMouseEvent', { type, x: r.x, y: r.y, button: 'left', clickCount: 1 });
  }
}

async function playKeys(page, keys) {
  for (const ch of keys) await page.press(ch);
}

const screenText = (page) => page.evaluate('QuobbPage.screenText()');
const transcriptText = (page) => page.evaluate(
  "Array.from(document.getElementById('transcript').children, (e) => e.textContent)");
const gameLines = (page) => page.evaluate('QuobbPage.lines');

function assertQuiet(page) {
  assert.deepEqual(page.errors, [], 'nothing reached the console');
  assert.deepEqual(page.requests.filter((r) => r.afterLoad).map((r) => r.url), [], 'no request after load');
}

// The lines the live region was given are the game's plain-text transcript.
function assertTranscript(lines, goldenName) {
  assert.deepEqual(lines, goldenLines(goldenName));
}

describe('the file', () => {
  test('is one self-contained page of at most 400 KB', () => {
    const html = fs.readFileSync(pagePath, 'utf8');
    assert.ok(html.length <= 400 * 1024, `${html.length} bytes`);
    // Nothing is loaded from anywhere else: every src or href is inline.
    const references = [...html.matchAll(/\b(?:src|href)\s*=\s*["']([^"']*)["']/g)].map((m) => m[1]);
    assert.deepEqual(references.filter((r) => !r.startsWith('data:')), []);
  });
});

describe('served by a static web server', () => {
  test('the page is the only request, and the game plays', async () => {
    const served = [];
    const server = http.createServer((request, response) => {
      served.push(request.url);
      if (request.url.split('?')[0] !== '/quobb.html') { response.writeHead(404).end(); return; }
      response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }).end(fs.readFileSync(pagePath));
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    try {
      const page = await browser.newPage();
      await page.open(`http://127.0.0.1:${server.address().port}/quobb.html?fast`);
      await page.waitFor("QuobbPage.state() === 'start'");
      await page.press('x');
      await page.waitFor("QuobbPage.lines.includes('YOUR ROOM.')");
      assert.deepEqual(served, ['/quobb.html?fast']);
      assertQuiet(page);
    } finally {
      server.close();
    }
  });
});

describe('start screen', () => {
  test('opens on one line on blue and starts the title on the first key', async () => {
    const page = await openPage('?fast');
    const lines = (await screenText(page)).split('\n');
    assert.equal(lines.length, 25);
    assert.deepEqual(lines.filter((l) => l.trim() !== '').map((l) => l.trim()), ['PRESS ANY KEY OR CLICK TO START']);
    assert.equal(await page.evaluate("document.getElementById('screen').getAttribute('aria-label') !== null"), true);
    assert.equal(await page.evaluate("document.getElementById('transcript').getAttribute('aria-live')"), 'polite');

    await page.press('Shift');  // a modifier alone starts nothing
    assert.equal(await page.evaluate('QuobbPage.state()'), 'start');
    await page.press('q');
    await page.waitFor("QuobbPage.lines.includes('YOUR ROOM.')");
    assert.equal(await page.evaluate('QuobbPage.state()'), 'playing');
    assertQuiet(page);
  });

  test("shows the build's version, the one project() gives", async () => {
    const version = process.env.QUOBB_VERSION
      || fs.readFileSync(path.join(__dirname, '../../CMakeLists.txt'), 'utf8').match(/project\(quobb VERSION (\S+)/)[1];
    const page = await openPage('?fast');
    assert.equal(await page.evaluate("document.getElementById('version').textContent"), `quobb ${version}`);
    assert.ok(await page.evaluate("document.getElementById('version').getBoundingClientRect().width > 0"), 'it is seen');
    assertQuiet(page);
  });

  test('?skip-title starts in the first room, with nothing of the title before it', async () => {
    const page = await openPage('?fast&skip-title');
    await page.press('q');
    await page.waitFor("QuobbPage.lines.includes('YOUR ROOM.')");
    const lines = await page.evaluate('QuobbPage.lines');
    assert.equal(lines[0], 'YOU KNOW THERE IS GOLD SOMEWHERE IN THIS HOUSE!');
    assert.equal(lines.some((l) => l.includes('STROLK')), false);
    assertQuiet(page);
  });

  test('a click starts it too', async () => {
    const page = await openPage('?fast');
    for (const type of ['mousePressed', 'mouseReleased']) {
      await page.send('Input.dispatchMouseEvent', { type, x: 512, y: 384, button: 'left', clickCount: 1 });
    }
    await page.waitFor("QuobbPage.lines.includes('YOUR ROOM.')");
    assertQuiet(page);
  });
});

describe('the picture', () => {
  // Written next to the page (QUOBB_SCREENSHOTS to choose the folder), for a person to look at.
  test('screenshots of the title and the first room', async () => {
    const folder = process.env.QUOBB_SCREENSHOTS || path.join(path.dirname(pagePath), 'screenshots');
    fs.mkdirSync(folder, { recursive: true });
    const page = await openPage('?fast');
    await page.press('x');
    await page.waitFor("QuobbPage.lines.includes('YOUR ROOM.')");
    await page.screenshot(path.join(folder, 'web_first_room.png'));
    const title = await openPage('', {});
    await title.press('x');
    await title.waitFor("QuobbPage.screenText().includes('BY WIMB STROLK')", 60000, 100);
    await title.screenshot(path.join(folder, 'web_title.png'));
    for (const name of ['web_first_room.png', 'web_title.png']) {
      assert.ok(fs.statSync(path.join(folder, name)).size > 1000);
    }
    assertQuiet(page);
    assertQuiet(title);
  });

  test('is drawn in the text palette, its border filling the page', async () => {
    const page = await openPage('?fast&scaling=whole');
    await page.waitFor('QuobbPage.firstFrameMillis !== null', 5000);
    assert.equal(await page.evaluate('getComputedStyle(document.body).backgroundColor'), 'rgb(85, 85, 255)');
    const colours = await page.evaluate(`(() => {
      const c = document.getElementById('screen');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      const seen = {};
      for (let i = 0; i < d.length; i += 4) {
        const key = ((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]).toString(16).padStart(6, '0');
        seen[key] = (seen[key] || 0) + 1;
      }
      return seen;
    })()`);
    // Light grey text on blue in the light blue border, and nothing in between: at whole
    // multiples only, sharp pixels.
    assert.deepEqual(Object.keys(colours).sort(), ['0000aa', '5555ff', 'aaaaaa']);
    assert.ok(colours.aaaaaa > 31 * 10, `${colours.aaaaaa} text pixels`);
    assertQuiet(page);
  });

  test("the cursor blinks while the game waits for a key, and none is left at the end", async () => {
    const page = await openPage('?fast&scaling=whole');
    await page.press('x');
    await page.waitFor("QuobbPage.lines.includes('YOUR ROOM.')");
    // The prompt is on row 8; the cursor after it covers scan lines 13 and 14 of column 2, in
    // the cell's light grey: an element over the picture, which the browser blinks. Its box is
    // read back in the picture's own 720x400 pixels, wherever the module placed the picture.
    const cursor = `(() => { const c = document.getElementById('cursor'), s = getComputedStyle(c);
      const canvas = document.getElementById('screen').getBoundingClientRect(), r = c.getBoundingClientRect();
      const p = QuobbPage.place(), ratio = window.devicePixelRatio || 1;
      const x = (v) => ((v - canvas.left) * ratio - p.x) / p.width * 720;
      const y = (v) => ((v - canvas.top) * ratio - p.y) / p.height * 400;
      return { shown: !c.hidden && s.display !== 'none', opacity: s.opacity, colour: s.backgroundColor,
               box: [x(r.left), y(r.top), r.width * ratio / p.width * 720, r.height * ratio / p.height * 400]
                 .map((v) => Math.round(v)) }; })()`;
    const first = await page.evaluate(cursor);
    assert.equal(first.shown, true);
    assert.deepEqual(first.box, [9, 7 * 16 + 13, 9, 2]);
    assert.equal(first.colour, 'rgb(170, 170, 170)');
    const seen = new Set();
    for (let i = 0; i < 40 && seen.size < 2; ++i) {
      seen.add((await page.evaluate(cursor)).opacity);
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
    assert.deepEqual([...seen].sort(), ['0', '1']);
    // The canvas holds no cursor of its own: under it, the cell's blue. At 720x540 picture row
    // r is drawn on row floor((r + 0.5) * 1.35).
    assert.equal(await page.evaluate(`(() => {
      const p = QuobbPage.place(), context = document.getElementById('screen').getContext('2d');
      return [12, 13, 14, 15].every((line) => {
        const d = context.getImageData(p.x + 13, p.y + Math.floor((7 * 16 + line + 0.5) * 1.35), 1, 1).data;
        return d[0] === 0 && d[1] === 0 && d[2] === 0xaa;
      }); })()`), true);

    await playKeys(page, golden('ride_without_gas_ends_on_top_step.keys'));
    await page.waitFor("QuobbPage.state() === 'ended'");
    assert.equal((await page.evaluate(cursor)).shown, false, 'no cursor under the last words');
    assertQuiet(page);
  });
});

describe('the picture at every size', () => {
  // The canvas's pixels at each size against the frames the window's code draws (the native
  // tests check the same file): the page and the window are the same to the pixel.
  const frames = Object.fromEntries(goldenLines('start_screen_frames.txt').map((line) => line.split(' ')));
  const sizes = [[400, 300], [640, 480], [719, 539], [720, 540], [1000, 700], [1440, 1080], [1920, 1080]];
  const canvasHash = `(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let h = 2166136261;
    for (let i = 0; i < d.length; i += 4) {
      h = Math.imul(h ^ d[i], 16777619) >>> 0;
      h = Math.imul(h ^ d[i + 1], 16777619) >>> 0;
      h = Math.imul(h ^ d[i + 2], 16777619) >>> 0;
    }
    return h.toString(16).padStart(8, '0');
  })()`;

  for (const query of ['', '?scaling=whole']) {
    test(`is the window's frame at each size${query ? ', at whole multiples only' : ''}`, async () => {
      const page = await openPage(query);
      const controls = await page.evaluate("document.getElementById('controls').offsetHeight + 16");
      for (const [width, height] of sizes) {
        // Under 640 CSS pixels the page shows its text view: the small sizes are reached
        // zoomed out instead, two CSS pixels to a device pixel.
        const zoom = width < 640 ? 2 : 1;
        await page.send('Emulation.setDeviceMetricsOverride',
                        { width: width * zoom, height: height * zoom + controls, deviceScaleFactor: 1 / zoom, mobile: false });
        const size = `${width}x${height}`;
        await page.waitFor(`(() => { const c = document.getElementById('screen');
          return c.width === ${width} && c.height === ${height}; })()`);
        const place = await page.evaluate('QuobbPage.place()');
        assert.equal(place.width * 3, place.height * 4, `${size}: 4:3`);
        const border = Math.ceil(height * 0.02);
        assert.ok(place.x >= border && place.y >= border && width - place.x - place.width >= border &&
                  height - place.y - place.height >= border, `${size}: a border all round: ${JSON.stringify(place)}`);
        const key = size + (query ? '-whole' : '');
        let hash = '';
        for (let i = 0; i < 40 && hash !== frames[key]; ++i) {
          await new Promise((resolve) => setTimeout(resolve, 25));
          hash = await page.evaluate(canvasHash);
        }
        assert.equal(hash, frames[key], `${key}: the canvas is not the window's frame`);
      }
      assertQuiet(page);
    });
  }
});

describe('whole games in fast mode', () => {
  test('a ride without gas ends on the top step, and PLAY AGAIN starts a new game', async () => {
    const page = await openPage('?fast');
    await page.press(' ');
    await playKeys(page, golden('ride_without_gas_ends_on_top_step.keys'));
    await page.waitFor("QuobbPage.state() === 'ended'");
    assertTranscript(await gameLines(page), 'ride_without_gas_ends_on_top_step.plain');
    const region = await transcriptText(page);
    assert.deepEqual(region.slice(-3), (await gameLines(page)).slice(-3), 'the live region has the last lines');
    assert.equal(await page.evaluate("document.getElementById('again').checkVisibility()"), true);

    const before = (await gameLines(page)).length;
    await page.evaluate("document.getElementById('again').click()");
    await page.waitFor(`QuobbPage.lines.slice(${before}).includes('YOUR ROOM.')`);
    assert.deepEqual((await gameLines(page)).slice(before, before + 3), goldenLines('winning_game.plain').slice(0, 3),
                     'the new game starts with the title');
    assert.equal(await page.evaluate('QuobbPage.state()'), 'playing');
    assert.equal(await page.evaluate("document.getElementById('again').checkVisibility()"), false);
    assertQuiet(page);
  });

  test('the winning game ends on CONQUERED', async () => {
    const page = await openPage('?fast');
    await page.press('Enter');
    await playKeys(page, golden('winning_game.keys'));
    await page.waitFor("QuobbPage.state() === 'ended'", 60000);
    assertTranscript(await gameLines(page), 'winning_game.plain');
    assert.equal(await screenText(page), golden('winning_game.screen').replace(/\n$/, ''));
    assertQuiet(page);
  });
});

describe('links that share a game', () => {
  test('a game played by hand gives a link that replays it, key for key', async () => {
    const page = await openPage('?fast');
    await page.press(' ');
    await playKeys(page, golden('ride_without_gas_ends_on_top_step.keys'));
    await page.waitFor("QuobbPage.state() === 'ended'");
    const link = await page.evaluate('QuobbPage.shareLink()');
    assert.equal(await page.evaluate("document.getElementById('share').href"), link);
    assert.match(link, /#replay=[A-Za-z0-9_-]+$/);

    const again = await openPage(link.slice(link.indexOf('?')));
    await again.press(' ');
    await again.waitFor("QuobbPage.state() === 'ended'");
    assertTranscript(await gameLines(again), 'ride_without_gas_ends_on_top_step.plain');
    assert.equal(await again.evaluate('QuobbPage.shareLink()'), link, 'the replay records the same keys');
    assertQuiet(again);
  });

  test('the link at the end reads at 4.5:1 at least, and Copy puts it on the clipboard', async () => {
    await browser.send('Browser.grantPermissions', { permissions: ['clipboardReadWrite', 'clipboardSanitizedWrite'] });
    const page = await openPage('?fast');
    await page.press(' ');
    await playKeys(page, golden('ride_without_gas_ends_on_top_step.keys'));
    await page.waitFor("QuobbPage.state() === 'ended'");
    const contrast = await page.contrastOf('#share');
    assert.ok(contrast >= 4.5, `${contrast.toFixed(2)}:1`);
    const link = await page.evaluate('QuobbPage.shareLink()');
    await page.evaluate("navigator.clipboard.writeText('something else')");
    await page.evaluate("document.getElementById('copy').click()");
    await page.waitFor("document.getElementById('copy').textContent === 'Copied'", 5000);
    assert.equal(await page.evaluate('navigator.clipboard.readText()'), link);
    assert.equal(await page.evaluate('document.activeElement.id'), 'again', 'Enter still plays again');
    assertQuiet(page);
  });

  test('a replay says from its start that it is a shared game, and the game after it does not', async () => {
    const recording = 'quobb-recording 1\n' + [...'TAKE GLASS\n'].map((ch, k) =>
      `${10 * k} ${ch === '\n' ? 'ENTER' : `C ${ch.charCodeAt(0).toString(16).toUpperCase()}`}`).join('\n') + '\n';
    const page = await openPage(`?fast#replay=${Buffer.from(recording).toString('base64url')}`);
    const notice = "document.getElementById('notice').hidden ? '' : document.getElementById('notice').textContent";
    assert.match(await page.evaluate(notice), /^A shared game\b/, 'said on the start screen');
    await page.press(' ');
    await page.waitFor("QuobbPage.state() === 'ended'");
    assert.ok((await gameLines(page)).includes('TAKEN.'), 'the replay played');
    assert.match(await page.evaluate(notice), /^A shared game\b/, 'said through the replay');
    await page.evaluate("document.getElementById('again').click()");
    await page.waitFor("QuobbPage.state() === 'playing'");
    assert.equal(await page.evaluate(notice), '', 'a game of your own is no shared one');
    assertQuiet(page);
  });

  test("a link whose recording is bad says so in a player's words, keeps which line for its maker, and the keyboard plays", async () => {
    const bad = Buffer.from('quobb-recording 1\n5 C 41\n3 ENTER\n').toString('base64url');
    const page = await openPage(`?fast#replay=${bad}`);
    const said = "(() => { const n = document.getElementById('notice');" +
      " return n.hidden ? null : { text: n.textContent, detail: n.querySelector('[title]')?.title }; })()";
    const before = await page.evaluate(said);
    assert.ok(before, 'said before the game starts');
    await page.press(' ');
    await page.waitFor("QuobbPage.lines.includes('YOUR ROOM.')");
    const notice = await page.evaluate(said);
    assert.deepEqual(notice, before);
    assert.match(notice.text, /^This link's game could not be replayed\b.*new game/);
    assert.doesNotMatch(notice.text, /line \d|recording|time goes back/, 'no words of the program');
    assert.match(notice.detail, /line 3: the time goes back/);
    await playKeys(page, 'TAKE GLASS\n');
    await page.waitFor("QuobbPage.lines.includes('TAKEN.')");
    assertQuiet(page);
  });
});

describe('a notice', () => {
  // A shared game (without the title, short in real time) in a browser without Web Audio: two
  // notices, from the start screen on.
  const replay = '#replay=' + Buffer.from('quobb-recording 2\noption skip-title\n10 C 4c\n20 ENTER\n').toString('base64url');
  const boxes = (page) => page.evaluate(`(() => {
    const box = (s) => { const r = document.querySelector(s).getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; };
    const c = document.getElementById('screen').getBoundingClientRect(), p = QuobbPage.place();
    return { place: p, picture: { left: c.left + p.x, top: c.top + p.y, right: c.left + p.x + p.width, bottom: c.top + p.y + p.height },
             notice: document.getElementById('notice').checkVisibility() ? box('#notice') : null, controls: box('#controls'),
             end: document.getElementById('end').checkVisibility() ? box('#end') : null }; })()`);
  const overlap = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;

  for (const [width, height] of [[1280, 800], [1024, 768], [1920, 1080]]) {
    test(`${width}x${height}: takes none of the picture's room, and covers nothing`, async () => {
      const metrics = { width, height, deviceScaleFactor: 1, mobile: false };
      const plain = await browser.newPage();
      await plain.send('Emulation.setDeviceMetricsOverride', metrics);
      await plain.open(pageUrl);
      await plain.waitFor("QuobbPage.state() === 'start'");
      const without = await boxes(plain);
      assert.equal(without.notice, null);
      const page = await browser.newPage();
      await page.send('Emulation.setDeviceMetricsOverride', metrics);
      await page.open(pageUrl + replay, { beforeLoad: 'delete window.AudioContext; delete window.webkitAudioContext;' });
      await page.waitFor("QuobbPage.state() === 'start'");
      for (const when of ['start', 'end']) {
        if (when === 'end') {
          await page.press(' ');
          await page.waitFor("QuobbPage.state() === 'ended'", 60000, 100);
        }
        const seen = await boxes(page);
        assert.equal(await page.evaluate("document.getElementById('notice').children.length"), 2, when);
        // (At the end, PLAY AGAIN and the link go above the controls where they do not fit
        // beside them and the notice, and the picture makes room for them.)
        if (when === 'start') assert.deepEqual(seen.place, without.place, 'the picture keeps its size and place');
        for (const other of ['picture', 'controls', 'end']) {
          if (seen[other]) assert.ok(!overlap(seen.notice, seen[other]), `${when}: the notice over the ${other}: ${JSON.stringify(seen)}`);
        }
        assert.ok(seen.notice.left >= 0 && seen.notice.bottom <= height, JSON.stringify(seen.notice));
        assert.ok(await page.contrastOf('#notice') >= 4.5);
      }
      assert.deepEqual(page.errors, []);
      for (const p of [plain, page]) {
        const { targetInfo } = await p.send('Target.getTargetInfo');
        await browser.send('Target.closeTarget', { targetId: targetInfo.targetId });
      }
    });
  }
});

describe('long games and bad links', () => {
  // A recording of `bytes` or more: the command `command` typed again and again, 10 ms a key.
  function longRecording(bytes, command) {
    const keys = [...command].map((ch) => `C ${ch.charCodeAt(0).toString(16)}`).concat('ENTER');
    const lines = ['quobb-recording 2', 'option skip-title', 'option caps'];
    let size = 0, time = 100;
    while (size < bytes) {
      for (const key of keys) {
        const line = `${time} ${key}`;
        lines.push(line);
        size += line.length + 1;
        time += 10;
      }
    }
    return lines.join('\n') + '\n';
  }
  const noticeOf = "(() => { const n = document.getElementById('notice');" +
    " return n.hidden ? null : { text: n.textContent, detail: n.querySelector('[title]')?.title }; })()";

  test('a kept game of 2 MB is offered, played again and played on', async () => {
    const kept = longRecording(2 * 1024 * 1024, 'L');
    const first = await openPage('?fast');
    await first.evaluate(`localStorage.setItem('quobb.game', ${JSON.stringify(kept)})`);
    const page = await browser.newPage();
    await page.send('Emulation.setDeviceMetricsOverride', { width: 1024, height: 768, deviceScaleFactor: 1, mobile: false });
    await page.open(pageUrl + '?fast');
    await page.waitFor("QuobbPage.state() === 'start'");
    assert.equal(await page.evaluate("document.getElementById('resume').checkVisibility()"), true);
    await page.press('Enter');
    await page.waitFor("QuobbPage.state() === 'playing' && QuobbPage.screenText().split('\\n').includes('>')", 60000);
    const rooms = await page.evaluate("QuobbPage.lines.filter((l) => l === 'YOUR ROOM.').length");
    assert.ok(rooms > 50000, `${rooms} rooms`);
    await playKeys(page, 'TAKE GLASS\n');
    await page.waitFor("QuobbPage.lines.slice(-3).includes('TAKEN.')", 10000);
    // The game goes on being kept, the new keys at the end.
    await page.waitFor("/\\d+ ENTER\\n$/.test(localStorage.getItem('quobb.game')) && localStorage.getItem('quobb.game').length > " + kept.length);
    assertQuiet(page);
    await page.evaluate("localStorage.removeItem('quobb.game')");
  });

  test('a link of 2 MB replays its game to the end, and PLAY AGAIN plays a new one', async () => {
    // As long as Chromium opens: 2 MiB for the whole address.
    const base = pageUrl + '?fast#replay=';
    const recording = longRecording(Math.floor((2 * 1024 * 1024 - base.length) * 3 / 4) - 200, 'INV');
    const link = '?fast#replay=' + Buffer.from(recording).toString('base64url');
    assert.ok(base.length + link.length - '?fast#replay='.length > 2 * 1000 * 1000);
    const page = await openPage(link);
    assert.match((await page.evaluate(noticeOf)).text, /^A shared game\b/);
    await page.press(' ');
    await page.waitFor("QuobbPage.state() === 'ended'", 60000);
    const lines = await gameLines(page);
    assert.ok(lines.filter((l) => l === '>INV').length > 10000);
    await page.press('Enter');
    await page.waitFor("QuobbPage.state() === 'playing' && QuobbPage.lines.slice(-1)[0] === 'THE GLASS IS HERE.'", 30000);
    assertQuiet(page);
  });

  test('should the module stop on an error, the page says so, forgets the kept game, and PLAY AGAIN begins anew', async () => {
    const page = await openPage('?fast&skip-title');
    await page.press(' ');
    await page.waitFor("QuobbPage.lines.includes('YOUR ROOM.')");
    await playKeys(page, 'L\n');
    await page.waitFor("QuobbPage.lines.includes('>L') && localStorage.getItem('quobb.game') !== null");
    // Emscripten's own abort, as a fault in the module would call it.
    await page.evaluate("try { abort('a fault') } catch (e) { /* thrown to the caller */ }");
    assert.equal(await page.evaluate('QuobbPage.state()'), 'ended');
    assert.equal(await page.evaluate("document.getElementById('notice').textContent"),
                 'The game stopped on an error. PLAY AGAIN begins a new one.');
    assert.equal(await page.evaluate("localStorage.getItem('quobb.game')"), null, 'the next visit does not stop on it');
    assert.equal(await page.evaluate('document.activeElement.id'), 'again');
    page.loaded = false;
    const loaded = new Promise((resolve) => page.loadWaiters.push(resolve));
    await page.press('Enter');
    await loaded;
    await page.waitFor("QuobbPage.state() === 'start' && document.getElementById('notice').hidden");
    assert.deepEqual(page.errors.filter((e) => !/Aborted\(a fault\)/.test(e)), []);
  });

  // Each is said as a bad link is, with what is wrong for whoever made it, and the keyboard plays.
  const bad = [
    { name: 'characters that base64url does not use', hash: '#replay=cXVvYmI$LXJlY29yZGluZw', detail: /characters that base64url does not use/ },
    { name: 'a character of another script', hash: '#replay=cXVvYmI%C3%A9', detail: /characters that base64url does not use/ },
    { name: 'no recording', hash: '#replay=', detail: /no recording/ },
    { name: 'a cut that leaves no whole byte', hash: '#replay=cXVvYmIt' + 'A', detail: /not whole base64url/ },
    { name: 'a NUL inside', hash: '#replay=' + Buffer.from('quobb-recording 1\n10 C 4c\0\n20 ENTER\n').toString('base64url'), detail: /line 2/ },
  ];
  for (const c of bad) {
    test(`a link with ${c.name} says it could not be replayed, and a new game plays`, async () => {
      const page = await openPage('?fast' + c.hash);
      const notice = await page.evaluate(noticeOf);
      assert.ok(notice, 'said before the game starts');
      assert.match(notice.text, /^This link's game could not be replayed\b.*new game/);
      assert.match(notice.detail, c.detail);
      await page.press(' ');
      await page.waitFor("QuobbPage.lines.includes('YOUR ROOM.')");
      await playKeys(page, 'TAKE GLASS\n');
      await page.waitFor("QuobbPage.lines.includes('TAKEN.')");
      assertQuiet(page);
    });
  }
});

describe('keys', () => {
  test('editing keys work, every other key is ignored and does nothing to the page', async () => {
    const page = await openPage('?fast');
    await page.press('x');
    await page.waitFor("QuobbPage.lines.includes('YOUR ROOM.')");
    await page.evaluate(`window.__keys = [];
      window.addEventListener('keydown', (e) => window.__keys.push([e.key, e.defaultPrevented]));`);
    const rooms = () => page.evaluate("QuobbPage.lines.filter((l) => l === 'YOUR ROOM.').length");
    const shown = await rooms();

    await playKeys(page, 'ZZZ');
    await page.press('Escape');                    // the whole line goes
    await playKeys(page, 'LOX');
    await page.press('Backspace');
    await page.press('ArrowLeft');                 // erases like Backspace
    // (Tab is the browser's, to reach the controls: see the focus table.)
    for (const key of ['ArrowUp', 'ArrowDown', 'PageDown', 'F5']) await page.press(key);
    await playKeys(page, 'OOK\n');
    await page.waitFor(`QuobbPage.lines.filter((l) => l === 'YOUR ROOM.').length === ${shown + 1}`);
    assert.ok((await gameLines(page)).includes('>LOOK'));

    const keys = await page.evaluate('window.__keys');
    assert.ok(keys.length >= 15);
    assert.deepEqual(keys.filter(([, prevented]) => !prevented), [], 'every key is kept from the browser');
    assert.equal(await page.evaluate('window.scrollY + document.scrollingElement.scrollTop'), 0);
    assert.equal(await page.evaluate('location.href'), pageUrl + '?fast');
    assertQuiet(page);
  });

  test("a phone's keyboard types through the hidden text field", async () => {
    const page = await openPage('?fast');
    await page.press('x');
    await page.waitFor("QuobbPage.lines.includes('YOUR ROOM.')");
    await page.evaluate("document.getElementById('keys').focus()");
    await page.send('Input.insertText', { text: 'INV' });
    await page.press('Enter');
    await page.waitFor("QuobbPage.lines.includes('>INV')");
    assert.equal(await page.evaluate("document.getElementById('keys').value"), '');
    assertQuiet(page);
  });
});

describe('caps', () => {
  const caps = (page) => page.evaluate(`(() => { const b = document.getElementById('caps');
    return { text: b.textContent, pressed: b.getAttribute('aria-pressed') }; })()`);

  // Lower case typed: with caps the game reads upper case and answers; without, the line is
  // one it does not know, and the prompt just comes back.
  const cases = [
    { query: '?fast&skip-title', name: 'on at first', on: true },
    { query: '?fast&skip-title&caps=1', name: '?caps=1', on: true },
    { query: '?fast&skip-title&caps=0', name: '?caps=0', on: false },
  ];
  for (const c of cases) {
    test(`${c.name}: CAPS shows it, and lower case is ${c.on ? 'taken as upper case' : 'left as it is'}`, async () => {
      const page = await openPage(c.query, { forget: ['quobb.game', 'quobb.caps'] });
      assert.deepEqual(await caps(page), c.on ? { text: 'CAPS ON', pressed: 'true' } : { text: 'CAPS OFF', pressed: 'false' });
      await page.press(' ');
      await page.waitFor("QuobbPage.lines.includes('YOUR ROOM.')");
      await playKeys(page, 'take glass\nL\n');
      await page.waitFor("QuobbPage.lines.includes('>L')");
      const lines = await gameLines(page);
      const after = lines.slice(lines.indexOf(c.on ? '>TAKE GLASS' : '>take glass'));
      assert.deepEqual(after.slice(0, 3), c.on ? ['>TAKE GLASS', 'TAKEN.', '>L'] : ['>take glass', '>L', 'YOUR ROOM.']);
      assertQuiet(page);
    });
  }

  test('CAPS pressed in the middle of a line changes the letters after it, and the link replays it so', async () => {
    const page = await openPage('?fast&skip-title&caps=0');
    await page.press(' ');
    await page.waitFor("QuobbPage.lines.includes('YOUR ROOM.')");
    await playKeys(page, 'TAKE ');
    await clickOn(page, '#caps');
    assert.deepEqual(await caps(page), { text: 'CAPS ON', pressed: 'true' });
    await playKeys(page, 'glass\n');
    await page.waitFor("QuobbPage.lines.includes('TAKEN.')");
    await clickOn(page, '#caps');
    assert.deepEqual(await caps(page), { text: 'CAPS OFF', pressed: 'false' });
    await playKeys(page, 'drop glass\nDROP GLASS\n');
    await page.waitFor("QuobbPage.lines.includes('DROPPED.')");
    const lines = await gameLines(page);
    assert.deepEqual(lines.slice(lines.indexOf('>TAKE GLASS')), ['>TAKE GLASS', 'TAKEN.', '>drop glass', '>DROP GLASS', 'DROPPED.']);

    // Played again from the link, whatever CAPS says now: the same lines.
    const link = await page.evaluate('QuobbPage.shareLink()');
    const again = await openPage(link.slice(link.indexOf('?')).replace('caps=0', 'caps=1'));
    await again.press(' ');
    await again.waitFor("QuobbPage.state() === 'ended'");
    const replayed = await gameLines(again);
    assert.deepEqual(replayed.slice(replayed.indexOf('>TAKE GLASS'), replayed.indexOf('DROPPED.') + 1),
                     lines.slice(lines.indexOf('>TAKE GLASS')));
    assertQuiet(page);
    assertQuiet(again);
    await page.evaluate("localStorage.removeItem('quobb.caps')");
  });
});

describe('a game kept for the next visit', () => {
  // Pages that keep what the last one left, unlike openPage's.
  async function visit(query = '?fast&skip-title') {
    const page = await browser.newPage();
    await page.send('Emulation.setDeviceMetricsOverride', { width: 1024, height: 768, deviceScaleFactor: 1, mobile: false });
    await page.open(pageUrl + query);
    await page.waitFor("QuobbPage.state() === 'start'");
    return page;
  }
  const offered = (page) => page.evaluate("document.getElementById('resume').checkVisibility()");
  const kept = (page) => page.evaluate("localStorage.getItem('quobb.game')");

  test('is offered on opening: Continue plays it again at once and goes on, New game forgets it', async () => {
    const first = await openPage('?fast&skip-title');
    assert.equal(await offered(first), false);
    await first.press(' ');
    await first.waitFor("QuobbPage.lines.includes('YOUR ROOM.')");
    await playKeys(first, 'TAKE GLASS\nN\n');
    await first.waitFor("QuobbPage.lines.includes('THE TOP OF THE STAIRS')");
    const played = await gameLines(first);
    assert.match(await kept(first), /^quobb-recording 2\n(option .*\n)*(\d+ [A-Z]+( [0-9a-f]+)?\n)+$/);
    assert.equal(await first.evaluate("document.getElementById('resume').hidden"), true);

    const second = await visit();
    assert.equal(await offered(second), true);
    assert.equal(await second.evaluate('document.activeElement.id'), 'continue');
    assert.deepEqual((await screenText(second)).split('\n').map((l) => l.trim()).filter(Boolean),
                     ['CONTINUE YOUR GAME, OR BEGIN A NEW ONE?']);
    await second.press('x');  // a key chooses nothing
    assert.equal(await second.evaluate('QuobbPage.state()'), 'start');
    await second.press('Enter');
    await second.waitFor(`QuobbPage.lines.length >= ${played.length}`);
    assert.deepEqual((await gameLines(second)).slice(0, played.length), played, 'played again as it was');
    assert.equal(await offered(second), false);
    await playKeys(second, 'INV\n');
    await second.waitFor("QuobbPage.lines.includes('>INV')");
    assert.match(await kept(second), /\n\d+ C 56\n\d+ ENTER\n$/, 'each key is kept as it is typed');

    const third = await visit();
    assert.equal(await offered(third), true);
    await clickOn(third, '#new-game');
    await third.waitFor("QuobbPage.lines.includes('YOUR ROOM.')");
    assert.deepEqual(await gameLines(third), played.slice(0, (await gameLines(third)).length), 'a new game from its start');
    assert.equal(await kept(third), null, 'the old game is forgotten');
    await playKeys(third, 'L\n');
    await third.waitFor("QuobbPage.lines.includes('>L')");
    assert.match(await kept(third), /\n\d+ C 4c\n\d+ ENTER\n$/, 'and the new one kept');
    for (const page of [first, second, third]) assertQuiet(page);
  });

  test("the dialog never covers the screen's own question, at any size", async () => {
    const first = await openPage('?fast&skip-title');
    await first.press(' ');
    await first.waitFor("QuobbPage.lines.includes('YOUR ROOM.')");
    await playKeys(first, 'L\n');
    await first.waitFor("QuobbPage.lines.includes('>L')");
    const sizes = [[800, 600, false], [1280, 800, false], [1024, 768, false], [640, 480, false], [1920, 1080, false],
                   [844, 390, true], [390, 844, true], [360, 640, true]];
    for (const [width, height, phone] of sizes) {
      const page = await browser.newPage();
      await page.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: phone ? 2 : 1, mobile: phone });
      if (phone) await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
      await page.open(pageUrl + '?fast');
      await page.waitFor("QuobbPage.state() === 'start' && document.getElementById('resume').checkVisibility()");
      await page.waitFor('QuobbPage.firstFrameMillis !== null');
      // The question on the picture's row 13, where the picture is shown, and in the text
      // view's prompt line, where that is.
      const seen = await page.evaluate(`new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))).then(() => {
        const box = (r) => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });
        const questions = [], canvas = document.getElementById('screen');
        if (canvas.checkVisibility()) {
          const c = canvas.getBoundingClientRect(), p = QuobbPage.place(), ratio = window.devicePixelRatio, line = p.height / 25 / ratio;
          questions.push({ left: c.left + p.x / ratio, right: c.left + (p.x + p.width) / ratio,
                           top: c.top + p.y / ratio + 12 * line, bottom: c.top + p.y / ratio + 13 * line });
        }
        const prompt = document.getElementById('prompt-line');
        if (prompt.checkVisibility()) questions.push(box(prompt.getBoundingClientRect()));
        return { questions, dialog: box(document.getElementById('resume').getBoundingClientRect()),
                 row: QuobbPage.screenText().split('\\n')[12].trim(), prompt: prompt.checkVisibility() ? prompt.textContent : null };
      })`);
      const size = `${width}x${height}`;
      assert.equal(seen.row, 'CONTINUE YOUR GAME, OR BEGIN A NEW ONE?', size);
      if (seen.prompt !== null) assert.equal(seen.prompt, 'CONTINUE YOUR GAME, OR BEGIN A NEW ONE?', size);
      assert.ok(seen.questions.length > 0, size);
      const { dialog } = seen;
      assert.ok(dialog.left >= 0 && dialog.top >= 0 && dialog.right <= width && dialog.bottom <= height, `${size}: ${JSON.stringify(dialog)}`);
      for (const q of seen.questions) {
        const overlaps = Math.min(q.right, dialog.right) > Math.max(q.left, dialog.left) && Math.min(q.bottom, dialog.bottom) > Math.max(q.top, dialog.top);
        assert.ok(!overlaps, `${size}: the dialog ${JSON.stringify(dialog)} over the question ${JSON.stringify(q)}`);
      }
      assertQuiet(page);
      const { targetInfo } = await page.send('Target.getTargetInfo');
      await browser.send('Target.closeTarget', { targetId: targetInfo.targetId });
    }
    await first.evaluate("localStorage.removeItem('quobb.game')");
  });

  test('a game the storage has no room for says so, leaves no older part of it, and plays on', async () => {
    // Room for the first keys only, as a full storage would have.
    const full = `const setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = function (key, value) {
        if (key === 'quobb.game' && value.length > 100) throw new DOMException('full', 'QuotaExceededError');
        return setItem.call(this, key, value);
      };`;
    const page = await openPage('?fast&skip-title', { beforeLoad: full });
    await page.press(' ');
    await page.waitFor("QuobbPage.lines.includes('YOUR ROOM.')");
    await playKeys(page, 'L\n');
    await page.waitFor("QuobbPage.lines.includes('>L')");
    assert.notEqual(await kept(page), null, 'kept while there is room');
    assert.equal(await page.evaluate("document.getElementById('notice').hidden"), true);
    await playKeys(page, 'TAKE GLASS\n');
    await page.waitFor("QuobbPage.lines.includes('TAKEN.')");
    assert.equal(await kept(page), null, 'no older part of it is left to be offered');
    assert.equal(await page.evaluate("document.getElementById('notice').textContent"),
                 'The browser has no room left to keep this game for your next visit.');
    await playKeys(page, 'INV\n');
    await page.waitFor("QuobbPage.lines.includes('>INV')");
    assertQuiet(page);
  });

  test('a finished game is not offered, nor one the page cannot play on', async () => {
    const page = await openPage('?fast');
    await page.press(' ');
    await playKeys(page, golden('ride_without_gas_ends_on_top_step.keys'));
    await page.waitFor("QuobbPage.state() === 'ended'");
    assert.equal(await kept(page), null);
    assert.equal(await offered(await visit()), false);

    const damaged = await visit();
    await damaged.evaluate("localStorage.setItem('quobb.game', 'quobb-recording 2\\n5 C 41\\n3 ENTER\\n')");
    const after = await visit();
    assert.equal(await offered(after), false);
    const notice = await after.evaluate("document.getElementById('notice').textContent");
    assert.match(notice, /^The game kept from your last visit could not be continued\b/);
    await after.press(' ');
    await after.waitFor("QuobbPage.lines.includes('YOUR ROOM.')");
    assertQuiet(after);
    await after.evaluate("localStorage.removeItem('quobb.game')");
  });

  test('a kept game is played again in silence, then heard on the audio clock where it stands', async () => {
    const keys = golden('winning_game.keys').split('\n');
    const first = await openPage('?fast&skip-title');
    await first.press(' ');
    await playKeys(first, keys.slice(0, 25).join('\n') + '\n');
    await first.waitFor(`QuobbPage.lines.includes(${JSON.stringify('>' + keys[24])})`);
    const page = await browser.newPage();
    await page.send('Emulation.setDeviceMetricsOverride', { width: 1024, height: 768, deviceScaleFactor: 1, mobile: false });
    await page.open(pageUrl + '?speaker=flat', { beforeLoad: audioProbe });
    await page.waitFor("QuobbPage.state() === 'start'");
    await page.press('Enter');
    await page.waitFor(`QuobbPage.lines.includes(${JSON.stringify('>' + keys[24])})`, 10000, 50);
    assert.deepEqual(await page.evaluate('QuobbPage.sounds'), [], 'nothing of the game played again is heard');
    // The first deposit plays its music: never late on the audio clock, and heard soon after.
    await playKeys(page, keys[25] + '\n');
    await page.waitFor('QuobbPage.sounds.length > 0', 10000, 50);
    await page.waitFor('window.__audioProbe.notes().length > 0', 10000, 100);
    assert.deepEqual(await page.evaluate('QuobbPage.lateSamples'), { count: 0, worst: 0 });
    assert.equal(await page.evaluate('window.__audioProbe.buffers.filter((b) => b.late).length'), 0);
    assertQuiet(page);
    await page.evaluate("localStorage.removeItem('quobb.game')");
  });
});

describe('settings', () => {
  test('mute and volume are kept for the next visit', async () => {
    const page = await openPage();
    await page.evaluate(`document.getElementById('mute').click();
      const v = document.getElementById('volume'); v.value = '30'; v.dispatchEvent(new Event('input'));`);
    const again = await openPage();
    assert.equal(await again.evaluate("document.getElementById('volume').value"), '30');
    assert.equal(await again.evaluate("document.getElementById('mute').getAttribute('aria-pressed')"), 'true');
    await again.evaluate(`document.getElementById('mute').click();
      const v = document.getElementById('volume'); v.value = '50'; v.dispatchEvent(new Event('input'));`);
    assertQuiet(again);
  });
});

describe('sound', () => {
  // 1193182 Hz timer; a note tick is 2048 counts; half notes are 582 ticks, 510 of them sounding.
  const tick = 2048 / 1193182;
  const octaveZero = { A: 10847, B: 9642, C: 18078, D: 16070 };
  const openingMusic = ['A', 'B', 'C', 'D'].flatMap((note) =>
    [6, 5, 4, 3, 2, 1].map((octave) => 1193182 / (octaveZero[note] >> octave)));

  function assertOpeningMusic(notes, what) {
    assert.ok(notes.length >= 24, `${what}: ${notes.length} notes`);
    const origin = notes[0].start;
    let worst = 0;
    openingMusic.forEach((frequency, k) => {
      const start = origin + k * 582 * tick, end = start + 510 * tick;
      assert.ok(Math.abs(notes[k].frequency - frequency) / frequency < 0.01,
                `${what}: note ${k + 1} at ${notes[k].frequency} Hz, not ${frequency}`);
      worst = Math.max(worst, Math.abs(notes[k].start - start), Math.abs(notes[k].end - end));
    });
    assert.ok(worst < 0.002, `${what}: a note is ${(worst * 1000).toFixed(3)} ms from its exact time`);
  }

  test('the opening music is scheduled on the audio clock to within 2 ms of its exact time', async () => {
    const page = await openPage('?speaker=flat', { beforeLoad: audioProbe });
    await page.press('m');
    await page.waitFor('QuobbPage.sounds.length >= 24');
    assertOpeningMusic(await page.evaluate('QuobbPage.sounds.slice(0, 24).map((s) => ' +
                                           '({ ...s, end: s.start + s.duration }))'), 'as scheduled');
    // Each chunk of samples is started before the audio clock reaches it, and meets the next
    // without a gap or an overlap.
    await page.waitFor('window.__audioProbe.notes().length >= 24', 10000, 200);
    assertOpeningMusic(await page.evaluate('window.__audioProbe.notes()'), 'as rendered');
    assert.equal(await page.evaluate('window.__audioProbe.buffers.filter((b) => b.late).length'), 0);
    const seams = await page.evaluate('window.__audioProbe.seams()');
    assert.ok(seams.every((gap) => Math.abs(gap) < 1e-9 || gap > 0.1), `seams: ${seams.filter((g) => g !== 0)}`);
    assertQuiet(page);
  });

  test('in real time the title plays its music, then its tones after it, and the game starts', async () => {
    const page = await openPage('', { beforeLoad: audioProbe });
    await page.press('m');
    await page.waitFor("QuobbPage.lines.includes('YOUR ROOM.')", 90000, 250);
    const sounds = await page.evaluate('QuobbPage.sounds');
    const musicEnd = sounds[23].start + 582 * tick;
    const tones = sounds.slice(24);
    assert.ok(tones.length > 0, 'the title sounds its tones');
    assert.deepEqual([...new Set(tones.map((t) => Math.round(t.frequency)))].sort(), [500, 600, 700]);
    for (const t of tones) {
      assert.ok(t.start >= musicEnd - 1e-6, 'a tone waits for the music ahead of it');
      assert.ok(Math.abs(t.duration - 32 * tick) < 1e-9, 'a tone lasts one clock tick');
    }
    const transcript = await gameLines(page);
    assert.deepEqual(transcript, goldenLines('winning_game.plain').slice(0, transcript.length));
    assert.equal(await page.evaluate('window.__audioProbe.buffers.filter((b) => b.late).length'), 0);
    assertQuiet(page);
  });

  test('through the small speaker the music keeps its schedule', async () => {
    const page = await openPage('', { beforeLoad: audioProbe });
    await page.press('m');
    await page.waitFor('QuobbPage.sounds.length >= 24');
    assertOpeningMusic(await page.evaluate('QuobbPage.sounds.slice(0, 24).map((s) => ' +
                                           '({ ...s, end: s.start + s.duration }))'), 'as scheduled');
    assertQuiet(page);
  });
});
