// The page under the web's own checkers, in headless Chromium: nothing moves as it loads, it
// says what it is, it keeps still for those who ask for less motion, and axe-core finds no
// fault of accessibility (WCAG 2.2 AA and axe's best practices) in any of its states, on a
// desktop and on phones.

'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const { pathToFileURL } = require('node:url');

const { Browser } = require('./browser.js');

const pagePath = process.env.QUOBB_PAGE || path.join(__dirname, '../../build-web/quobb.html');
const axePath = process.env.QUOBB_AXE || path.join(__dirname, '../../build-web/web_test_packages/node_modules/axe-core/axe.min.js');
const goldenDir = process.env.QUOBB_GOLDEN || path.join(__dirname, '../golden');
const pageUrl = pathToFileURL(pagePath).href;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const screens = {
  '1280x800': { screen: { width: 1280, height: 800, deviceScaleFactor: 1, mobile: false }, touch: false },
  '360x640': { screen: { width: 360, height: 640, deviceScaleFactor: 2, mobile: true }, touch: true },
  '390x844': { screen: { width: 390, height: 844, deviceScaleFactor: 3, mobile: true }, touch: true },
  '844x390': { screen: { width: 844, height: 390, deviceScaleFactor: 3, mobile: true }, touch: true },
};

let browser;
before(async () => { browser = await Browser.launch(); });
after(async () => { if (browser) await browser.close(); });

async function openPage(size, query = '?fast', { beforeLoad, forget = true } = {}) {
  const page = await browser.newPage();
  await page.send('Emulation.setDeviceMetricsOverride', screens[size].screen);
  if (screens[size].touch) await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  await page.open(pageUrl + query, { beforeLoad });
  if (forget) await page.forgetKeptGame();
  await page.waitFor("QuobbPage.state() === 'start'");
  return page;
}

async function closePage(page) {
  const { targetInfo } = await page.send('Target.getTargetInfo');
  await browser.send('Target.closeTarget', { targetId: targetInfo.targetId });
}

// Two frames after the first: whatever the load moves has moved.
const settled = (page) => page.evaluate('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))');

async function tapOn(page, selector) {
  const r = await page.evaluate(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + Math.min(r.height / 2, 40) }; })()`);
  await page.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [r] });
  await page.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

describe('at load', () => {
  // Layout shifts as Lighthouse counts them, from the page's first paint on. The module is
  // held back a little, as a slow phone's would be, so that the page is painted before it.
  const shifts = `for (const name of ['instantiate', 'instantiateStreaming']) {
      const real = WebAssembly[name];
      WebAssembly[name] = (...args) => new Promise((resolve) => setTimeout(resolve, 300)).then(() => real.apply(WebAssembly, args));
    }
    window.__shift = 0;
    new PerformanceObserver((list) => list.getEntries().forEach((e) => { if (!e.hadRecentInput) window.__shift += e.value; }))
      .observe({ type: 'layout-shift', buffered: true });`;

  // A shared game's link and a broken one: each shows its notice once the module has read it.
  const loads = [
    { name: '', query: '' },
    { name: ', with a notice', query: '?fast#replay=' + Buffer.from('quobb-recording 1\n10 C 4c\n20 ENTER\n').toString('base64url') },
    { name: ', with a broken link\'s notice', query: '?fast#replay=zz' },
  ];
  for (const size of Object.keys(screens)) {
    for (const { name, query } of loads) {
      test(`${size}${name}: nothing moves (cumulative layout shift under 0.05)`, async () => {
        // And the whole page slowed down as Lighthouse's phone is, so that the browser may paint
        // before it has run the page's script.
        const page = await browser.newPage();
        await page.send('Emulation.setDeviceMetricsOverride', screens[size].screen);
        if (screens[size].touch) await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
        await page.send('Emulation.setCPUThrottlingRate', { rate: 6 });
        await page.open(pageUrl + query, { beforeLoad: shifts });
        await page.waitFor("QuobbPage.state() === 'start'");
        await page.waitFor('QuobbPage.firstFrameMillis !== null', 10000);
        await settled(page);
        await sleep(200);
        const shift = await page.evaluate('window.__shift');
        assert.ok(shift < 0.05, `layout shift ${shift}`);
        assert.deepEqual(page.errors, []);
        await closePage(page);
      });
    }
  }

  test('the page describes itself for search engines and link previews', async () => {
    const html = fs.readFileSync(pagePath, 'utf8');
    const description = /<meta name="description" content="([^"]*)">/.exec(html);
    assert.ok(description, 'a meta description');
    assert.ok(description[1].length >= 50 && description[1].length <= 160, description[1]);
    assert.match(description[1], /QUOBB VELDRAKE/);
  });
});

describe('less motion', () => {
  // The cursor over the picture, and the text view's, stand lit.
  const cases = [
    { size: '1280x800', start: (p) => p.press('x'), cursor: '#cursor', pseudo: null },
    { size: '390x844', start: (p) => tapOn(p, '#text-view'), cursor: '#prompt-line', pseudo: '::after' },
  ];
  for (const c of cases) {
    test(`${c.size}: asked for by prefers-reduced-motion, the cursor does not blink`, async () => {
      const page = await openPage(c.size, '?fast&skip-title');
      await page.send('Emulation.setEmulatedMedia', { features: [{ name: 'prefers-reduced-motion', value: 'reduce' }] });
      await c.start(page);
      await page.waitFor("QuobbPage.lines.includes('YOUR ROOM.')");
      const style = `(() => { const s = getComputedStyle(document.querySelector(${JSON.stringify(c.cursor)}), ${JSON.stringify(c.pseudo)});
        return { animation: s.animationName, opacity: s.opacity, content: s.content, display: s.display }; })()`;
      await page.waitFor(`${style}.display !== 'none'`, 5000);
      const seen = new Set();
      for (let k = 0; k < 12; ++k) {
        const s = await page.evaluate(style);
        assert.equal(s.animation, 'none');
        seen.add(s.opacity);
        await sleep(50);
      }
      assert.deepEqual([...seen], ['1']);
      // Without the wish, it blinks as before.
      await page.send('Emulation.setEmulatedMedia', { features: [{ name: 'prefers-reduced-motion', value: 'no-preference' }] });
      assert.equal((await page.evaluate(style)).animation, 'cursor-blink');
      assert.deepEqual(page.errors, []);
      await closePage(page);
    });
  }
});

describe('axe-core', () => {
  const axe = fs.readFileSync(axePath, 'utf8');
  const tags = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice'];

  // axe's violations in the page as it stands, each with the elements it names.
  async function violations(page) {
    if (!(await page.evaluate('typeof axe !== "undefined"'))) await page.evaluate(axe);
    return page.evaluate(`axe.run(document, { runOnly: { type: 'tag', values: ${JSON.stringify(tags)} } })
      .then((r) => r.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.map((n) => n.target.join(' ')) })))`);
  }

  for (const size of ['1280x800', '390x844', '844x390', '360x640']) {
    test(`${size}: no violation at the start, in play, with the help open, offering a kept game, and at the end`, async () => {
      const found = {};
      const check = async (page, state) => { found[state] = await violations(page); };
      const page = await openPage(size);
      await check(page, 'start');
      if (screens[size].touch) await tapOn(page, (await page.evaluate("document.getElementById('stage').checkVisibility()")) ? '#stage' : '#text-view');
      else await page.press('x');
      await page.waitFor("QuobbPage.lines.includes('YOUR ROOM.')");
      await page.type('TAKE GLASS\n');
      await page.waitFor("QuobbPage.lines.includes('TAKEN.')");
      await check(page, 'playing');
      await page.evaluate("document.getElementById('help').open = true");
      await check(page, 'help open');
      await page.evaluate("document.getElementById('help').open = false");

      // The game just typed is kept: the next visit offers it.
      const visit = await openPage(size, '?fast', { forget: false });
      await visit.waitFor("document.getElementById('resume').checkVisibility()", 5000);
      await check(visit, 'resume');
      await closePage(visit);

      // The end: a game played to its last line.
      await page.type(fs.readFileSync(path.join(goldenDir, 'ride_without_gas_ends_on_top_step.keys'), 'utf8'));
      await page.waitFor("QuobbPage.state() === 'ended'", 30000);
      await settled(page);
      await check(page, 'end');
      await closePage(page);
      assert.deepEqual(found, { start: [], playing: [], 'help open': [], resume: [], end: [] });
    });
  }
});
