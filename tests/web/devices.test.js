// The page as players meet it on other devices and in other hands, in headless Chromium:
// keys after every control, composed text, a phone upright and on its side, a hidden tab, a
// browser without sound, a screen reader, a page left waiting, many games in a row.

'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const { pathToFileURL } = require('node:url');

const { audioProbe } = require('./audio_probe.js');
const { Browser } = require('./browser.js');

const pagePath = process.env.QUOBB_PAGE || path.join(__dirname, '../../build-web/quobb.html');
const goldenDir = process.env.QUOBB_GOLDEN || path.join(__dirname, '../golden');
const pageUrl = pathToFileURL(pagePath).href;
const golden = (name) => fs.readFileSync(path.join(goldenDir, name), 'utf8');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const desktop = { width: 1024, height: 768, deviceScaleFactor: 1, mobile: false };
const phoneUpright = { width: 390, height: 844, deviceScaleFactor: 3, mobile: true };
const phoneOnItsSide = { width: 844, height: 390, deviceScaleFactor: 3, mobile: true };

let browser;
before(async () => { browser = await Browser.launch(); });
after(async () => { if (browser) await browser.close(); });

async function openPage(query = '', { screen = desktop, touch = false, beforeLoad } = {}) {
  const page = await browser.newPage();
  await page.send('Emulation.setDeviceMetricsOverride', screen);
  if (touch) await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  await page.open(pageUrl + query, { beforeLoad });
  await page.forgetKeptGame();
  await page.waitFor("QuobbPage.state() === 'start'");
  return page;
}

async function closePage(page) {
  const { targetInfo } = await page.send('Target.getTargetInfo');
  await browser.send('Target.closeTarget', { targetId: targetInfo.targetId });
}

function assertQuiet(page) {
  assert.deepEqual(page.errors, [], 'nothing reached the console');
}

const rectOf = (page, selector) => page.evaluate(`(() => {
  const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height }; })()`);

async function mouse(page, type, x, y) {
  await page.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
}

async function clickOn(page, selector, dx = 0) {
  const r = await rectOf(page, selector);
  await mouse(page, 'mousePressed', r.left + r.width / 2 + dx, r.top + r.height / 2);
  await mouse(page, 'mouseReleased', r.left + r.width / 2 + dx, r.top + r.height / 2);
}

async function dragOn(page, selector, dx) {
  const r = await rectOf(page, selector);
  const x = r.left + r.width / 2, y = r.top + r.height / 2;
  await mouse(page, 'mousePressed', x, y);
  for (let k = 1; k <= 4; ++k) await mouse(page, 'mouseMoved', x + (dx * k) / 4, y);
  await mouse(page, 'mouseReleased', x + dx, y);
}

async function tap(page, selector) {
  const r = await rectOf(page, selector);
  const point = [{ x: r.left + r.width / 2, y: r.top + Math.min(r.height / 2, 40) }];
  await page.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point });
  await page.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

// The picture as the module placed it on the canvas, in CSS pixels of the window, and the
// canvas's own size and border in device pixels.
const pictureOf = (page) => page.evaluate(`(() => {
  const canvas = document.getElementById('screen'), c = canvas.getBoundingClientRect();
  const p = QuobbPage.place(), ratio = window.devicePixelRatio || 1;
  return { left: c.left + p.x / ratio, top: c.top + p.y / ratio, right: c.left + (p.x + p.width) / ratio,
           bottom: c.top + (p.y + p.height) / ratio, width: p.width / ratio, height: p.height / ratio, place: p,
           canvas: { width: canvas.width, height: canvas.height, cssWidth: c.width, border: Math.ceil(canvas.height * 0.02) } };
})()`);

// The game's prompt row on the screen, trailing blanks trimmed.
const promptRow = async (page) => (await page.evaluate('QuobbPage.screenText()')).split('\n').find((l) => l.startsWith('>'));
const volume = (page) => page.evaluate("document.getElementById('volume').value");

async function toFirstRoom(page) {
  await page.press('x');
  await page.waitFor("QuobbPage.lines.includes('YOUR ROOM.')");
}

// A whole game typed a line at a time into the text field, as a phone's keyboard would.
async function typeGame(page, keysFile) {
  await page.evaluate("document.getElementById('keys').focus()");
  for (const line of golden(keysFile).replace(/\n$/, '').split('\n')) {
    await page.send('Input.insertText', { text: line });
    await page.press('Enter');
  }
  await page.waitFor("QuobbPage.state() === 'ended'", 30000);
}

describe('keys after the controls', () => {
  // Each control used as a player would; then "INX", Left arrow, "V", Enter must reach the
  // game as the command INV, and leave the volume where the use of the control left it.
  const uses = [
    { name: 'Mute, clicked', use: (p) => clickOn(p, '#mute'), muted: 'true' },
    { name: 'Volume, clicked', use: (p) => clickOn(p, '#volume', 20), volumeMoves: true },
    { name: 'Volume, dragged', use: (p) => dragOn(p, '#volume', -30), volumeMoves: true },
    { name: 'How to play, opened', use: (p) => clickOn(p, '#help summary'), helpOpen: true },
    { name: 'How to play, reached by Tab', use: (p) => p.press('Tab'), focused: 'SUMMARY' },
    { name: 'Mute, reached by Tab', use: async (p) => { await p.press('Tab'); await p.press('Tab'); }, focused: 'BUTTON' },
    { name: 'Mute, reached by Tab and pressed with Space',
      use: async (p) => { await p.press('Tab'); await p.press('Tab'); await p.press(' '); }, muted: 'true' },
    { name: 'Volume, reached by Tab: its arrows move it while it has the focus',
      use: async (p) => {
        for (let k = 0; k < 3; ++k) await p.press('Tab');
        await p.press('ArrowLeft');
        await p.press('ArrowLeft');
      }, volume: '48' },
  ];
  for (const c of uses) {
    test(c.name, async () => {
      const page = await openPage('?fast');
      await toFirstRoom(page);
      const focusedBefore = await page.evaluate('document.activeElement.tagName');
      await c.use(page);
      if (c.focused) {
        assert.equal(await page.evaluate('document.activeElement.tagName'), c.focused, 'the control has the focus');
      }
      if (c.muted) assert.equal(await page.evaluate("document.getElementById('mute').getAttribute('aria-pressed')"), c.muted);
      if (c.helpOpen) assert.equal(await page.evaluate("document.getElementById('help').open"), true);
      const after = await volume(page);
      if (c.volume) assert.equal(after, c.volume);
      if (c.volumeMoves) assert.notEqual(after, '50', 'the slider took the pointer');
      await sleep(50);
      await page.type('INX');
      await page.press('ArrowLeft');
      await page.type('V');
      await page.press('Enter');
      await page.waitFor("QuobbPage.lines.includes('>INV')", 5000);
      assert.equal(await volume(page), after, 'the arrow went to the game, not to the slider');
      assert.ok(['', 'keys'].includes(await page.evaluate('document.activeElement.id')),
                'the focus is back with the game, where it was: ' + focusedBefore);
      assertQuiet(page);
      await page.evaluate('localStorage.clear()');
      await closePage(page);
    });
  }

  for (const how of ['pressed with Enter', 'clicked']) {
    test(`PLAY AGAIN, ${how}`, async () => {
      const page = await openPage('?fast');
      await toFirstRoom(page);
      await typeGame(page, 'ride_without_gas_ends_on_top_step.keys');
      const lines = (await page.evaluate('QuobbPage.lines.length'));
      if (how === 'clicked') await clickOn(page, '#again');
      else await page.press('Enter');
      await page.waitFor(`QuobbPage.lines.slice(${lines}).includes('YOUR ROOM.')`);
      await page.type('INV\n');
      await page.waitFor(`QuobbPage.lines.slice(${lines}).includes('>INV')`, 5000);
      assertQuiet(page);
      await closePage(page);
    });
  }
});

describe('composed text', () => {
  // What an input method sends while a word is composed, and what it commits: only the
  // committed text is typed, once; the field keeps the composition until then.
  const compositions = [
    { name: 'a Latin prediction', steps: ['i', 'in', 'inv'], commit: 'INV', typed: 'INV' },
    { name: 'a kana composition', steps: ['k', 'か', 'かな'], commit: 'かな', typed: '' },
    { name: 'a prediction taken back to one letter', steps: ['l', 'lo', 'l'], commit: 'L', typed: 'L' },
  ];
  for (const c of compositions) {
    test(c.name, async () => {
      const page = await openPage('?fast');
      await toFirstRoom(page);
      await page.evaluate("document.getElementById('keys').focus()");
      for (const text of c.steps) {
        await page.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
        await sleep(20);
        assert.equal(await page.evaluate("document.getElementById('keys').value"), text, 'the composition stays in the field');
        assert.equal(await promptRow(page), '>', 'nothing is typed while composing');
      }
      await page.send('Input.insertText', { text: c.commit });
      await page.waitFor(`QuobbPage.screenText().split('\\n').some((l) => l === ${JSON.stringify('>' + c.typed)})`, 5000);
      await sleep(100);
      assert.equal(await promptRow(page), '>' + c.typed, 'the committed text is typed once');
      assert.equal(await page.evaluate("document.getElementById('keys').value"), '');
      // And typing goes on as before.
      await page.send('Input.insertText', { text: 'X' });
      await page.press('Backspace');
      await page.press('Enter');
      await page.waitFor(`QuobbPage.lines.includes(${JSON.stringify('>' + c.typed)})`, 5000);
      assertQuiet(page);
      await closePage(page);
    });
  }
});

describe('a phone', () => {
  const folder = process.env.QUOBB_SCREENSHOTS || path.join(path.dirname(pagePath), 'screenshots');

  test('upright: a text view of large lines, a field to type in, the picture one tap away', async () => {
    fs.mkdirSync(folder, { recursive: true });
    const page = await openPage('?fast', { screen: phoneUpright, touch: true });
    assert.doesNotMatch(await page.evaluate("document.querySelector('meta[name=viewport]').content"), /user-scalable\s*=\s*no|maximum-scale/);
    // A touch screen has no keys to press.
    assert.deepEqual((await page.evaluate('QuobbPage.screenText()')).split('\n').map((l) => l.trim()).filter(Boolean), ['TAP TO START']);
    assert.equal(await page.evaluate("getComputedStyle(document.getElementById('stage')).display"), 'none');
    await page.waitFor("document.getElementById('prompt-line').textContent === 'TAP TO START'", 5000);
    await tap(page, '#text-view');
    await page.waitFor("Array.from(document.querySelectorAll('#text-lines > div'), (e) => e.textContent).includes('YOUR ROOM.')");
    assert.equal(await page.evaluate('document.activeElement.id'), 'keys', 'the tap raised the keyboard');
    await page.send('Input.insertText', { text: 'INV' });
    await page.waitFor("document.getElementById('prompt-line').textContent === '>INV'", 5000);
    await page.press('Enter');
    await page.waitFor("Array.from(document.querySelectorAll('#text-lines > div'), (e) => e.textContent).includes('>INV')");
    // Lines of at least 18 CSS pixels, every one within the screen's width.
    const view = await page.evaluate(`(() => { const v = document.getElementById('text-view');
      return { font: parseFloat(getComputedStyle(v).fontSize), width: v.scrollWidth, client: v.clientWidth }; })()`);
    assert.ok(view.font >= 18, `${view.font} px`);
    assert.ok(view.width <= view.client, 'no line runs off the side');
    const field = await rectOf(page, '#keys');
    assert.ok(field.height >= 40 && field.width >= 300 && field.bottom <= 844, JSON.stringify(field));
    await page.screenshot(path.join(folder, 'web_phone_390x844.png'));

    await tap(page, '#view');
    assert.equal(await page.evaluate("getComputedStyle(document.getElementById('stage')).display"), 'flex');
    // Across the whole width, 4:3, as wide as the border lets it be, on a canvas no taller
    // than the picture and its border, below the controls.
    const picture = await pictureOf(page), { place, canvas } = picture;
    assert.ok(Math.abs(canvas.cssWidth - 390) < 1, JSON.stringify(picture));
    assert.equal(place.width * 3, place.height * 4, JSON.stringify(picture));
    assert.ok(place.width >= canvas.width - 2 * canvas.border - 3, JSON.stringify(picture));
    assert.ok(canvas.height - place.height - 2 * canvas.border <= 3, JSON.stringify(picture));
    assert.ok(picture.top >= (await rectOf(page, '#controls')).bottom, JSON.stringify(picture));
    assert.equal(await page.evaluate('document.activeElement.id'), 'keys');
    await page.screenshot(path.join(folder, 'web_phone_390x844_screen.png'));
    assertQuiet(page);
    await closePage(page);
  });

  test('on its side: the picture as large as fits, the controls beside it', async () => {
    const page = await openPage('?fast', { screen: phoneOnItsSide, touch: true });
    await tap(page, '#stage');
    await page.waitFor("QuobbPage.lines.includes('YOUR ROOM.')");
    await sleep(200);
    const picture = await pictureOf(page), controls = await rectOf(page, '#controls');
    // The whole height but for its border, centred beside the controls.
    assert.ok(picture.height >= 0.9 * 390 && picture.bottom <= 390 && picture.top >= 0, JSON.stringify(picture));
    assert.ok(picture.right <= controls.left, 'the controls do not cover the picture');
    assert.ok(Math.abs(picture.left - (controls.left - picture.right)) <= 1, JSON.stringify(picture));
    assert.equal(await page.evaluate("getComputedStyle(document.getElementById('text-view')).display"), 'none');
    await page.screenshot(path.join(folder, 'web_phone_844x390.png'));
    assertQuiet(page);
    await closePage(page);
  });
});

// Two boxes share some area (a touch along an edge is none).
const overlap = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 &&
                          Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;

// What is seen of the page: the boxes of the elements shown, by name; none for those hidden.
const shownBoxes = (page, selectors) => page.evaluate(`(() => {
  const boxes = {};
  for (const s of ${JSON.stringify(selectors)}) {
    const e = document.querySelector(s);
    if (!e || !e.checkVisibility()) continue;
    const r = e.getBoundingClientRect();
    boxes[s] = { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
  }
  return boxes; })()`);

describe('the end on a phone', () => {
  const folder = process.env.QUOBB_SCREENSHOTS || path.join(path.dirname(pagePath), 'screenshots');
  const phones = [
    { name: '390x844', screen: phoneUpright },
    { name: '360x640', screen: { width: 360, height: 640, deviceScaleFactor: 2, mobile: true } },
    { name: '844x390', screen: phoneOnItsSide },
  ];
  // Everything the end shows, and what it must leave clear.
  const parts = ['#again', '#share', '#copy', '#end', '#controls', '#keys', '#text-view', '#screen', '#notice'];

  // A death and a victory, both longer than one screen of the text view. The death in real
  // time (a second and a half without the title): its end comes a while after its last line,
  // and the view must follow when the bar takes its room.
  const games = [
    { name: 'a death', keys: 'ride_without_gas_ends_on_top_step.keys', shot: 'end', query: '?skip-title',
      last: 'A MAN FROM DOWN STAIRS COMES INTO VIEW AND FINISHES THE GAME WITH HIS FIST.' },
    { name: 'a victory', keys: 'winning_game.keys', shot: 'win', query: '?fast', last: 'CONQUERED' },
  ];

  for (const phone of phones) for (const game of games) {
    test(`${phone.name}, after ${game.name}: PLAY AGAIN, the link and Copy overlap nothing, and the last line is seen above them`, async () => {
      fs.mkdirSync(folder, { recursive: true });
      const page = await openPage(game.query, { screen: phone.screen, touch: true });
      await tap(page, (await page.evaluate("document.getElementById('stage').checkVisibility()")) ? '#stage' : '#text-view');
      await page.waitFor("QuobbPage.lines.includes('YOUR ROOM.')");
      await typeGame(page, game.keys);
      // The view follows its last line by the next frames.
      await page.waitFor(`(() => { const v = document.getElementById('text-view');
        return !v.checkVisibility() || v.scrollTop + v.clientHeight >= v.scrollHeight - 1; })()`, 5000);
      await sleep(100);
      await page.screenshot(path.join(folder, `web_phone_${game.shot}_${phone.name}.png`));
      const boxes = await shownBoxes(page, parts);
      for (const part of ['#again', '#share', '#copy']) assert.ok(boxes[part], `${part} is shown`);
      const { width, height } = phone.screen;
      for (const [name, box] of Object.entries(boxes)) {
        assert.ok(box.left >= -0.5 && box.top >= -0.5 && box.right <= width + 0.5 && box.bottom <= height + 0.5,
                  `${name} lies within the screen: ${JSON.stringify(box)}`);
      }
      for (const end of ['#again', '#share', '#copy', '#end']) {
        for (const other of ['#controls', '#keys', '#text-view', '#notice']) {
          if (boxes[other]) assert.ok(!overlap(boxes[end], boxes[other]), `${end} over ${other}: ${JSON.stringify(boxes)}`);
        }
      }
      assert.ok(!overlap(boxes['#share'], boxes['#copy']) && !overlap(boxes['#again'], boxes['#share']));
      // The picture, where it is shown, keeps every row clear of the end.
      if (boxes['#screen']) assert.ok(!overlap(boxes['#end'], await pictureOf(page)), 'the end covers the picture');
      // The text view's last line is within its box, scrolled into sight, above the end's bar.
      if (boxes['#text-view']) {
        const last = await rectOf(page, '#text-lines > div:last-child');
        assert.ok(last.bottom <= boxes['#text-view'].bottom + 0.5 && last.top >= boxes['#text-view'].top,
                  `the last line is seen: ${JSON.stringify(last)}`);
        assert.ok(last.bottom <= boxes['#end'].top + 0.5, `the last line is above the end: ${JSON.stringify([last, boxes['#end']])}`);
        assert.equal(await page.evaluate("document.querySelector('#text-lines > div:last-child').textContent"), game.last);
      }
      assert.ok(await page.contrastOf('#share') >= 4.5, `the link's contrast: ${await page.contrastOf('#share')}`);
      assertQuiet(page);
      await closePage(page);
    });

    test(`${phone.name}: the help panel fits, nothing over it, and speaks of a touch screen`, async () => {
      const page = await openPage('?fast', { screen: phone.screen, touch: true });
      await tap(page, '#help summary');
      await page.waitFor("document.getElementById('help').open");
      const panel = await rectOf(page, '#help > div');
      assert.ok(panel.left >= 0 && panel.top >= 0 && panel.right <= phone.screen.width && panel.bottom <= phone.screen.height,
                JSON.stringify(panel));
      assert.ok(panel.height >= 150, `room to read: ${JSON.stringify(panel)}`);
      // Whatever is seen at a point of the panel is the panel's own.
      const covered = await page.evaluate(`(() => {
        const p = document.querySelector('#help > div'), r = p.getBoundingClientRect(), hits = [];
        for (const fx of [0.05, 0.5, 0.95]) for (const fy of [0.02, 0.5, 0.98]) {
          const e = document.elementFromPoint(r.left + fx * r.width, r.top + fy * r.height);
          if (!p.contains(e)) hits.push(e ? e.id || e.tagName : null);
        }
        return hits; })()`);
      assert.deepEqual(covered, []);
      const text = await page.evaluate("document.querySelector('#help > div').innerText");
      assert.match(text, /Tap the game to bring up the keyboard/);
      assert.doesNotMatch(text, /Esc|Left arrow|Backspace/, 'no keys a phone lacks');
      assertQuiet(page);
      await closePage(page);
    });
  }
});

describe('the text view', () => {
  const folder = process.env.QUOBB_SCREENSHOTS || path.join(path.dirname(pagePath), 'screenshots');
  const phones = [
    { name: '390x844', screen: phoneUpright },
    { name: '360x640', screen: { width: 360, height: 640, deviceScaleFactor: 2, mobile: true } },
  ];
  // The prompt line lies wholly within the text view's box.
  const promptSeen = async (page) => {
    const view = await rectOf(page, '#text-view'), prompt = await rectOf(page, '#prompt-line');
    return prompt.top >= view.top - 0.5 && prompt.bottom <= view.bottom + 0.5 ? true : JSON.stringify({ view, prompt });
  };
  const followed = `(() => { const v = document.getElementById('text-view');
    return v.scrollTop + v.clientHeight >= v.scrollHeight - 1; })()`;

  for (const phone of phones) {
    test(`${phone.name}: Screen, and back, keep the prompt in view, and so does the next command`, async () => {
      fs.mkdirSync(folder, { recursive: true });
      const page = await openPage('?fast&skip-title', { screen: phone.screen, touch: true });
      await tap(page, '#text-view');
      await page.waitFor("QuobbPage.lines.includes('YOUR ROOM.')");
      // More lines than the view holds.
      for (let k = 0; k < 8; ++k) {
        await page.send('Input.insertText', { text: 'L' });
        await page.press('Enter');
      }
      await page.waitFor("QuobbPage.lines.filter((l) => l === '>L').length === 8");
      await page.waitFor(followed, 5000);
      assert.equal(await promptSeen(page), true);
      for (const step of ['the picture shown', 'a command', 'the picture hidden', 'another command']) {
        if (step.startsWith('the picture')) {
          await tap(page, '#view');
        } else {
          const said = await page.evaluate("QuobbPage.lines.length");
          await page.send('Input.insertText', { text: 'INV' });
          await page.press('Enter');
          await page.waitFor(`QuobbPage.lines.length > ${said + 1}`);
        }
        await page.waitFor(followed, 5000);
        assert.equal(await promptSeen(page), true, step);
        if (step === 'a command') await page.screenshot(path.join(folder, `web_phone_screen_prompt_${phone.name}.png`));
      }
      assertQuiet(page);
      await closePage(page);
    });
  }

  // A phone's keyboard adds a blank after a word it suggests; a hardware keyboard's Space is
  // the player's own, and the game's rule takes it as part of the command.
  const blanks = [
    { name: "a phone keyboard's blank after a suggestion is dropped",
      type: async (page) => {
        await page.send('Input.insertText', { text: 'TAKE' });
        await page.send('Input.insertText', { text: ' ' });
        await page.send('Input.imeSetComposition', { text: 'GLA', selectionStart: 3, selectionEnd: 3 });
        await page.send('Input.insertText', { text: 'GLASS' });
        await page.send('Input.insertText', { text: ' ' });
      },
      command: '>TAKE GLASS', answer: 'TAKEN.' },
    { name: "a phone keyboard's blank, then more words, is typed",
      type: async (page) => {
        await page.send('Input.insertText', { text: 'TAKE ' });
        await page.send('Input.insertText', { text: 'GLASS' });
      },
      command: '>TAKE GLASS', answer: 'TAKEN.' },
    { name: "a phone keyboard's blank taken back by its erase key",
      type: async (page) => {
        await page.send('Input.insertText', { text: 'TAKE GLASS ' });
        await page.press('Backspace');
      },
      command: '>TAKE GLASS', answer: 'TAKEN.' },
    { name: "a hardware keyboard's Space at the end is kept",
      type: async (page) => {
        await page.type('TAKE GLASS');
        await page.press(' ');
      },
      // (The transcript trims the echo's blanks: the answer tells.)
      command: '>TAKE GLASS', answer: "YOU ALREADY HAVE IT OR IT'S NOT IN THIS ROOM." },
  ];
  for (const c of blanks) {
    test(c.name, async () => {
      const page = await openPage('?fast&skip-title', { screen: phoneUpright, touch: true });
      await tap(page, '#text-view');
      await page.waitFor("QuobbPage.lines.includes('YOUR ROOM.')");
      await c.type(page);
      await page.press('Enter');
      await page.waitFor(`QuobbPage.lines.indexOf(${JSON.stringify(c.command)}) >= 0 &&
        QuobbPage.lines.length > QuobbPage.lines.indexOf(${JSON.stringify(c.command)}) + 1`, 5000);
      const lines = await page.evaluate('QuobbPage.lines');
      assert.equal(lines[lines.indexOf(c.command) + 1], c.answer);
      assertQuiet(page);
      await closePage(page);
    });
  }
});

describe('the start', () => {
  // A touch screen has nothing to press; a mouse and keyboard, both.
  const cases = [
    { name: 'a touch screen', touch: true, screen: phoneOnItsSide, line: 'TAP TO START' },
    { name: 'a mouse and keyboard', touch: false, screen: desktop, line: 'PRESS ANY KEY OR CLICK TO START' },
  ];
  for (const c of cases) {
    test(`on ${c.name}: ${c.line}`, async () => {
      const page = await openPage('?fast', { screen: c.screen, touch: c.touch });
      const lines = (await page.evaluate('QuobbPage.screenText()')).split('\n').map((l) => l.trim()).filter(Boolean);
      assert.deepEqual(lines, [c.line]);
      assertQuiet(page);
      await closePage(page);
    });
  }

  test("the text view shows the title's lines as they are drawn, before the screen is cleared", async () => {
    const page = await openPage('', { screen: phoneUpright, touch: true });
    await tap(page, '#text-view');
    // Drawn a letter at a time, and only given to the transcript when the screen is cleared.
    await page.waitFor("document.getElementById('prompt-line').textContent.startsWith('WEL') && QuobbPage.lines.length === 0", 20000, 50);
    await page.waitFor("document.getElementById('prompt-line').textContent === 'WELCOME TO...' && QuobbPage.lines.length === 0", 20000, 50);
    await page.waitFor("document.getElementById('prompt-line').textContent.startsWith('QUOBB VELD')", 30000, 50);
    // Once given, the lines are the text view's own, said once.
    const shown = await page.evaluate("Array.from(document.querySelectorAll('#text-lines > div'), (e) => e.textContent)");
    assert.deepEqual(shown, ['WELCOME TO...']);
    assertQuiet(page);
    await closePage(page);
  });
});

describe('the picture on a desktop', () => {
  test('is centred in the space the controls leave, as large as it allows, clear of them', async () => {
    for (const screen of [desktop, { width: 1920, height: 1080, deviceScaleFactor: 1, mobile: false },
                          { width: 800, height: 600, deviceScaleFactor: 1, mobile: false },
                          { width: 1280, height: 1024, deviceScaleFactor: 1, mobile: false },
                          { width: 900, height: 1200, deviceScaleFactor: 1, mobile: false }]) {
      const size = `${screen.width}x${screen.height}`;
      const page = await openPage('?fast', { screen });
      const picture = await pictureOf(page), controls = await rectOf(page, '#controls');
      // The space above the controls, in whole pixels, kept 8 pixels clear of them as they
      // are of the edge.
      const space = Math.floor(controls.top - 8), border = Math.ceil(space * 0.02);
      const above = picture.top, below = space - picture.bottom;
      assert.ok(picture.bottom <= controls.top, `${size}: clear of the controls`);
      assert.ok(Math.abs(above - below) <= 1, `${size}: ${above} above, ${below} below`);
      assert.ok(Math.abs(picture.left - (screen.width - picture.right)) <= 1, `${size}: ${JSON.stringify(picture)}`);
      assert.ok(picture.height >= space - 2 * border - 3 || picture.width >= screen.width - 2 * border - 4,
                `${size}: as large as the space allows: ${JSON.stringify(picture)}`);
      assertQuiet(page);
      await closePage(page);
    }
  });

  test('?fast means fast, ?fast=0 does not', async () => {
    for (const [query, fast] of [['?fast', true], ['?fast=1', true], ['?fast=0', false], ['?fast=off', false], ['', false]]) {
      const page = await openPage(query);
      assert.equal(await page.evaluate('QuobbPage.fast'), fast, query);
      await closePage(page);
    }
  });
});

describe('How to play', () => {
  test('is closed at first and lists the commands of docs/playing.md, none of the answers', async () => {
    const page = await openPage('?fast');
    assert.equal(await page.evaluate("document.getElementById('help').open"), false);
    await clickOn(page, '#help summary');
    assert.equal(await page.evaluate("document.getElementById('help').open"), true);
    const text = await page.evaluate("document.querySelector('#help > div').innerText");
    const readme = fs.readFileSync(path.join(__dirname, '../../docs/playing.md'), 'utf8');
    const table = readme.slice(readme.indexOf('| command |'), readme.indexOf('\n\n', readme.indexOf('| command |')));
    const commands = table.split('\n').slice(2).map((row) => row.split('|')[1]).join(' ');
    const words = new Set([...commands.matchAll(/`([^`]+)`/g)].flatMap((m) => m[1].split(' ')).filter((w) => /^[A-Z]+$/.test(w)));
    assert.ok(words.size >= 20, [...words].join(' '));
    for (const word of words) assert.match(text, new RegExp(`\\b${word}\\b`), word);
    for (const answer of ['SHUTTLE', 'GLASS', 'SWORD', 'HOOK', 'AIRBAG', 'MILK', 'NUGGETS', 'DIAMOND', 'PIPE', 'SEATBELT']) {
      assert.doesNotMatch(text.toUpperCase(), new RegExp(answer), answer);
    }
    const panel = await rectOf(page, '#help > div');
    assert.ok(panel.top >= 0 && panel.left >= 0 && panel.right <= 1024, JSON.stringify(panel));
    assertQuiet(page);
    await closePage(page);
  });
});

describe('a hidden tab', () => {
  // 1193182 Hz timer; a note tick is 2048 counts; half notes are 582 ticks, 510 of them sounding.
  const tick = 2048 / 1193182;

  test('stops the game and its music, and both go on together when it is shown', async () => {
    // Flat square waves: each note as loud as the next, for the probe to find them all.
    const page = await openPage('?speaker=flat', { beforeLoad: audioProbe });
    const { targetInfo } = await page.send('Target.getTargetInfo');
    const { windowId } = await browser.send('Browser.getWindowForTarget', { targetId: targetInfo.targetId });
    await page.press('m');
    await sleep(1000);
    await browser.send('Browser.setWindowBounds', { windowId, bounds: { windowState: 'minimized' } });
    await page.waitFor("document.visibilityState === 'hidden' && QuobbPage.clockStopped()");
    const clock = await page.evaluate('QuobbPage.gameNow()');
    const lines = await page.evaluate('QuobbPage.lines.length');
    await sleep(3000);
    assert.equal(await page.evaluate('QuobbPage.gameNow()'), clock, "the game's clock stands still");
    assert.equal(await page.evaluate('QuobbPage.lines.length'), lines, 'the title waits');
    await browser.send('Browser.setWindowBounds', { windowId, bounds: { windowState: 'normal' } });
    await page.waitFor("document.visibilityState === 'visible' && !QuobbPage.clockStopped()", 5000);
    await page.waitFor("QuobbPage.lines.includes('YOUR ROOM.')", 90000, 250);
    // The clock stood still for the 3 s (checked above); it goes on where the music stood,
    // which stopped a moment after the game did (longer on a busy machine): so the page's
    // account of the pause is the 3 s less that moment.
    const held = await page.evaluate('QuobbPage.hiddenMillis()');
    assert.ok(held >= 2500, `the clock was held back ${held} ms`);

    assert.deepEqual(await page.evaluate('QuobbPage.lateSamples'), { count: 0, worst: 0 }, 'no sample came after its time');
    // The music as rendered keeps its beat across the pause: every note within 2 ms.
    const notes = await page.evaluate('window.__audioProbe.notes()');
    assert.ok(notes.length >= 24, `${notes.length} notes`);
    notes.slice(0, 24).forEach((n, k) => {
      const start = notes[0].start + k * 582 * tick;
      assert.ok(Math.abs(n.start - start) < 0.002, `note ${k + 1} is ${((n.start - start) * 1000).toFixed(3)} ms off`);
      assert.ok(Math.abs(n.end - (start + 510 * tick)) < 0.002, `note ${k + 1} ends off its time`);
    });
    const seams = await page.evaluate('window.__audioProbe.seams()');
    assert.ok(seams.every((gap) => Math.abs(gap) < 1e-9 || gap > 0.1), `seams: ${seams.filter((g) => g !== 0)}`);
    const transcript = await page.evaluate('QuobbPage.lines');
    assert.deepEqual(transcript, golden('winning_game.plain').split('\n').slice(0, transcript.length));
    assertQuiet(page);
    await closePage(page);
  });
});

describe('no sound', () => {
  const cases = [
    { name: 'a browser without Web Audio', beforeLoad: 'delete window.AudioContext; delete window.webkitAudioContext;',
      notice: 'No sound: this browser has no Web Audio.', atLoad: true },
    { name: 'an audio context the browser keeps suspended',
      beforeLoad: `Object.defineProperty(AudioContext.prototype, 'state', { get() { return 'suspended'; } });
                   AudioContext.prototype.resume = function () { return new Promise(() => {}); };`,
      notice: "No sound: the browser keeps the page's audio suspended.", atLoad: false },
  ];
  for (const c of cases) {
    test(`${c.name}: a notice, Mute disabled, and the game plays`, async () => {
      const page = await openPage('', { beforeLoad: c.beforeLoad });
      const notice = () => page.evaluate("document.getElementById('notice').hidden ? null : document.getElementById('notice').textContent");
      assert.equal(await notice(), c.atLoad ? c.notice : null);
      await page.press('x');
      await page.waitFor("document.getElementById('notice').hidden === false", 5000);
      assert.equal(await notice(), c.notice);
      assert.equal(await page.evaluate("document.getElementById('mute').disabled"), true);
      assert.equal(await page.evaluate("document.getElementById('volume').disabled"), true);
      await page.waitFor("QuobbPage.lines.length > 0", 30000, 100);
      assert.equal(await page.evaluate('QuobbPage.state()'), 'playing');
      assert.deepEqual(await page.evaluate('QuobbPage.sounds'), []);
      assertQuiet(page);
      await closePage(page);
    });
  }
});

describe('a screen reader', () => {
  test('hears the title and the victory as whole lines, the transcript unchanged', async () => {
    const page = await openPage('?fast');
    await page.evaluate(`window.__said = [];
      new MutationObserver((records) => records.forEach((r) => r.addedNodes.forEach((n) => __said.push(n.textContent))))
        .observe(document.getElementById('transcript'), { childList: true });`);
    await page.press('x');
    await page.waitFor("QuobbPage.lines.includes('YOUR ROOM.')");
    const said = await page.evaluate('__said');
    assert.deepEqual(said.slice(0, said.indexOf('YOUR ROOM.')).map((s) => s.trim()), [
      'WELCOME TO...', 'QUOBB VELDRAKE', 'BY WIMB STROLK',
      'YOU KNOW THERE IS GOLD SOMEWHERE IN THIS HOUSE!', "YOU CAN'T FIND IT BECAUSE YOUR QUOBB VELDRAKE!",
    ]);
    await typeGame(page, 'winning_game.keys');
    const end = await page.evaluate('__said');
    assert.deepEqual(end.slice(end.lastIndexOf('>WIN')).map((s) => s.trim()), ['>WIN', 'YOU WIN!', 'QUOBB VELDRAKE', 'CONQUERED']);
    assert.deepEqual(await page.evaluate('QuobbPage.lines'), golden('winning_game.plain').replace(/\n$/, '').split('\n'));
    assertQuiet(page);
    await closePage(page);
  });
});

describe('many games', () => {
  test('memory starts at 8 MiB at most, and nothing grows from game to game', async () => {
    const page = await openPage('?fast');
    const memory = () => page.evaluate('HEAPU8.length');
    assert.ok(await memory() <= 8 * 1024 * 1024, `${await memory()} bytes`);
    await toFirstRoom(page);
    const figures = [];
    for (let game = 1; game <= 6; ++game) {
      await typeGame(page, 'ride_without_gas_ends_on_top_step.keys');
      figures.push(await page.evaluate(`[QuobbPage.lines.length, QuobbPage.sounds.length, HEAPU8.length,
        document.getElementById('transcript').childNodes.length, document.getElementById('text-lines').childNodes.length,
        document.getElementsByTagName('*').length]`));
      await clickOn(page, '#again');
      await page.waitFor("QuobbPage.state() === 'playing' && QuobbPage.lines.slice(-1)[0] === 'THE GLASS IS HERE.'");
    }
    // From the second game on, the page holds two games' lines and the same memory; the
    // live region and the text view keep their last lines only.
    for (const later of figures.slice(2)) assert.deepEqual(later.slice(0, 3), figures[1].slice(0, 3), JSON.stringify(figures));
    assert.ok(figures[1][0] <= 2 * figures[0][0]);
    for (const [, , , region, view, nodes] of figures) assert.ok(region <= 200 && view <= 400 && nodes <= 700, JSON.stringify(figures));
    assertQuiet(page);
    await closePage(page);
  });
});
