// The page in a real browser: headless Chromium, driven through chromedriver's WebDriver
// protocol, opens the page from a local static server, loads a song and its CM6 file through
// the page's own file inputs, converts, and the files it offers must be the terminal program's
// output byte for byte; a refused song must bring ノザちゃん's message and nothing to download.
//   node web/test/browser.js NATIVE_NOZA PAGE_DIR CASES_DIR     (NOZA_SCREENSHOT=file.png: a picture)
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { execFileSync, spawn } = require('child_process');

const [nativeNoza, pageDir, casesDir] = process.argv.slice(2).map((p) => path.resolve(p));

function serve(dir) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
  const server = http.createServer((request, response) => {
    const file = path.join(dir, path.normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)));
    if (!file.startsWith(dir) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function driver(port) {
  const call = async (method, url, body) => {
    const r = await fetch(`http://127.0.0.1:${port}${url}`, { method, body: body && JSON.stringify(body),
                                                           headers: { 'Content-Type': 'application/json' } });
    const json = await r.json();
    if (json.value && json.value.error) throw new Error(`${url}: ${json.value.message}`);
    return json.value;
  };
  for (let i = 0; i < 100; ++i) {
    try { await call('GET', '/status'); break; } catch (e) { await new Promise((r) => setTimeout(r, 100)); }
  }
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', `--user-data-dir=${fs.mkdtempSync(path.join(os.tmpdir(), 'noza-chromium-'))}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const session = await call('POST', '/session', { capabilities: { alwaysMatch: { 'goog:chromeOptions': { args } } } });
  const base = `/session/${session.sessionId}`;
  const element = async (css) => Object.values(await call('POST', `${base}/element`, { using: 'css selector', value: css }))[0];
  return {
    go: (url) => call('POST', `${base}/url`, { url }),
    script: (script, args = []) => call('POST', `${base}/execute/sync`, { script, args }),
    asyncScript: (script, args = []) => call('POST', `${base}/execute/async`, { script, args }),
    file: async (css, file) => call('POST', `${base}/element/${await element(css)}/value`, { text: file }),
    click: async (css) => call('POST', `${base}/element/${await element(css)}/click`, {}),
    size: (width, height) => call('POST', `${base}/window/rect`, { width, height }),
    screenshot: () => call('GET', `${base}/screenshot`),
    quit: () => call('DELETE', base),
  };
}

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

async function main() {
  const server = await serve(pageDir);
  const driverPort = 9515 + Math.floor(Math.random() * 1000);
  const chromedriver = spawn('chromedriver', [`--port=${driverPort}`], { stdio: 'ignore' });
  let failures = 0;
  const browser = await driver(driverPort);
  try {
    await browser.size(900, 1150);
    const page = `http://127.0.0.1:${server.address().port}/index.html`;
    for (const [name, checkAddressReport] of [['default', true], ['cm64-reset', false], ['refused-204-track-1-too-long', false]]) {
      const caseDir = path.join(casesDir, name);
      await browser.go(page);
      for (let i = 0; i < 100 && !(await browser.script('return document.body.dataset.ready === "yes"')); ++i)
        await new Promise((r) => setTimeout(r, 50));
      await browser.file('#song', path.join(caseDir, 'song.rcp'));
      const cm6 = fs.readdirSync(caseDir).find((n) => n.endsWith('.cm6'));
      const switches = [];
      if (cm6) {
        await browser.file('#cm6', path.join(caseDir, cm6));
      } else {
        await browser.click('input[name="item1"][value="second"]');  // the CM-64 reset: /C
        switches.push('/C');
      }
      if (checkAddressReport) {
        await browser.click('#addressReport');
        switches.push('/A');
      }
      for (let i = 0; i < 100 && (await browser.script('return document.getElementById("convert").disabled')); ++i)
        await new Promise((r) => setTimeout(r, 50));
      await new Promise((r) => setTimeout(r, 200));  // the file reads finish
      await browser.click('#convert');
      const offered = await browser.asyncScript(`
        const done = arguments[arguments.length - 1];
        Promise.all([...document.querySelectorAll('#downloads a')].map(async (a) =>
          [a.download, Array.from(new Uint8Array(await (await fetch(a.href)).arrayBuffer()))]))
          .then((files) => done({ files, message: document.getElementById('message').textContent }));`);
      const native = nativeOutput(caseDir, switches);
      const faults = [];
      if (name.startsWith('refused')) {
        if (offered.files.length) faults.push('files offered after a refusal');
        if (!offered.message.includes('ノザちゃん')) faults.push(`message "${offered.message}"`);
      } else {
        const wanted = { 'song.rcp': native['song.rcp'] };
        if (checkAddressReport) wanted['NOZA.ADR'] = native['NOZA.ADR'];
        if (offered.files.length !== Object.keys(wanted).length) faults.push(`${offered.files.length} files offered`);
        for (const [file, bytes] of offered.files)
          if (!wanted[file] || !Buffer.from(bytes).equals(wanted[file])) faults.push(`${file} differs`);
      }
      // NOZA_SCREENSHOT=file: a picture of the page after the first conversion, for README.
      if (process.env.NOZA_SCREENSHOT && name === 'default')
        fs.writeFileSync(process.env.NOZA_SCREENSHOT, Buffer.from(await browser.screenshot(), 'base64'));
      failures += faults.length ? 1 : 0;
      console.log(`${faults.length ? 'FAIL' : 'same'}  browser  ${name.padEnd(32)} ${offered.files.map(([f]) => f).join(' ')}` +
                  `${offered.message ? '  ' + offered.message : ''}${faults.length ? '  ' + faults.join('; ') : ''}`);
    }
  } finally {
    await browser.quit().catch(() => {});
    chromedriver.kill();
    server.close();
  }
  process.exit(failures ? 1 : 0);
}

main().catch((e) => { console.error(e); process.exit(1); });
