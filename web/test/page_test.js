// The page as a place to work, in headless Chromium: her screens in the canvas pixel for pixel as
// the screen model draws them for the same run (the option screen as it opens and after keys and
// a click, the progress screen at its last prompt); three songs with one CM6 file against three
// runs of the terminal program, and the zip's contents; a song that names no CM6 file converted
// with the chosen one; a GSD file chosen for the songs, and left out (and said) when none is;
// cleared and replaced inputs and a song named without extension; the main
// thread never blocked long while a 2 MB song converts; no WCAG 2 A/AA violations found by
// axe-core; nothing wider than a 360-pixel phone.
//   node web/test/page_test.js NATIVE_NOZA SCREEN_PICTURES BENCH_SONG PAGE_DIR CASES_DIR
// (NOZA_PAGE_TESTS=screens,access: only these; NOZA_SCREENSHOT=file.png: a picture of the page)
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { launch, serve } = require('./harness');

const [nativeNoza, screenPictures, benchSong, pageDir, casesDir] = process.argv.slice(2).map((p) => path.resolve(p));
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'noza-page-'));
const caseFile = (name, file) => path.join(casesDir, name, file);

// The terminal program alone on one song, in a directory of its own: its status, log and files.
// A GSD file given is named after the CM6 file (noza SONG.RCP SOUND.CM6 PIANO.GSD /M).
function terminalRun(song, songName, cm6, cm6Name, switches, gsd, gsdName) {
  const dir = fs.mkdtempSync(path.join(scratch, 'run-'));
  fs.copyFileSync(song, path.join(dir, songName));
  if (cm6) fs.copyFileSync(cm6, path.join(dir, cm6Name));
  if (gsd) fs.copyFileSync(gsd, path.join(dir, gsdName));
  const args = [songName, ...(cm6 ? [cm6Name] : []), ...(gsd ? [gsdName] : []), '/M', ...switches];
  let status = 0, log;
  try {
    log = execFileSync(nativeNoza, args, { cwd: dir, env: { LC_ALL: 'C', TZ: 'UTC' }, stdio: ['ignore', 'pipe', 'ignore'] });
  } catch (e) {
    status = e.status;
    log = e.stdout;
  }
  const files = {};
  for (const name of fs.readdirSync(dir)) files[name] = fs.readFileSync(path.join(dir, name));
  return { status, log, files };
}

// The screen model's pictures of the same run, drawn by the program's renderer natively.
// In her Japanese, or in English.
const languageEnv = {
  ja: { ...process.env, LC_ALL: 'C', LANGUAGE: '' },
  en: { ...process.env, LC_ALL: '', LANGUAGE: '', LC_MESSAGES: 'en_US.UTF-8' },
};
function modelPictures(song, cm6, tail, keys, hour, language = 'ja') {
  const option = path.join(scratch, 'option.rgba'), end = path.join(scratch, 'end.rgba');
  for (const f of [option, end]) fs.rmSync(f, { force: true });
  try {
    execFileSync(screenPictures, [song, 'SOUND.CM6', cm6, tail, option, end, keys, String(hour)],
                 { stdio: 'ignore', env: languageEnv[language] });
  } catch (e) { /* a refusal still leaves its pictures */ }
  return { option: fs.readFileSync(option), end: fs.readFileSync(end) };
}

async function canvasPixels(page) {
  return Buffer.from(await page.evaluate(() =>
    Array.from(document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 400).data)));
}

function differingPixels(a, b) {
  if (a.length !== b.length) return `${a.length} bytes against ${b.length}`;
  let n = 0;
  for (let i = 0; i < a.length; i += 4) if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) ++n;
  return n ? `${n} pixels differ` : '';
}

async function offered(page) {
  return page.evaluate(async () => Promise.all([...document.querySelectorAll('#results a, #zip a')].map(async (a) =>
    [a.closest('#zip') ? 'zip' : a.closest('#results > li').id, a.download,
     Array.from(new Uint8Array(await (await fetch(a.href)).arrayBuffer()))])));
}

async function logBytes(page) {
  return page.evaluate(async () => {
    let href;
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function () { href = this.href; };
    document.getElementById('saveLog').click();
    HTMLAnchorElement.prototype.click = click;
    return Array.from(new Uint8Array(await (await fetch(href)).arrayBuffer()));
  });
}

async function convertAndWait(page, start) {
  const done = Number(await page.evaluate(() => document.body.dataset.done || 0)) + 1;
  await start();
  await page.waitForSelector(`body[data-done="${done}"]`, { timeout: 60000 });
}

function unzipped(zip) {
  const file = path.join(scratch, 'noza.zip');
  fs.writeFileSync(file, zip);
  execFileSync('unzip', ['-tq', file]);  // every entry's CRC
  const names = execFileSync('unzip', ['-Z1', file]).toString().split('\n').filter((n) => n);
  return Object.fromEntries(names.map((n) => [n, execFileSync('unzip', ['-p', file, n])]));
}

const checks = [];
function check(name, faults) {
  checks.push({ name, faults });
  console.log(`${faults.length ? 'FAIL' : 'same'}  page  ${name}${faults.length ? '  ' + faults.join('; ') : ''}`);
}

// A page in a browser of the language given (Japanese unless said): its first choice.
async function fresh(browser, url, viewport = { width: 900, height: 1200 }, locale = 'ja-JP') {
  const page = await browser.newPage({ viewport, locale });
  page.on('pageerror', (e) => console.log(`page error: ${e.message}`));
  await page.goto(url);
  await page.waitForSelector('body[data-ready="yes"]');
  return page;
}

// Her screens: the option screen as it opens, after Down ×3, Right (the LCD palette) and a
// click on item 1's second answer (/B), and the progress screen at the end of the conversion.
async function screens(browser, url) {
  const page = await fresh(browser, url);
  const song = caseFile('default', 'song.rcp'), cm6 = caseFile('default', 'sound.cm6');
  await page.setInputFiles('#songs', song);
  await page.setInputFiles('#cm6', cm6);
  const shown = async () => {
    await page.waitForFunction(() => document.getElementById('screen').dataset.pending === '0');
    return canvasPixels(page);
  };
  const faults = [];
  const hour = new Date().getHours();
  const opening = modelPictures(song, cm6, 'SONG.RCP SOUND.CM6', '', hour);
  const fault = differingPixels(await shown(), opening.option);
  if (fault) faults.push(`option screen as it opens: ${fault}`);
  await page.focus('#screen');
  for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowRight']) await page.keyboard.press(key);
  const box = await page.locator('#screen').boundingBox();
  await page.mouse.click(box.x + box.width * 500 / 640, box.y + box.height * 85 / 400);
  const chosen = modelPictures(song, cm6, 'SONG.RCP SOUND.CM6', 'DDDRUUUR', hour);
  const afterKeys = differingPixels(await shown(), chosen.option);
  if (afterKeys) faults.push(`option screen after the keys and the click: ${afterKeys}`);
  if (!(await page.isChecked('input[name="item0"][value="second"]'))) faults.push('the click did not choose /B in the questions');
  await convertAndWait(page, () => page.keyboard.press('Enter'));
  const ranHour = Number(await page.getAttribute('#song0', 'data-hour'));
  const end = differingPixels(await canvasPixels(page), modelPictures(song, cm6, 'SONG.RCP SOUND.CM6', 'DDDRUUUR', ranHour).end);
  if (end) faults.push(`progress screen at the last prompt: ${end}`);
  check('her screens in the canvas', faults);
  await page.close();
}

// Four songs (one of them of RCP 3.0) and one CM6 file against four terminal runs, and the zip.
async function threeSongs(browser, url) {
  const page = await fresh(browser, url);
  const songs = [['default', 'tune.rcp'], ['timebase-480', 'SLOW.RCP'], ['refused-207-tempo-0', 'zero.rcp'],
                 ['g36', 'later.rcp']];
  const dir = fs.mkdtempSync(path.join(scratch, 'songs-'));
  const files = songs.map(([c, name]) => {
    fs.copyFileSync(caseFile(c, 'song.rcp'), path.join(dir, name));
    return path.join(dir, name);
  });
  const cm6 = caseFile('default', 'sound.cm6');
  await page.setInputFiles('#songs', files);
  await page.setInputFiles('#cm6', cm6);
  await page.check('#addressReport');
  await page.check('input[name="item6"][value="first"]');  // play it slower: /V
  await page.check('#earlyModules');  // /W
  await convertAndWait(page, () => page.click('#convert'));
  const faults = [];
  const got = await offered(page);
  const wantedZip = {};
  const logs = [];
  files.forEach((file, i) => {
    const name = path.basename(file);
    const terminal = terminalRun(file, name.toUpperCase(), cm6, 'SOUND.CM6', ['/V', '/W', '/A']);
    logs.push(terminal.log);
    const row = got.filter(([id]) => id === `song${i}`);
    if (terminal.status !== 0) {
      if (row.length) faults.push(`${name}: files offered after a refusal`);
      return;
    }
    const report = name.replace(/(\.[^.]*)?$/, (ext) => (/[a-z]/.test(ext) && ext === ext.toLowerCase() ? '.adr' : '.ADR'));
    const wanted = { [name]: terminal.files[name.toUpperCase()], [report]: terminal.files['NOZA.ADR'] };
    wantedZip[name] = wanted[name];
    wantedZip[report] = wanted[report];
    if (row.length !== 2) faults.push(`${name}: ${row.length} files offered`);
    for (const [, file, bytes] of row) if (!wanted[file] || !Buffer.from(bytes).equals(wanted[file])) faults.push(`${name}: ${file} differs`);
  });
  const message = await page.textContent('#song2 .message');
  if (!message.includes('RC:0207')) faults.push(`the refused song shows "${message}"`);
  if (!(await page.textContent('#status')).includes(message)) faults.push('the refusal is not read out');
  if (!Buffer.from(await logBytes(page)).equals(Buffer.concat(logs))) faults.push('NOZA.TXT is not the runs\' logs');
  const zip = got.find(([id]) => id === 'zip');
  const inZip = zip ? unzipped(Buffer.from(zip[2])) : {};
  if (Object.keys(inZip).sort().join() !== Object.keys(wantedZip).sort().join()) faults.push(`zip holds ${Object.keys(inZip)}`);
  for (const [name, bytes] of Object.entries(inZip)) if (!wantedZip[name] || !bytes.equals(wantedZip[name])) faults.push(`zip: ${name} differs`);
  check('four songs (one of RCP 3.0), one CM6 file, /V /W /A, and the zip', faults);
  await page.close();
}

// A song that names no CM6 file converts with the chosen one, as when the run names it.
async function noStoredName(browser, url) {
  const page = await fresh(browser, url);
  const song = caseFile('no-stored-cm6-name', 'song.rcp'), cm6 = caseFile('no-stored-cm6-name', 'sound.cm6');
  await page.setInputFiles('#songs', song);
  await page.setInputFiles('#cm6', cm6);
  await convertAndWait(page, () => page.click('#convert'));
  const faults = [];
  const terminal = terminalRun(song, 'SONG.RCP', cm6, 'SOUND.CM6', []);
  const got = await offered(page);
  const converted = got.find(([id, name]) => id === 'song0' && name === 'song.rcp');
  if (terminal.status !== 0) faults.push(`the terminal run ended with ${terminal.status}`);
  if (!converted || !Buffer.from(converted[2]).equals(terminal.files['SONG.RCP'])) faults.push('the converted song differs');
  if (!(await page.textContent('#song0')).includes('SOUND.CM6')) faults.push('the page does not say which CM6 file it used');
  check('a song that names no CM6 file, with the chosen one', faults);
  await page.close();
}

// A GSD file chosen on the page (among the songs: known by its first bytes) is the GSD file of
// every song's run: a song that names one and a song that names none give the terminal
// program's files, logs and codes with it named after the CM6 file; with none chosen the song
// converts without the one it names, and its row says so in either language; a broken one is
// refused with 214, naming it.
async function gsdFile(browser, url) {
  const page = await fresh(browser, url);
  const faults = [];
  const dir = fs.mkdtempSync(path.join(scratch, 'gsd-'));
  const named = path.join(dir, 'gs.rcp'), plain = path.join(dir, 'plain.rcp'), gsd = path.join(dir, 'piano.gsd');
  fs.copyFileSync(caseFile('gsd-beside-the-song', 'song.rcp'), named);
  fs.copyFileSync(caseFile('default', 'song.rcp'), plain);
  fs.copyFileSync(caseFile('gsd-beside-the-song', 'piano.gsd'), gsd);
  const cm6 = caseFile('default', 'sound.cm6');
  await page.setInputFiles('#cm6', cm6);
  await page.setInputFiles('#songs', [named, plain, gsd]);
  await page.waitForFunction(() => document.getElementById('gsd').files.length === 1 &&
                                   document.querySelectorAll('#chosen li').length === 2);
  const button = (await page.textContent('#convert')).trim();
  if (button !== '2きょくを SOUND.CM6 と PIANO.GSD でへんかんしてね') faults.push(`the button says "${button}"`);
  await page.check('#addressReport');
  await convertAndWait(page, () => page.click('#convert'));
  // Each song as the terminal program converts it with these files.
  const compare = async (what, runs) => {
    const got = await offered(page);
    const logs = [];
    for (const [i, name, terminal] of runs) {
      logs.push(terminal.log);
      const status = await page.getAttribute(`#song${i}`, 'data-status');
      if (status !== String(terminal.status)) faults.push(`${what}: ${name} ended ${status}, the terminal run ${terminal.status}`);
      if (terminal.status !== 0) continue;
      const mine = Object.fromEntries(got.filter(([id]) => id === `song${i}`).map(([, file, bytes]) => [file, Buffer.from(bytes)]));
      const report = name.replace(/\.rcp$/, '.adr');
      if (!mine[name] || !mine[name].equals(terminal.files[name.toUpperCase()])) faults.push(`${what}: ${name} differs`);
      if (terminal.files['NOZA.ADR'] && (!mine[report] || !mine[report].equals(terminal.files['NOZA.ADR'])))
        faults.push(`${what}: ${report} differs`);
    }
    if (!Buffer.from(await logBytes(page)).equals(Buffer.concat(logs))) faults.push(`${what}: NOZA.TXT is not the runs' logs`);
    return got;
  };
  const withGsd = (song) => terminalRun(song, path.basename(song).toUpperCase(), cm6, 'SOUND.CM6', ['/A'], gsd, 'PIANO.GSD');
  const gsRun = withGsd(named);
  const got = await compare('with the GSD file', [[0, 'gs.rcp', gsRun], [1, 'plain.rcp', withGsd(plain)]]);
  const zip = got.find(([id]) => id === 'zip');
  const inZip = zip ? unzipped(Buffer.from(zip[2])) : {};
  if (!inZip['gs.rcp'] || !inZip['gs.rcp'].equals(gsRun.files['GS.RCP'])) faults.push('the zip does not hold gs.rcp as converted');
  const notes = await page.textContent('#results');
  if (!notes.includes('ＧＳＤふぁいるは PIANO.GSD をつかうね')) faults.push(`the rows do not say the GSD file is used: ${notes}`);

  // None chosen: the song that names PIANO.GSD converts without it, and says so.
  await page.setInputFiles('#gsd', []);
  await page.setInputFiles('#songs', named);
  await page.waitForFunction(() => (document.querySelector('#chosen li') || {}).dataset?.outcome === 'noGsd');
  await convertAndWait(page, () => page.click('#convert'));
  const without = terminalRun(named, 'GS.RCP', cm6, 'SOUND.CM6', ['/A']);
  if (without.files['GS.RCP'] && gsRun.files['GS.RCP'] && without.files['GS.RCP'].equals(gsRun.files['GS.RCP']))
    faults.push('the terminal program embedded no GSD file when it was named');
  await compare('without a GSD file', [[0, 'gs.rcp', without]]);
  const ja = await page.textContent('#song0');
  if (!ja.includes('ＧＳＤふぁいるの PIANO.GSD はなしでへんかんしたよ')) faults.push(`left out, in Japanese: ${ja}`);
  // /N: the chosen GSD file left out, as the terminal program leaves it out, and nothing said of it.
  await page.setInputFiles('#gsd', gsd);
  await page.check('#noGsd');
  await convertAndWait(page, () => page.click('#convert'));
  await compare('with /N', [[0, 'gs.rcp', terminalRun(named, 'GS.RCP', cm6, 'SOUND.CM6', ['/A', '/N'], gsd, 'PIANO.GSD')]]);
  const withN = await page.textContent('#song0');
  if (withN.includes('ＧＳＤふぁいるは PIANO.GSD をつかうね') || withN.includes('はなしでへんかんしたよ'))
    faults.push(`with /N the row tells of the GSD file: ${withN}`);
  await page.uncheck('#noGsd');
  await page.setInputFiles('#gsd', []);
  await page.click('#useEn');
  await page.waitForFunction(() => document.getElementById('convert').textContent.startsWith('Convert'));
  await convertAndWait(page, () => page.click('#convert'));
  const en = await page.textContent('#song0');
  if (!en.includes('I converted it without PIANO.GSD, its GSD file')) faults.push(`left out, in English: ${en}`);

  // A broken GSD file: refused, by its name.
  const broken = path.join(dir, 'broken.gsd');
  fs.copyFileSync(caseFile('refused-214-broken-gsd', 'piano.gsd'), broken);
  await page.setInputFiles('#gsd', broken);
  await convertAndWait(page, () => page.click('#convert'));
  const refusal = await page.textContent('#song0');
  if ((await page.getAttribute('#song0', 'data-status')) !== '214' || !refusal.includes('BROKEN.GSD') || !refusal.includes('RC:0214'))
    faults.push(`a broken GSD file: "${refusal}"`);
  check('a GSD file for every song, the terminal run\'s files and logs; left out and said without one; 214', faults);
  await page.close();
}

// The inputs as they are when the conversion starts: a cleared song input converts nothing, a
// replaced one converts the new song, a name without extension is the song.
async function inputs(browser, url) {
  const page = await fresh(browser, url);
  const faults = [];
  const cm6 = caseFile('default', 'sound.cm6');
  await page.setInputFiles('#cm6', cm6);
  await page.setInputFiles('#songs', caseFile('timebase-480', 'song.rcp'));
  await page.setInputFiles('#songs', []);
  if (!(await page.isDisabled('#convert'))) faults.push('a cleared input still offers a conversion');
  const dir = fs.mkdtempSync(path.join(scratch, 'plain-'));
  fs.copyFileSync(caseFile('default', 'song.rcp'), path.join(dir, 'TEST'));
  await page.setInputFiles('#songs', path.join(dir, 'TEST'));
  await convertAndWait(page, () => page.click('#convert'));
  const terminal = terminalRun(path.join(dir, 'TEST'), 'TEST.RCP', cm6, 'SOUND.CM6', []);
  const got = await offered(page);
  if (got.length !== 2 || got[0][1] !== 'TEST' || !Buffer.from(got[0][2]).equals(terminal.files['TEST.RCP']))
    faults.push(`offered ${got.map(([, n]) => n)} instead of TEST converted`);
  if (!Buffer.from(await logBytes(page)).equals(terminal.log)) faults.push('the log is not the terminal run of TEST.RCP');
  await page.setInputFiles('#cm6', []);
  await convertAndWait(page, () => page.click('#convert'));
  if (!(await page.textContent('#song0 .message')).includes('RC:0053')) faults.push('a cleared CM6 input still gave its file');
  check('cleared and replaced inputs, a song named TEST', faults);
  await page.close();
}

// A 2 MB song: the main thread goes on answering while the worker converts.
// Light on the main thread, at four times slower a processor (the DevTools protocol's CPU
// throttling): a 2 MB song, then 50 songs, with no task over 200 ms; a 100 MB file that is no
// song refused from its first bytes.
async function longSong(browser, url) {
  const dir = fs.mkdtempSync(path.join(scratch, 'long-'));
  execFileSync(benchSong, ['2000000', dir]);
  const page = await fresh(browser, url);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  await page.evaluate(() => {
    window.longestTask = 0;
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.longestTask = Math.max(window.longestTask, e.duration);
    }).observe({ entryTypes: ['longtask'] });
  });
  const faults = [];
  const longest = [];
  const run = async (what, songs) => {
    await page.evaluate(() => { window.longestTask = 0; });
    await page.setInputFiles('#songs', songs);
    await page.setInputFiles('#cm6', path.join(dir, 'sound.cm6'));
    await convertAndWait(page, () => page.click('#convert'));
    const task = await page.evaluate(() => window.longestTask);
    longest.push(`${what} ${Math.round(task)} ms`);
    if (task > 200) faults.push(`${what}: a task of ${Math.round(task)} ms on the main thread`);
  };
  await run('2 MB song', path.join(dir, 'song.rcp'));
  if ((await page.getAttribute('#song0', 'data-status')) !== '0') faults.push('the 2 MB song was not converted');
  const many = Array.from({ length: 50 }, (_, i) => {
    const name = path.join(dir, `s${i}.rcp`);
    fs.copyFileSync(caseFile('default', 'song.rcp'), name);
    return name;
  });
  await run('50 songs', many);
  if ((await page.$$('#results > li[data-status="0"]')).length !== 50) faults.push('not all 50 songs were converted');
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
  // 100 MB that are no song: refused (201) without the page reading them whole.
  const big = path.join(dir, 'big.rcp');
  fs.writeFileSync(big, Buffer.alloc(100 * 1024 * 1024, 0x41));
  await page.setInputFiles('#songs', big);
  const started = Date.now();
  await convertAndWait(page, () => page.click('#convert'));
  const took = Date.now() - started;
  if ((await page.getAttribute('#song0', 'data-status')) !== '201') faults.push('a file that is no song is not refused with 201');
  if (took > 300) faults.push(`a file that is no song took ${took} ms`);
  // After a song of 17 MB (the 2 MB song and 15 MB behind its last track, which a song keeps
  // as they are) a fresh worker gives its memory back, and the page goes on.
  const large = path.join(dir, 'large.rcp');
  fs.writeFileSync(large, Buffer.concat([fs.readFileSync(path.join(dir, 'song.rcp')), Buffer.alloc(15 * 1024 * 1024, 0x20)]));
  const workers = Number(await page.getAttribute('body', 'data-workers'));
  await page.setInputFiles('#songs', large);
  await convertAndWait(page, () => page.click('#convert'));
  await page.waitForFunction((n) => Number(document.body.dataset.workers) === n + 1, workers);
  await page.setInputFiles('#songs', caseFile('default', 'song.rcp'));
  await convertAndWait(page, () => page.click('#convert'));
  if ((await page.getAttribute('#song0', 'data-status')) !== '0') faults.push('after the fresh worker a song does not convert');
  check(`at 4 x slower: ${longest.join(', ')} the longest main-thread tasks; 100 MB of no song refused in ${took} ms; ` +
        'a fresh worker after 17 MB', faults);
  await page.close();
}

// axe-core's WCAG 2 A and AA rules as the page opens, with songs chosen and after a conversion
// with a refusal, in both languages, at a desktop's width and a phone's.
async function access(browser, url) {
  const faults = [];
  for (const [viewport, locale] of [[{ width: 1280, height: 1200 }, 'ja-JP'], [{ width: 360, height: 740 }, 'ja-JP'],
                                    [{ width: 1280, height: 1200 }, 'en-US'], [{ width: 360, height: 740 }, 'en-US']]) {
    const page = await fresh(browser, url, viewport, locale);
    const axeRun = async (state) => {
      if (!(await page.evaluate(() => typeof axe !== 'undefined'))) await page.addScriptTag({ path: require.resolve('axe-core') });
      const violations = await page.evaluate(async () =>
        (await axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] } }))
          .violations.map((v) => `${v.id} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`));
      faults.push(...violations.map((v) => `${locale} ${viewport.width} px, ${state}: ${v}`));
    };
    await axeRun('as it opens');
    await page.setInputFiles('#songs', [caseFile('default', 'song.rcp'), caseFile('refused-207-tempo-0', 'song.rcp')]);
    await page.setInputFiles('#cm6', caseFile('default', 'sound.cm6'));
    await page.check('#addressReport');
    await page.waitForFunction(() => !document.querySelector('#chosen li[data-outcome="looking"]'));
    await axeRun('with songs chosen');
    await convertAndWait(page, () => page.click('#convert'));
    // NOZA_SCREENSHOT=file.png: the page at this moment, for README.
    if (process.env.NOZA_SCREENSHOT && viewport.width === 1280 && locale === 'ja-JP')
      await page.screenshot({ path: process.env.NOZA_SCREENSHOT, fullPage: true });
    await page.click('#logBox summary');
    await axeRun('after a conversion with a refusal, the log open');
    const wide = await page.evaluate(() => [...document.querySelectorAll('body *')]
      .filter((e) => e.getBoundingClientRect().right > document.documentElement.clientWidth + 0.5)
      .map((e) => e.id || e.tagName));
    if (wide.length) faults.push(`${viewport.width} px: wider than the viewport: ${wide.join(' ')}`);
    if (await page.evaluate(() => document.documentElement.scrollWidth > document.documentElement.clientWidth))
      faults.push(`${viewport.width} px: the page scrolls sideways`);
    await page.close();
  }
  check('axe-core WCAG 2 A/AA at every state in both languages, at 1280 px and nothing wider than 360 px', faults);
}

// A PNG of Chromium's screenshots (8-bit RGB or RGBA, not interlaced) as RGBA rows.
function decodePng(png) {
  const zlib = require('zlib');
  let at = 8, width = 0, height = 0, channels = 4;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at), type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      channels = body[9] === 6 ? 4 : 3;
    }
    if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels, out = Buffer.alloc(width * height * 4);
  let previous = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const left = i >= channels ? line[i - channels] : 0, up = previous[i], corner = i >= channels ? previous[i - channels] : 0;
      const p = left + up - corner, pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - corner);
      const paeth = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      line[i] = (line[i] + [0, left, up, (left + up) >> 1, paeth][filter]) & 0xff;
    }
    for (let x = 0; x < width; ++x) {
      line.copy(out, (y * width + x) * 4, x * channels, x * channels + 3);
      out[(y * width + x) * 4 + 3] = 255;
    }
    previous = line;
  }
  return { width, height, rgba: out };
}

// Her screen at device-pixel ratios of 2 and 3: scaled by a whole number of dots, each dot of
// the native picture a square of them (on a phone of ratio 3, 640 dots in 214 CSS pixels: every
// dot shown, a few a dot wider); on a phone of ratio 1 the full-size view shows it dot for dot
// and scrolls.
async function crispCanvas(browser, url) {
  const faults = [];
  const song = caseFile('default', 'song.rcp'), cm6 = caseFile('default', 'sound.cm6');
  const native = modelPictures(song, cm6, 'SONG.RCP SOUND.CM6', '', new Date().getHours()).option;
  for (const [viewport, deviceScaleFactor] of [[{ width: 1280, height: 800 }, 2], [{ width: 360, height: 740 }, 2],
                                               [{ width: 1280, height: 800 }, 3], [{ width: 360, height: 740 }, 1],
                                               [{ width: 390, height: 844 }, 3]]) {
    const where = `${viewport.width} px at ratio ${deviceScaleFactor}`;
    const context = await browser.newContext({ viewport, deviceScaleFactor, locale: 'ja-JP' });
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForSelector('body[data-ready="yes"]');
    await page.setInputFiles('#songs', song);
    await page.setInputFiles('#cm6', cm6);
    await page.waitForFunction(() => document.getElementById('screen').dataset.pending === '0');
    if (deviceScaleFactor < 2 && viewport.width < 640) {
      if (await page.isHidden('#fullSize')) faults.push(`${where}: no full-size view offered`);
      else await page.click('#fullSize');
    }
    // The canvas's own dots: its box on the device's grid of dots.
    // What shows of it: within the box that scrolls it.
    const box = await page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      const shown = document.getElementById('screenBox').getBoundingClientRect();
      return { x: r.left + window.scrollX, y: r.top + window.scrollY, width: Math.min(r.right, shown.right) - r.left,
               height: r.height };
    });
    // The screenshot in whole CSS pixels around it; the canvas's dots within it.
    const x0 = Math.floor(box.x), y0 = Math.floor(box.y);
    const around = decodePng(await page.screenshot({ scale: 'device', fullPage: true,
      clip: { x: x0, y: y0, width: Math.ceil(box.x + box.width) - x0, height: Math.ceil(box.y + box.height) - y0 } }));
    const dx = Math.round((box.x - x0) * deviceScaleFactor), dy = Math.round((box.y - y0) * deviceScaleFactor);
    const dots = { width: Math.round(box.width * deviceScaleFactor), height: Math.round(box.height * deviceScaleFactor) };
    const shot = { width: Math.min(dots.width, around.width - dx), height: Math.min(dots.height, around.height - dy),
                   rgba: Buffer.alloc(0) };
    shot.rgba = Buffer.alloc(shot.width * shot.height * 4);
    for (let y = 0; y < shot.height; ++y)
      around.rgba.copy(shot.rgba, y * shot.width * 4, ((y + dy) * around.width + dx) * 4, ((y + dy) * around.width + dx + shot.width) * 4);
    const k = viewport.width < 640 && deviceScaleFactor < 2 ? 1 : shot.width / 640;  // the full view: as much as fits
    if (!Number.isInteger(k) && shot.width >= 640 && shot.width < 648) {
      // 640 dots in 214 CSS pixels at ratio 3: a few dots a dot wider, none lost. The centre of
      // each of her dots shows that dot.
      let lost = 0;
      for (let y = 0; y < 400; ++y)
        for (let x = 0; x < 640; ++x) {
          const a = (Math.floor((y + 0.5) * shot.height / 400) * shot.width + Math.floor((x + 0.5) * shot.width / 640)) * 4;
          const b = (y * 640 + x) * 4;
          if (shot.rgba[a] !== native[b] || shot.rgba[a + 1] !== native[b + 1] || shot.rgba[a + 2] !== native[b + 2]) ++lost;
        }
      if (lost) faults.push(`${where}: ${lost} of her dots not shown at their centres`);
    } else if (!Number.isInteger(k) || shot.height !== 400 * k || shot.width > 640 * k) {
      faults.push(`${where}: ${shot.width} x ${shot.height} dots, no whole multiple of 640 x 400`);
    } else {
      let differing = 0;
      for (let y = 0; y < shot.height; ++y)
        for (let x = 0; x < shot.width; ++x) {
          const a = (y * shot.width + x) * 4, b = (Math.floor(y / k) * 640 + Math.floor(x / k)) * 4;
          if (shot.rgba[a] !== native[b] || shot.rgba[a + 1] !== native[b + 1] || shot.rgba[a + 2] !== native[b + 2]) ++differing;
        }
      if (differing) faults.push(`${where}: ${differing} dots differ from the native picture scaled by ${k}`);
    }
    await context.close();
  }
  check('her screen by whole numbers of dots at ratios 2 and 3, dot for dot in the full-size view at ratio 1', faults);
}

// Files first: the song, CM6 and GSD inputs and the convert button in the first viewport, on a
// desktop and on a phone, in both languages.
async function firstViewport(browser, url) {
  const faults = [];
  for (const viewport of [{ width: 1280, height: 800 }, { width: 360, height: 740 }, { width: 390, height: 844 }]) {
    for (const locale of ['ja-JP', 'en-US']) {
      const page = await fresh(browser, url, viewport, locale);
      for (const id of ['songs', 'folder', 'cm6', 'gsd', 'convert']) {
        const box = await page.locator(`#${id}`).boundingBox();
        if (!box || box.y + box.height > viewport.height)
          faults.push(`${locale} ${viewport.width} x ${viewport.height}: #${id} ends at y ${box && Math.round(box.y + box.height)}`);
      }
      // Every target at least 24 CSS pixels high: the answers' labels, the inputs, the buttons.
      const small = await page.evaluate(() => [...document.querySelectorAll('label, button:not([hidden]), input[type=file]')]
        .filter((e) => e.getBoundingClientRect().height < 24).map((e) => e.id || e.textContent.trim().slice(0, 20)));
      if (small.length) faults.push(`${locale} ${viewport.width} px: targets under 24 px: ${small.join(', ')}`);
      await page.close();
    }
  }
  check('the songs, the CM6 and GSD files and the button in the first viewport at 1280 x 800, 360 x 740, 390 x 844; targets of 24 px', faults);
}

// Nothing jams the page: a chosen song that vanished before the conversion is its own refusal
// and the others convert, then a new song converts without a reload; a folder gives its songs
// of either format by their first bytes and its CM6 file; a CM6 file among the songs is the
// CM6 file; the results stand in the order chosen, the live region says when the page is ready,
// and the button what it will do.
async function robust(browser, url) {
  const faults = [];
  const page = await fresh(browser, url);
  const ready = await page.textContent('#status');
  if (!ready.includes('じゅんびできたよ')) faults.push(`the live region says "${ready}" once the page is ready`);
  // Return on her screen before a song is chosen: she says so on the screen, where the user looks.
  const settled = async () => {
    await page.waitForFunction(() => document.getElementById('screen').dataset.pending === '0');
    return canvasPixels(page);
  };
  const before = await settled();
  await page.focus('#screen');
  await page.keyboard.press('Enter');
  const after = await settled();
  const helpStrip = (p) => p.subarray(19 * 16 * 640 * 4, 21 * 16 * 640 * 4);
  if (helpStrip(before).equals(helpStrip(after))) faults.push('Return with no song says nothing on her screen');
  if ((await page.textContent('#status')) !== ready) faults.push('Return with no song writes below, out of sight');
  const dir = fs.mkdtempSync(path.join(scratch, 'robust-'));
  const song = (name, from = 'default') => {
    fs.copyFileSync(caseFile(from, 'song.rcp'), path.join(dir, name));
    return path.join(dir, name);
  };
  const gone = song('gone.rcp'), kept = song('kept.rcp');
  await page.setInputFiles('#songs', [gone, kept, caseFile('default', 'sound.cm6')]);
  await page.waitForFunction(() => document.getElementById('cm6').files.length === 1);
  const button = (await page.textContent('#convert')).trim();
  if (button !== '2きょくを SOUND.CM6 でへんかんしてね') faults.push(`the button says "${button}"`);
  fs.rmSync(gone);
  await convertAndWait(page, () => page.click('#convert'));
  if ((await page.getAttribute('#song0', 'data-status')) !== 'unreadable') faults.push('the vanished song is not refused');
  if (!(await page.textContent('#song0')).includes('gone.rcp')) faults.push('the vanished song is not named');
  if ((await page.getAttribute('#song1', 'data-status')) !== '0') faults.push('the other song was not converted');
  await page.setInputFiles('#songs', song('again.rcp'));
  await convertAndWait(page, () => page.click('#convert'));
  if ((await page.getAttribute('#song0', 'data-status')) !== '0') faults.push('a new song after a vanished one does not convert');

  // Twenty songs: their rows in the order chosen.
  const many = Array.from({ length: 20 }, (_, i) => song(`s${String(i).padStart(2, '0')}.rcp`, i % 2 ? 'default' : 'g36'));
  await page.setInputFiles('#songs', many);
  await convertAndWait(page, () => page.click('#convert'));
  const order = await page.evaluate(() => [...document.querySelectorAll('#results > li strong')].map((e) => e.textContent));
  if (order.join() !== many.map((f) => path.basename(f)).join()) faults.push(`results in the order ${order.join(' ')}`);

  // A folder: songs of either format by their first bytes, whatever their names; not NOZA.RCP,
  // not a text; its CM6 file.
  const folder = fs.mkdtempSync(path.join(scratch, 'folder-'));
  fs.copyFileSync(caseFile('g36', 'song.rcp'), path.join(folder, 'LATER.G36'));
  fs.copyFileSync(caseFile('default', 'song.rcp'), path.join(folder, 'tune.r36'));
  fs.copyFileSync(caseFile('default', 'song.rcp'), path.join(folder, 'NOZA.RCP'));
  fs.writeFileSync(path.join(folder, 'notes.txt'), 'not a song');
  const fresh2 = await fresh(browser, url);
  await fresh2.setInputFiles('#folder', folder);
  await fresh2.waitForFunction(() => document.getElementById('chosen').textContent.includes('LATER.G36'));
  const chosen = await fresh2.textContent('#chosen');
  if (!chosen.includes('tune.r36') || chosen.includes('NOZA.RCP') || chosen.includes('notes.txt'))
    faults.push(`the folder chose "${chosen}"`);
  await fresh2.close();

  // A folder dropped on the page (as the system's file manager drops it): its songs of either
  // format, in its subfolders too, and its CM6 file.
  const dropped = fs.mkdtempSync(path.join(scratch, 'dropped-'));
  fs.mkdirSync(path.join(dropped, 'sub'));
  fs.copyFileSync(caseFile('default', 'song.rcp'), path.join(dropped, 'A.RCP'));
  fs.copyFileSync(caseFile('g36', 'song.rcp'), path.join(dropped, 'sub', 'B.G36'));
  fs.copyFileSync(caseFile('default', 'sound.cm6'), path.join(dropped, 'SOUND.CM6'));
  const target = await fresh(browser, url);
  const cdp = await target.context().newCDPSession(target);
  const data = { items: [], files: [dropped], dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop']) await cdp.send('Input.dispatchDragEvent', { type, x: 100, y: 300, data });
  await target.waitForFunction(() => document.querySelectorAll('#chosen li').length === 2 &&
                                     document.getElementById('cm6').files.length === 1);
  const names = await target.evaluate(() => [...document.querySelectorAll('#chosen li strong')].map((e) => e.textContent));
  if (!names.some((n) => n.endsWith('/A.RCP')) || !names.some((n) => n.endsWith('/sub/B.G36')))
    faults.push(`the dropped folder chose ${names.join(', ')}`);
  await convertAndWait(target, () => target.click('#convert'));
  if ((await target.$$('#results > li[data-status="0"]')).length !== 2) faults.push('the dropped folder\'s songs were not converted');
  await target.close();
  await page.close();
  check('nothing jams: a vanished song, a folder by first bytes, a dropped folder, a CM6 file among the songs, the chosen order',
        faults);
}

// Each song looked at as it is chosen: its row says its format, title, tempo, timebase, tracks,
// the CM6 file it names and what will happen, before anything is converted.
async function previews(browser, url) {
  const faults = [];
  const dir = fs.mkdtempSync(path.join(scratch, 'previews-'));
  const converted = terminalRun(caseFile('default', 'song.rcp'), 'SONG.RCP', caseFile('default', 'sound.cm6'), 'SOUND.CM6', []);
  fs.writeFileSync(path.join(dir, 'done.rcp'), converted.files['SONG.RCP']);
  fs.writeFileSync(path.join(dir, 'empty.rcp'), Buffer.alloc(0));
  const songs = [
    ['plain.rcp', caseFile('default', 'song.rcp'), 'ok', 'RCP 2.0'],
    ['later.g36', caseFile('g36', 'song.rcp'), 'ok', 'G36'],
    ['done.rcp', path.join(dir, 'done.rcp'), '212', 'RCP 2.0'],
    ['unnamed.rcp', caseFile('no-stored-cm6-name', 'song.rcp'), 'noCm6', 'RCP 2.0'],
    ['notasong.rcp', caseFile('refused-201-not-an-rcp-song', 'song.rcp'), '201', ''],
    ['empty.rcp', path.join(dir, 'empty.rcp'), '205', ''],
    ['big.rcp', caseFile('track-1-too-long-track-2-carries-the-set-up', 'song.rcp'), 'setupTrack', 'RCP 2.0'],
  ].map(([name, from, outcome, format]) => {
    if (from !== path.join(dir, name)) fs.copyFileSync(from, path.join(dir, name));
    return { name, file: path.join(dir, name), outcome, format };
  });
  const page = await fresh(browser, url);
  const started = Date.now();
  await page.setInputFiles('#songs', songs.map((s) => s.file));
  await page.waitForFunction(() => !document.querySelector('#chosen li[data-outcome="looking"]') &&
                                   document.querySelectorAll('#chosen li').length > 0);
  const took = Date.now() - started;
  const rows = () => page.evaluate(() => [...document.querySelectorAll('#chosen li')].map((li) =>
    ({ text: li.textContent, outcome: li.dataset.outcome, format: li.dataset.format })));
  const shown = await rows();
  songs.forEach((song, i) => {
    const row = shown[i] || {};
    if (!row.text || !row.text.startsWith(song.name)) faults.push(`row ${i} is "${row.text}", not ${song.name}'s`);
    if (row.outcome !== song.outcome) faults.push(`${song.name}: ${row.outcome}, not ${song.outcome}`);
    if ((row.format || '') !== song.format) faults.push(`${song.name}: format "${row.format}", not "${song.format}"`);
  });
  const plain = shown[0] ? shown[0].text : '';
  for (const part of ['RCP 2.0', 'てんぽ', 'たいむべーす', 'とらっく', 'ＣＭ６: SOUND.CM6', 'へんかんできるよ'])
    if (!plain.includes(part)) faults.push(`the plain song's row lacks "${part}": ${plain}`);
  if (!(shown[6] || {}).text.includes('とらっく１がいっぱいだから')) faults.push(`the long track 1's row: ${(shown[6] || {}).text}`);
  // With a CM6 file chosen, the song that names none will convert.
  await page.setInputFiles('#cm6', caseFile('default', 'sound.cm6'));
  await page.waitForFunction(() => document.querySelectorAll('#chosen li')[3].dataset.outcome === 'ok');
  if (took > 1000) faults.push(`the rows took ${took} ms`);
  await page.close();
  check(`each song looked at as it is chosen (${took} ms for seven)`, faults);
}

// Her two languages: an English browser gets the page, the questions, her screens, the log and
// the messages in English, a Japanese one in Japanese; the switch changes all of it at once and
// is remembered.
async function languages(browser, url) {
  const faults = [];
  const song = caseFile('default', 'song.rcp'), cm6 = caseFile('default', 'sound.cm6');
  const context = await browser.newContext({ viewport: { width: 900, height: 1200 }, locale: 'en-US' });
  const page = await context.newPage();
  page.on('pageerror', (e) => console.log(`page error: ${e.message}`));
  await page.goto(url);
  await page.waitForSelector('body[data-ready="yes"]');
  const shown = async () => {
    await page.waitForFunction(() => document.getElementById('screen').dataset.pending === '0');
    return canvasPixels(page);
  };
  const expectTexts = async (language, wanted) => {
    if ((await page.getAttribute('html', 'lang')) !== language) faults.push(`${language}: the page says lang ${await page.getAttribute('html', 'lang')}`);
    for (const [selector, text] of wanted) {
      const got = (await page.textContent(selector)).trim();
      if (got !== text) faults.push(`${language}: ${selector} says "${got}", not "${text}"`);
    }
  };
  await expectTexts('en', [['#filesTitle', 'Files'], ['#convert', 'Convert them!'], ['#items legend', 'Bank 127'],
                           ['#welcome', 'Tell Noza-chan all about it on this screen!']]);
  if ((await page.getAttribute('#useEn', 'aria-pressed')) !== 'true') faults.push('English is not shown as chosen');
  await page.setInputFiles('#songs', song);
  await page.setInputFiles('#cm6', cm6);
  const hour = new Date().getHours();
  const enScreen = differingPixels(await shown(), modelPictures(song, cm6, 'SONG.RCP SOUND.CM6', '', hour, 'en').option);
  if (enScreen) faults.push(`English option screen: ${enScreen}`);
  await convertAndWait(page, () => page.click('#convert'));
  const terminal = (() => {
    const dir = fs.mkdtempSync(path.join(scratch, 'english-'));
    fs.copyFileSync(song, path.join(dir, 'SONG.RCP'));
    fs.copyFileSync(cm6, path.join(dir, 'SOUND.CM6'));
    return execFileSync(nativeNoza, ['SONG.RCP', 'SOUND.CM6', '/M'],
                        { cwd: dir, env: { LC_ALL: '', LANGUAGE: '', LANG: 'en_US.UTF-8', TZ: 'UTC' }, stdio: ['ignore', 'pipe', 'ignore'] });
  })();
  if (!Buffer.from(await logBytes(page)).equals(terminal)) faults.push('the English log is not the English run\'s');
  const summary = await page.textContent('#status');
  if (!summary.includes('I converted 1 of 1 songs.')) faults.push(`the summary says "${summary}"`);
  // Back to the options, then to Japanese: everything changes, and stays so after a reload.
  await page.keyboard.press('Enter');
  await page.click('#useJa');
  await page.waitForFunction(() => document.querySelector('#items legend').textContent !== 'Bank 127');
  await expectTexts('ja', [['#filesTitle', 'ふぁいる'], ['#convert', '1きょくを SOUND.CM6 でへんかんしてね'],
                           ['#items legend', 'ばんく１２７を指定']]);
  await page.reload();
  await page.waitForSelector('body[data-ready="yes"]');
  await expectTexts('ja', [['#filesTitle', 'ふぁいる'], ['#items legend', 'ばんく１２７を指定']]);
  if ((await page.getAttribute('#useJa', 'aria-pressed')) !== 'true') faults.push('Japanese is not remembered');
  await context.close();
  // A Japanese browser: Japanese from the start.
  const japanese = await fresh(browser, url, { width: 900, height: 1200 }, 'ja-JP');
  if ((await japanese.textContent('#filesTitle')).trim() !== 'ふぁいる') faults.push('a Japanese browser gets another language');
  await japanese.close();
  check('English for an English browser, Japanese for a Japanese one, the switch remembered', faults);
}

// Keyboard alone: Tab reaches the screen, every file input, every answer and the buttons, in
// the page's order, each with a visible focus.
async function keyboard(browser, url) {
  const page = await fresh(browser, url);
  const faults = [];
  const reached = [];
  for (let i = 0; i < 40; ++i) {
    await page.keyboard.press('Tab');
    const focus = await page.evaluate(() => {
      const e = document.activeElement;
      const style = getComputedStyle(e);
      return { id: e.id || e.name || e.tagName, visible: style.outlineStyle !== 'none' && style.outlineWidth !== '0px' };
    });
    if (focus.id === 'BODY') continue;  // past the page's last control, before its first
    if (!focus.visible) faults.push(`no visible focus on ${focus.id}`);
    if (!reached.includes(focus.id)) reached.push(focus.id);
  }
  for (const wanted of ['screen', 'songs', 'folder', 'cm6', 'gsd', 'item0', 'item6', 'addressReport', 'earlyModules', 'noGsd'])
    if (!reached.includes(wanted)) faults.push(`Tab never reaches ${wanted}`);
  if (reached.indexOf('songs') > reached.indexOf('screen') || reached.indexOf('cm6') > reached.indexOf('item0'))
    faults.push(`order ${reached.join(' ')}`);
  check('the keyboard reaches everything, with a visible focus', faults);
  await page.close();
}

async function main() {
  const server = await serve(pageDir);
  const url = `http://127.0.0.1:${server.address().port}/index.html`;
  const browser = await launch();
  try {
    const only = process.env.NOZA_PAGE_TESTS;
    for (const test of [screens, threeSongs, noStoredName, gsdFile, inputs, longSong, access, languages, robust, previews, firstViewport, crispCanvas, keyboard])
      if (!only || only.split(",").includes(test.name)) await test(browser, url);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  process.exit(checks.some((c) => c.faults.length) ? 1 : 0);
}

main().catch((e) => { console.error(e); process.exit(1); });
