// Makes the installable folder of the browser page from the single file: the page itself
// with a web app manifest and a service worker that keeps it for offline play, and the
// icons, drawn in the game's own font and palette (a "Q" and the underline cursor, light
// grey on blue inside the title screen's light blue border, as the desktop icon).
//
// usage: node web_app.js PAGE.html FONT_TABLE.cpp OUTPUT_FOLDER

'use strict';

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

function fail(message) {
  console.error(`web_app: ${message}`);
  process.exit(1);
}

if (process.argv.length !== 5) fail('usage: node web_app.js PAGE.html FONT_TABLE.cpp OUTPUT_FOLDER');
const [pagePath, fontPath, folder] = process.argv.slice(2);

// --- the icon ---

// The 16 scan lines of one character from the generated glyph table.
function glyphOf(table, code) {
  const rows = table.split('\n').filter((line) => /^\s*\{\{0x/.test(line));
  if (rows.length !== 256) fail(`${fontPath}: ${rows.length} glyphs, not 256`);
  return [...rows[code].matchAll(/0x([0-9A-Fa-f]{2})/g)].map((m) => parseInt(m[1], 16));
}

// Two cells of 9x16 (the "Q", then the cursor's cell), each pixel `size / 24` wide.
function drawIcon(glyph, size) {
  const scale = Math.floor(size / 24);
  const width = 18 * scale, height = 16 * scale;
  const left = Math.floor((size - width) / 2), top = Math.floor((size - height) / 2);
  const pixels = Buffer.alloc(size * size * 3);
  for (let y = 0; y < size; ++y) {
    for (let x = 0; x < size; ++x) {
      let colour = lightBlue;
      const cx = Math.floor((x - left) / scale), cy = Math.floor((y - top) / scale);
      if (x >= left && x < left + width && y >= top && y < top + height) {
        const lit = cx < 9 ? cx < 8 && (glyph[cy] & (0x80 >> cx)) !== 0 : cy >= 14;
        colour = lit ? lightGrey : blue;
      }
      pixels.set(colour, (y * size + x) * 3);
    }
  }
  return pixels;
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

function png(size, rgb) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;  // bits per channel
  header[9] = 2;  // RGB
  const raw = Buffer.alloc(size * (1 + size * 3));
  for (let y = 0; y < size; ++y) rgb.copy(raw, y * (1 + size * 3) + 1, y * size * 3, (y + 1) * size * 3);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A]), chunk('IHDR', header),
                        chunk('IDAT', zlib.deflateSync(raw, { level: 9 })), chunk('IEND', Buffer.alloc(0))]);
}

// --- the folder ---

let page;
try {
  page = fs.readFileSync(pagePath, 'utf8');
} catch (e) {
  fail(`cannot read ${pagePath}: ${e.message}`);
}
// The title's colours, as the page's style sheet has them from the game's own code.
function titleColour(name) {
  const found = page.match(new RegExp(`--title-${name}: #([0-9a-f]{6});`));
  if (!found) fail(`${pagePath}: no --title-${name} colour`);
  return '#' + found[1];
}
const rgbOf = (css) => [1, 3, 5].map((at) => parseInt(css.slice(at, at + 2), 16));
const border = titleColour('border'), background = titleColour('background');
const lightGrey = rgbOf(titleColour('foreground')), blue = rgbOf(background), lightBlue = rgbOf(border);

const head = '<link rel="icon" href="data:,">';
if (!page.includes(head) || !page.includes('</body>')) fail(`${pagePath}: not the page this tool knows`);

const icons = [192, 512];
const glyph = glyphOf(fs.readFileSync(fontPath, 'utf8'), 'Q'.charCodeAt(0));

const app = page
  .replace(head, '<link rel="icon" href="icon-192.png">\n<link rel="apple-touch-icon" href="icon-192.png">\n' +
                 `<link rel="manifest" href="manifest.webmanifest">\n<meta name="theme-color" content="${background}">`)
  .replace('</body>', "<script>\n  // Kept by the browser after the first visit, so the game plays offline.\n" +
                      "  if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(function () {});\n" +
                      '</script>\n</body>');

const manifest = {
  name: 'QUOBB VELDRAKE',
  short_name: 'QUOBB',
  description: 'A text adventure for an 80x25 colour text screen.',
  start_url: './',
  scope: './',
  display: 'standalone',
  background_color: border,
  theme_color: background,
  icons: icons.map((size) => ({ src: `icon-${size}.png`, sizes: `${size}x${size}`, type: 'image/png' })),
};

const files = { 'index.html': app, 'manifest.webmanifest': JSON.stringify(manifest, null, 2) + '\n' };
for (const size of icons) files[`icon-${size}.png`] = png(size, drawIcon(glyph, size));

// The cache is named after what it holds, so a new build replaces the old one.
const version = crypto.createHash('sha256');
for (const name of Object.keys(files).sort()) version.update(name).update(files[name]);
files['sw.js'] = `// Keeps the game for offline play: everything it needs is cached at installation, and
// served from the cache first. A new build has a new cache name and drops the old cache.
'use strict';
const cacheName = 'quobb-${version.digest('hex').slice(0, 16)}';
const files = ${JSON.stringify(['./', ...Object.keys(files)])};

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(files)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('quobb-') && n !== cacheName).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(cacheName)
    .then((cache) => cache.match(event.request, { ignoreSearch: true }))
    .then((hit) => hit || fetch(event.request)));
});
`;

fs.mkdirSync(folder, { recursive: true });
for (const [name, content] of Object.entries(files)) fs.writeFileSync(path.join(folder, name), content);
