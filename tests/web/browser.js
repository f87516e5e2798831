// Debian's Chromium, headless, driven over the DevTools protocol on a pipe: no WebSocket, no
// port, nothing downloaded. One browser per test file, one fresh profile per browser.

'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';

class Browser {
  static async launch() {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quobb-chromium-'));
    const args = [
      '--headless', '--disable-gpu', '--no-first-run', '--no-default-browser-check',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-extensions', '--disable-default-apps', '--mute-audio',
      '--remote-debugging-pipe', `--user-data-dir=${profile}`, 'about:blank',
    ];
    // The sandbox cannot start as root; as any other user it stays on.
    if (typeof process.getuid === 'function' && process.getuid() === 0) args.unshift('--no-sandbox');
    const child = spawn(chromiumPath, args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    const browser = new Browser(child, profile);
    await browser.send('Target.setDiscoverTargets', { discover: true });
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    this.stderr = '';
    this.exited = false;
    let buffered = '';
    child.stdio[4].on('data', (chunk) => {
      buffered += chunk.toString('utf8');
      let end;
      while ((end = buffered.indexOf('\0')) >= 0) {
        const message = JSON.parse(buffered.slice(0, end));
        buffered = buffered.slice(end + 1);
        this.dispatch(message);
      }
    });
    child.stderr.on('data', (chunk) => { this.stderr = (this.stderr + chunk).slice(-20000); });
    child.on('exit', () => {
      this.exited = true;
      for (const { reject } of this.pending.values()) reject(new Error(`chromium exited\n${this.stderr}`));
      this.pending.clear();
    });
  }

  dispatch(message) {
    if (message.id !== undefined) {
      const call = this.pending.get(message.id);
      if (!call) return;
      this.pending.delete(message.id);
      if (message.error) call.reject(new Error(`${call.method}: ${message.error.message}`));
      else call.resolve(message.result);
      return;
    }
    for (const listener of this.listeners) listener(message);
  }

  send(method, params = {}, sessionId = undefined) {
    if (this.exited) return Promise.reject(new Error(`chromium exited\n${this.stderr}`));
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.child.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  on(listener) { this.listeners.push(listener); }

  async newPage() {
    const { targetId } = await this.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.send('Target.attachToTarget', { targetId, flatten: true });
    return new Page(this, sessionId);
  }

  async close() {
    if (!this.exited) {
      const exited = new Promise((resolve) => this.child.once('exit', resolve));
      this.send('Browser.close').catch(() => {});
      const timer = setTimeout(() => this.child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    }
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
}

// One tab: what its console said, what it asked the network for, and ways to type and read.
class Page {
  constructor(browser, sessionId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.errors = [];
    this.requests = [];
    this.loaded = false;
    this.loadWaiters = [];
    browser.on((message) => {
      if (message.sessionId !== sessionId) return;
      const p = message.params;
      switch (message.method) {
        case 'Runtime.exceptionThrown':
          this.errors.push(p.exceptionDetails.exception ? p.exceptionDetails.exception.description
                                                         : p.exceptionDetails.text);
          break;
        case 'Runtime.consoleAPICalled':
          if (p.type === 'error' || p.type === 'assert' || p.type === 'warning') {
            this.errors.push(`console.${p.type}: ${p.args.map((a) => a.value ?? a.description).join(' ')}`);
          }
          break;
        case 'Log.entryAdded':
          if (p.entry.level === 'error') this.errors.push(`log: ${p.entry.text} ${p.entry.url || ''}`);
          break;
        case 'Network.requestWillBeSent':
          this.requests.push({ url: p.request.url, afterLoad: this.loaded });
          break;
        case 'Page.loadEventFired':
          this.loaded = true;
          for (const wake of this.loadWaiters.splice(0)) wake();
          break;
        default:
          break;
      }
    });
  }

  send(method, params) { return this.browser.send(method, params, this.sessionId); }

  async open(url, { beforeLoad } = {}) {
    await this.send('Runtime.enable');
    await this.send('Log.enable');
    await this.send('Network.enable');
    await this.send('Page.enable');
    if (beforeLoad) await this.send('Page.addScriptToEvaluateOnNewDocument', { source: beforeLoad });
    const loaded = new Promise((resolve) => this.loadWaiters.push(resolve));
    const started = Date.now();
    await this.send('Page.navigate', { url });
    await loaded;
    this.loadMillis = Date.now() - started;
  }

  // Each page opens on a new game: a game left unfinished by another test is forgotten and the
  // page opened again. (Storage touched before the page loads may miss what another tab has
  // just written, so it is not done then.)
  async forgetKeptGame(keys = ['quobb.game']) {
    const kept = JSON.stringify(keys);
    if (!(await this.evaluate(`${kept}.some((k) => localStorage.getItem(k) !== null)`))) return;
    await this.evaluate(`${kept}.forEach((k) => localStorage.removeItem(k))`);
    this.loaded = false;
    this.requests = [];
    const loaded = new Promise((resolve) => this.loadWaiters.push(resolve));
    await this.send('Page.reload', { ignoreCache: true });
    await loaded;
  }

  // The contrast of an element's text against what lies under it, from the computed styles:
  // the backgrounds of it and its ancestors laid one over the other down to an opaque one.
  contrastOf(selector) {
    return this.evaluate(`(() => {
      const parse = (c) => { const m = c.match(/[\\d.]+/g).map(Number); return { rgb: m.slice(0, 3), a: m.length > 3 ? m[3] : 1 }; };
      const layers = [];
      for (let e = document.querySelector(${JSON.stringify(selector)}); e; e = e.parentElement) {
        const b = parse(getComputedStyle(e).backgroundColor);
        if (b.a > 0) layers.push(b);
        if (b.a === 1) break;
      }
      let under = [255, 255, 255];
      for (const l of layers.reverse()) under = under.map((u, k) => l.rgb[k] * l.a + u * (1 - l.a));
      const luminance = (rgb) => rgb.map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; })
        .reduce((sum, v, k) => sum + v * [0.2126, 0.7152, 0.0722][k], 0);
      const text = luminance(parse(getComputedStyle(document.querySelector(${JSON.stringify(selector)})).color).rgb);
      const ground = luminance(under);
      return (Math.max(text, ground) + 0.05) / (Math.min(text, ground) + 0.05); })()`);
  }

  async evaluate(expression) {
    const { result, exceptionDetails } = await this.send('Runtime.evaluate', {
      expression, returnByValue: true, awaitPromise: true,
    });
    if (exceptionDetails) throw new Error(`${expression}: ${exceptionDetails.text}`);
    return result.value;
  }

  // Polls `expression` until it is truthy; fails after `timeoutMs`.
  async waitFor(expression, timeoutMs = 30000, intervalMs = 20) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.evaluate(expression);
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${expression}`);
      await new Promise((resolve) => setTimeout(resolve, intervalMs));
    }
  }

  // One key as a keyboard sends it: '\n' is Enter, other names are DOM key names.
  async press(key) {
    const named = {
      '\n': { key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, text: '\r' },
      Enter: { key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, text: '\r' },
      Backspace: { key: 'Backspace', code: 'Backspace', windowsVirtualKeyCode: 8 },
      Escape: { key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27 },
      ArrowLeft: { key: 'ArrowLeft', code: 'ArrowLeft', windowsVirtualKeyCode: 37 },
      ArrowUp: { key: 'ArrowUp', code: 'ArrowUp', windowsVirtualKeyCode: 38 },
      ArrowDown: { key: 'ArrowDown', code: 'ArrowDown', windowsVirtualKeyCode: 40 },
      PageDown: { key: 'PageDown', code: 'PageDown', windowsVirtualKeyCode: 34 },
      Shift: { key: 'Shift', code: 'ShiftLeft', windowsVirtualKeyCode: 16 },
      Tab: { key: 'Tab', code: 'Tab', windowsVirtualKeyCode: 9 },
      F5: { key: 'F5', code: 'F5', windowsVirtualKeyCode: 116 },
      ' ': { key: ' ', code: 'Space', windowsVirtualKeyCode: 32, text: ' ' },
    };
    let event = named[key];
    if (!event) {
      const upper = key.toUpperCase();
      const code = /^[A-Z]$/.test(upper) ? `Key${upper}` : /^[0-9]$/.test(key) ? `Digit${key}` : '';
      event = { key, code, text: key, windowsVirtualKeyCode: upper.charCodeAt(0) };
    }
    await this.send('Input.dispatchKeyEvent', { type: event.text ? 'keyDown' : 'rawKeyDown', ...event });
    await this.send('Input.dispatchKeyEvent', { type: 'keyUp', ...event, text: undefined });
  }

  async type(text) {
    for (const ch of text) await this.press(ch);
  }

  async screenshot(file) {
    const { data } = await this.send('Page.captureScreenshot', { format: 'png' });
    fs.writeFileSync(file, Buffer.from(data, 'base64'));
  }
}

module.exports = { Browser };
