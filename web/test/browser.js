// The page in a real browser: Debian's Chromium, headless, driven by playwright-core. The page is
// opened three ways (from a local server; from the same server gone, with the service worker's
// cache alone; as noza-single.html from the disk), and on each it loads songs and their CM6
// files through its own file inputs and converts: the files it offers for download must be the
// terminal program's output byte for byte, and a refused song must bring ノザちゃん's message and
// nothing to download. Around that: the module answers from a worker on each way, no request
// leaves the page's origin or fails, the service worker drops the caches of other versions,
// index.html from the disk says where to go, and scripts keep their text in the single file.
//   node web/test/browser.js NATIVE_NOZA PAGE_DIR CASES_DIR
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');
const { execFileSync } = require('child_process');
const { launch, serve } = require('./harness');
const { serviceWorker, singlePage } = require('../build_page.js');

const [nativeNoza, pageDir, casesDir] = process.argv.slice(2).map((p) => path.resolve(p));

// Where the page keeps what the tests touch; the helpers below are the only users.
const parts = {
  ready: 'body[data-ready="yes"]',
  unloaded: '#unloaded',
  song: '#songs',
  cm6: '#cm6',
  item: (index, answer) => `input[name="item${index}"][value="${answer}"]`,
  addressReport: '#addressReport',
  convert: '#convert',
  done: (n) => `body[data-done="${n}"]`,
  message: '#results .message',
  offered: '#results a',
};

// --- The page, as a person uses it ---

const whenReady = (page) => page.waitForSelector(parts.ready, { state: 'attached' });

const chooseSong = (page, file) => page.setInputFiles(parts.song, file);

const chooseCm6 = (page, file) => page.setInputFiles(parts.cm6, file);

const setItem = (page, index, answer) => page.check(parts.item(index, answer));

// How the page is set for each switch of a case: item 1's second answer is /C.
const switchOnPage = {
  '/A': (page) => page.check(parts.addressReport),
  '/C': (page) => setItem(page, 1, 'second'),
};

// The page counts its finished conversions in body's data-done.
async function convert(page) {
  const done = Number(await page.evaluate(() => document.body.dataset.done || 0)) + 1;
  await page.click(parts.convert);
  await page.waitForSelector(parts.done(done), { state: 'attached' });
}

// The files the page offers, downloaded as a person would, and its message.
async function offeredFiles(page) {
  const files = [];
  for (const link of await page.locator(parts.offered).all()) {
    const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
    files.push([download.suggestedFilename(), fs.readFileSync(await download.path())]);
  }
  const message = await page.locator(parts.message).allTextContents();
  return { files, message: message.join(' ').trim() };
}

// A second worker of the page (nozaWorker() of page.js): the version line of the texts it
// hands over once its module is loaded.
const workerVersionLine = (page) => page.evaluate(() => new Promise((resolve, reject) => {
  const worker = nozaWorker();
  worker.onmessage = (event) => {
    if (event.data.type === 'ready') resolve(Array.from(event.data.texts.versionLine));
  };
  worker.onerror = (event) => reject(new Error(event.message || 'the worker failed'));
}));

// The page's service worker has taken it over and finished its activation.
async function controlled(page) {
  const done = () => navigator.serviceWorker.controller?.state === 'activated';
  for (let tries = 0; !(await page.evaluate(done)); ++tries) {
    if (tries === 200) throw new Error('no service worker took the page over');
    await page.waitForTimeout(50);
  }
}

// --- The terminal program and a server ---

function nativeOutput(caseDir, switches) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'noza-web-'));
  for (const name of fs.readdirSync(caseDir)) if (name !== 'switches') fs.copyFileSync(path.join(caseDir, name), path.join(dir, name));
  try {
    execFileSync(nativeNoza, ['song', '/M', ...switches], { cwd: dir, env: { LC_ALL: 'C', TZ: 'UTC' }, stdio: 'ignore' });
  } catch (e) { /* a refusal: no files to compare */ }
  const files = {};
  for (const name of fs.readdirSync(dir)) files[name] = fs.readFileSync(path.join(dir, name));
  fs.rmSync(dir, { recursive: true });
  return files;
}

const native = (args) => execFileSync(nativeNoza, args, { cwd: os.tmpdir(), env: { LC_ALL: 'C' } });

// Every request of a browser context, with its answer or its failure.
function watchRequests(context) {
  const seen = [];
  context.on('request', (request) => seen.push({ request, url: request.url() }));
  context.on('requestfailed', (request) => {
    const entry = seen.find((s) => s.request === request);
    if (entry) entry.failed = request.failure().errorText;
  });
  context.on('response', (response) => {
    const entry = seen.find((s) => s.request === response.request());
    if (entry) Object.assign(entry, { status: response.status(), fromServiceWorker: response.fromServiceWorker() });
  });
  return seen;
}

// --- What is checked ---

// The page's conversions: a case of web_cases, with its own switches and any more set on the page.
const conversions = [
  { name: 'default', more: ['/A'] },
  { name: 'cm64-reset', more: [] },
  { name: 'refused-204-track-1-too-long', more: [], refused: true },
];

async function conversionFaults(page, conversion) {
  const caseDir = path.join(casesDir, conversion.name);
  const own = fs.readFileSync(path.join(caseDir, 'switches'), 'utf8').split(' ').filter((s) => s);
  const switches = [...own, ...conversion.more];
  await chooseSong(page, path.join(caseDir, 'song.rcp'));
  const cm6 = fs.readdirSync(caseDir).find((n) => n.endsWith('.cm6'));
  if (cm6) await chooseCm6(page, path.join(caseDir, cm6));
  for (const s of switches) await switchOnPage[s](page);
  await convert(page);
  const offered = await offeredFiles(page);
  const faults = [];
  if (conversion.refused) {
    if (offered.files.length) faults.push('files offered after a refusal');
    if (!offered.message.includes('ノザちゃん')) faults.push(`message "${offered.message}"`);
  } else {
    const made = nativeOutput(caseDir, switches);
    const wanted = { 'song.rcp': made['song.rcp'] };
    if (switches.includes('/A')) wanted['song.adr'] = made['NOZA.ADR'];  // named after the song
    if (offered.files.length !== Object.keys(wanted).length) faults.push(`${offered.files.length} files offered`);
    for (const [file, bytes] of offered.files)
      if (!wanted[file] || !bytes.equals(wanted[file])) faults.push(`${file} differs`);
  }
  return { faults, note: [...offered.files.map(([f]) => f), offered.message].filter((s) => s).join(' ') };
}

// The version line the worker answers must be one the terminal program shows on its help page.
async function workerFaults(page) {
  const line = Buffer.from(await workerVersionLine(page));
  return { faults: line.length && native(['/?']).includes(line) ? [] : [`the worker answered "${line}"`],
           note: line.toString('latin1') };
}

const sameOrigin = (url, origin) => url.startsWith('data:') || new URL(url).origin === origin;

// The ways to open the page: each returns the address that every conversion loads the page
// from; the offline way first opens the page, lets its service worker take it over, then takes
// the server and the network away.
const ways = [
  {
    name: 'served',
    served: true,
    async open(context, page, server) {
      return server.url;
    },
    // Nothing went to another origin, nothing failed, the server had everything asked for.
    requestFaults(seen, server) {
      const origin = new URL(server.url).origin;
      return [
        ...seen.filter((s) => !sameOrigin(s.url, origin)).map((s) => `asked ${s.url}`),
        ...seen.filter((s) => s.failed || s.status >= 400).map((s) => `${s.url}: ${s.failed || s.status}`),
        ...server.answered.filter(([, status]) => status >= 400).map(([url, status]) => `server: ${url} ${status}`),
      ];
    },
  },
  {
    name: 'offline',
    served: true,
    async open(context, page, server, seen) {
      await page.goto(server.url);
      await controlled(page);
      server.stop();
      await context.setOffline(true);
      seen.length = 0;  // what is asked for from here on counts
      return server.url;
    },
    // Everything came from the service worker's cache.
    requestFaults(seen) {
      return seen.filter((s) => !s.url.startsWith('blob:') && (s.failed || !s.fromServiceWorker))
        .map((s) => `${s.url}: ${s.failed || 'from the network'}`);
    },
  },
  {
    name: 'single file',
    async open() {
      return pathToFileURL(path.join(pageDir, 'noza-single.html')).href;
    },
    // The file asks for nothing but itself.
    requestFaults(seen) {
      const itself = pathToFileURL(path.join(pageDir, 'noza-single.html')).href;
      return seen.filter((s) => !(s.url === itself || /^(data|blob):/.test(s.url)) || s.failed)
        .map((s) => `${s.url}${s.failed ? ': ' + s.failed : ''}`);
    },
  },
];

const viewport = { width: 900, height: 1007 };
let failures = 0;
let passes = 0;

function report(group, name, { faults, note }) {
  if (faults.length) ++failures; else ++passes;
  console.log(`${faults.length ? 'FAIL' : 'ok  '}  ${group.padEnd(12)} ${name.padEnd(32)} ${note || ''}` +
              `${faults.length ? '  ' + faults.join('; ') : ''}`);
}

async function check(group, name, run) {
  try {
    report(group, name, await run());
  } catch (e) {
    report(group, name, { faults: [e.message.split('\n')[0]] });
  }
}

async function eachWay(browser) {
  for (const way of ways) {
    const context = await browser.newContext({ viewport, locale: 'ja-JP' });
    const server = way.served ? await serve(pageDir) : null;
    try {
      const seen = watchRequests(context);
      const page = await context.newPage();
      const url = await way.open(context, page, server, seen);
      for (const conversion of conversions) {
        await check(way.name, conversion.name, async () => {
          await page.goto(url);
          await whenReady(page);
          return conversionFaults(page, conversion);
        });
      }
      await check(way.name, 'the module in a worker', () => workerFaults(page));
      if (way.requestFaults) {
        await check(way.name, 'requests', async () => {
          const faults = way.requestFaults(seen, server);
          return { faults, note: `${seen.length} requests` };
        });
      }
    } finally {
      await context.close();
      if (server) server.stop();
    }
  }
}

// The service worker's activation drops the caches of the page's other versions and leaves
// those of anything else on the origin alone; the one it keeps is named after the version.
async function oldCachesFaults(browser) {
  const context = await browser.newContext({ viewport, locale: 'ja-JP' });
  const server = await serve(pageDir);
  try {
    const page = await context.newPage();
    await page.goto(`${server.url}sw.js`);  // a document of the page's origin that registers nothing
    await page.evaluate(() => Promise.all(['noza-0.01-0123456789ab', 'another-page'].map((name) => caches.open(name))));
    await page.goto(server.url);
    await controlled(page);
    const names = (await page.evaluate(() => caches.keys())).sort();
    const version = native(['--version']).toString().match(/^noza (\S+):/)[1];
    const kept = names.length === 2 && names[0] === 'another-page' && names[1].startsWith(`noza-${version}-`);
    return { faults: kept ? [] : [`caches ${names.join(' ')}`], note: names.join(' ') };
  } finally {
    await context.close();
    server.stop();
  }
}

// The cache's name changes with each file the service worker keeps, and it keeps each file the
// page has: the name, the list and the version, as build_page.js writes them for a made-up page.
function cacheNameFaults() {
  const files = ['index.html', 'page.js', 'worker.js', 'noza.js', 'noza.wasm'];
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'noza-page-'));
  const written = () => {
    const text = serviceWorker(dir, '9.87', '// the worker');
    return { name: text.match(/^const cacheName = "(.*)";$/m)[1], list: JSON.parse(text.match(/^const pageFiles = (.*);$/m)[1]) };
  };
  const faults = [];
  try {
    for (const file of files) fs.writeFileSync(path.join(dir, file), file);
    let before = written();
    if (!before.name.startsWith('noza-9.87-')) faults.push(`named ${before.name}`);
    if (before.list.join() !== ['./', ...files].join()) faults.push(`keeps ${before.list.join(' ')}`);
    for (const file of files) {
      fs.appendFileSync(path.join(dir, file), ' changed');
      const after = written();
      if (after.name === before.name) faults.push(`the name stays with ${file} changed`);
      before = after;
    }
    fs.rmSync(path.join(dir, 'worker.js'));
    if (written().list.includes('worker.js')) faults.push('keeps a worker.js the page does not have');
  } finally {
    fs.rmSync(dir, { recursive: true });
  }
  return { faults, note: '' };
}

// index.html opened from the disk cannot load its module, and says what to open instead.
async function unservedFaults(browser) {
  const context = await browser.newContext({ viewport, locale: 'ja-JP' });
  try {
    const page = await context.newPage();
    await page.goto(pathToFileURL(path.join(pageDir, 'index.html')).href);
    await page.waitForSelector(parts.unloaded, { state: 'visible', timeout: 5000 });
    const text = await page.textContent(parts.unloaded);
    return { faults: text.includes('noza-single.html') ? [] : [`it says "${text}"`], note: '' };
  } finally {
    await context.close();
  }
}

// The single file's way of writing scripts into the page: texts that hold "</script" in any
// case come out of the page's parser as they went in, in a script of the page and in a worker
// made from the worker's source as page.js makes it.
async function inlineFaults(browser) {
  const texts = [  // JavaScript, and the value it stands for
    ['"</script>"', '</script>'], ["'</SCRIPT >'", '</SCRIPT >'], ['/[</script]/.test("/")', true],
    ['`a</Script\n>b`', 'a</Script\n>b'], ['"<script>"', '<script>'],
  ];
  const list = `[${texts.map(([literal]) => literal).join(', ')}]`;
  const html = singlePage('<!doctype html><body><script src="page.js"></script></body>',
                          { 'page.js': `document.body.dataset.seen = JSON.stringify(${list});` },
                          `postMessage(${list});`);
  const context = await browser.newContext({ locale: 'ja-JP' });
  try {
    const page = await context.newPage();
    await page.setContent(html);
    const seen = await page.evaluate(() => JSON.parse(document.body.dataset.seen));
    const fromWorker = await page.evaluate(() => new Promise((resolve, reject) => {
      const source = document.getElementById('noza-worker-source').textContent;
      const worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
      worker.onmessage = (event) => resolve(event.data);
      worker.onerror = (event) => reject(new Error(event.message || 'the worker failed'));
    }));
    const wanted = JSON.stringify(texts.map(([, text]) => text));
    const faults = [];
    if (JSON.stringify(seen) !== wanted) faults.push(`the page's script saw ${JSON.stringify(seen)}`);
    if (JSON.stringify(fromWorker) !== wanted) faults.push(`the worker saw ${JSON.stringify(fromWorker)}`);
    return { faults, note: '' };
  } finally {
    await context.close();
  }
}

async function main() {
  const browser = await launch();
  try {
    await eachWay(browser);
    await check('served', 'old caches', () => oldCachesFaults(browser));
    await check('build', 'the cache name', async () => cacheNameFaults());
    await check('from disk', 'index.html', () => unservedFaults(browser));
    await check('single file', 'scripts written into the page', () => inlineFaults(browser));
  } finally {
    await browser.close();
  }
  console.log(`browser: ${passes} passed, ${failures} failed`);
  process.exit(failures ? 1 : 0);
}

main().catch((e) => { console.error(e); process.exit(1); });
