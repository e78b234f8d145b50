// The page around the program: her two screens in a canvas, the same options as questions, any
// number of songs with one CM6 file and one GSD file, each converted in the worker as the
// terminal program converts it alone; every result offered under the user's own file names, and
// as one zip.
// Nothing leaves the machine.
'use strict';

const sjis = new TextDecoder('shift_jis');
const decode = (bytes) => sjis.decode(bytes);
const $ = (id) => document.getElementById(id);

// The page's own words in her two languages, beside the program's texts that the module hands
// over in the language chosen.
const allWords = {
  ja: {
    loading: 'ノザちゃんをよんでるよ…',
    noSong: 'さきにＲＣＰふぁいるをえらんでね。',
    working: (n, total, name) => `へんかんしてるよ… (${n}/${total}) ${name}`,
    summary: (converted, total) => `${total}きょくのうち${converted}きょくをへんかんしたよ。`,
    convertedSong: 'へんかんしたきょく',
    addressReport: 'アドレスのれぽーと (NOZA.ADR)',
    zip: (n) => `ぜんぶまとめて (${n}ふぁいる)`,
    refused: (message, code) => `${message} (RC:${String(code).padStart(4, '0')})`,
    cm6Chosen: (chosen) => `ＣＭ６ふぁいるは ${chosen} をつかうね。`,
    cm6Instead: (stored, chosen) => `きょくには ${stored} ってかいてあるけど、えらんだ ${chosen} をつかうね。`,
    cm6NoneStored: (chosen) => `きょくにはＣＭ６のなまえがないから、えらんだ ${chosen} をつかうね。`,
    gsdChosen: (chosen) => `ＧＳＤふぁいるは ${chosen} をつかうね。`,
    // A set-up file the song names that the run left out, by the run's reason (a stored name
    // that leads into another directory is told as one not there: the way in is the same)
    leftOut: { missing: (name) => `ＧＳＤふぁいるの ${name} はなしでへんかんしたよ。いれるならうえでえらんでね。`,
               portB: (name) => `ポートＢの ${name} はまだいれられないから、なしでへんかんしたよ。` },
    runAsName: (dos) => `（ノザちゃんのなかでは ${dos} ってよぶね）`,
    backToOptions: 'なにかきーをおすか、がめんをくりっくすると、おぷしょんがめんにもどるよ。',
    optionsHint: 'かーそるきーとりたーん、またはくりっく・たっぷでえらんでね。',
    ready: 'じゅんびできたよ。さきにＲＣＰふぁいるをえらんでね。',
    converting: 'へんかんしてるところをみててね。おわったら、きーかくりっくでおぷしょんにもどるよ。',
    convertNone: 'へんかんしてね',
    convertSongs: (n, setups) => `${n}きょくを${setups.length ? ` ${setups.join(' と ')} で` : ''}へんかんしてね`,
    unreadable: (name) => `${name} がよめなかったよ。うごかしたり、けしたりしてないかな？`,
    noCm6Chosen: 'このきょくにはＣＭ６のなまえがないの。うえでＣＭ６ふぁいるをえらんでね。',
    cm6NotFound: (name) => `${name} がみつからないよ。うえでＣＭ６ふぁいるとしてえらんでね。`,
    failed: (why) => `ごめんね、うまくいかなかったの… (${why})`,
    refusedSongs: (message, names) => `${message}: ${names.join(', ')}`,
    // A chosen song as it is seen before converting: its header, and what will happen
    songLine: (p, title) => `${p.format}・${title}・てんぽ ${p.tempo}・たいむべーす ${p.timebase}・${p.tracks}とらっく`,
    storedCm6: (name) => `ＣＭ６: ${name}`,
    storedGsd: (name) => `ＧＳＤ: ${name}`,
    separator: '・',
    outcome: { ok: 'へんかんできるよ', noGsd: 'ＧＳＤふぁいるなしでへんかんするよ',
               noCm6: 'ＣＭ６のなまえがないの。うえでえらんでね', 212: 'もうへんかんしてあるよ',
               201: 'ＲＣＰのきょくじゃないみたい', 204: 'おおきすぎてはいりきらないの', 205: 'とちゅうでおわってるの',
               207: 'てんぽが０なの', unreadable: 'よめなかったの', looking: 'みてるよ…',
               setupTrack: (n) => `とらっく１がいっぱいだから、せっとあっぷはとらっく${n}にいれるね` },
    // The questions whose MS-DOS help does not hold in the page
    pageHelp: { 4: 'このページでは、うえでえらんだＣＭ６ふぁいるをいつもつかうよ。',
                5: 'えらぶと、できたきょくをもとのなまえではなく NOZA.RCP でわたすよ。' },
  },
  en: {
    loading: 'Calling Noza-chan...',
    noSong: 'Choose an RCP file first, okay?',
    working: (n, total, name) => `Converting... (${n}/${total}) ${name}`,
    summary: (converted, total) => `I converted ${converted} of ${total} songs.`,
    convertedSong: 'The converted song',
    addressReport: 'The address report (NOZA.ADR)',
    zip: (n) => `All of them together (${n} files)`,
    refused: (message, code) => `${message} (RC:${String(code).padStart(4, '0')})`,
    cm6Chosen: (chosen) => `I'll use ${chosen} for CM6!`,
    cm6Instead: (stored, chosen) => `The song says ${stored}, but I'll use ${chosen}, the one you chose.`,
    cm6NoneStored: (chosen) => `The song names no CM6 file, so I'll use ${chosen}, the one you chose.`,
    gsdChosen: (chosen) => `I'll use ${chosen} for GSD!`,
    leftOut: { missing: (name) => `I converted it without ${name}, its GSD file: choose it above to put it in!`,
               portB: (name) => `Port B's ${name} can't go in yet, so I left it out.` },
    runAsName: (dos) => `(inside, Noza-chan calls it ${dos})`,
    backToOptions: 'Press any key, or click the screen, to go back to the options.',
    optionsHint: 'Choose with the cursor keys and Return, or by clicking or tapping.',
    ready: 'Ready! Choose your RCP files first.',
    converting: 'Watch me convert! When I am done, a key or a click takes you back to the options.',
    convertNone: 'Convert them!',
    convertSongs: (n, setups) => `Convert ${n} song${n === 1 ? '' : 's'}${setups.length ? ` with ${setups.join(' and ')}` : ''}!`,
    unreadable: (name) => `I couldn't read ${name}. Was it moved or deleted?`,
    noCm6Chosen: 'This song names no CM6 file: choose one above, okay?',
    cm6NotFound: (name) => `I can't find ${name}: choose it above as the CM6 file, okay?`,
    failed: (why) => `Sorry, that didn't work... (${why})`,
    refusedSongs: (message, names) => `${message}: ${names.join(', ')}`,
    songLine: (p, title) => `${p.format} · ${title} · tempo ${p.tempo} · timebase ${p.timebase} · ${p.tracks} tracks`,
    storedCm6: (name) => `CM6: ${name}`,
    storedGsd: (name) => `GSD: ${name}`,
    separator: ' · ',
    outcome: { ok: 'will convert', noGsd: 'will convert without its GSD file',
               noCm6: 'names no CM6 file: choose one above', 212: 'converted already',
               201: 'not an RCP song', 204: 'too large for its tracks', 205: 'ends too early', 207: 'tempo 0',
               unreadable: "can't be read", looking: 'looking...',
               setupTrack: (n) => `too long for track 1: the set-up goes into track ${n}` },
    pageHelp: { 4: 'On this page the CM6 file you choose above is always the one used.',
                5: 'Choose it, and the result is offered as NOZA.RCP instead of the song\'s own name.' },
  },
};
let words = allWords.ja;

// The option screen's seven items, in its order: the switch that the second answer stands for
// (the last item's first answer stands for /V).
const items = [
  { second: '/B' }, { second: '/C' }, { second: '/G' }, { second: '/L' },
  { second: '/O' }, { second: '/R' }, { first: '/V' },
];
const resetItem = 1;  // the CM-64 reset: no CM6 file is read

let worker = null;
let texts = null;
let language = 'ja';
let keys = null;
const state = { mode: 'loading', cursor: 1, runs: [], results: new Map(), logs: [], converting: false,
                folderSongs: [], paths: new WeakMap(),
                previews: new WeakMap(), asked: new WeakMap(), askedFiles: new Map(), nextAsk: 0 };

// A plain DOS name (8 letters, digits or _, a point, up to 3 more) as it is, upper case; a name
// without extension gets .RCP, as the program completes a song's name; any other name a DOS name
// made from it, so that the log and her screens have a name to show.
function dosNameFor(fileName, extension) {
  const point = fileName.lastIndexOf('.');
  const base = point < 0 ? fileName : fileName.slice(0, point);
  const ext = point < 0 ? '' : fileName.slice(point + 1);
  const plain = (part, length) => part.replace(/[^A-Za-z0-9_]/g, '_').slice(0, length).toUpperCase();
  return `${plain(base, 8) || 'SONG'}.${extension || plain(ext, 3) || 'RCP'}`;
}

// What a file is by its first bytes: a song of either format (the signatures of the CM6 name
// fields below), a GSD file (both its marks), a CM6 file (the first of them alone), or neither.
const cm6Signature = 'COME ON MUSIC';
const gsdSignature = 'COME ON MUSIC\0GS CONTROL 1.0\0';
function kindOf(start) {
  const text = new TextDecoder('latin1').decode(start.slice(0, 32));
  if (cm6NameFields.some((f) => text.startsWith(f.signature))) return 'song';
  if (text.startsWith(gsdSignature)) return 'gsd';
  return text.startsWith(cm6Signature) ? 'cm6' : 'other';
}
async function kindOfFile(file) {
  try {
    return kindOf(new Uint8Array(await file.slice(0, 32).arrayBuffer()));
  } catch (e) {
    return 'unreadable';
  }
}

// Where each song format keeps the CM6 file's name in its header.
const cm6NameFields = [
  { signature: 'COME ON MUSIC RECOMPOSER RCP3.0', offset: 0x2b8, length: 16 },
  { signature: 'RCM-PC98V2.0(C)COME ON MUSIC', offset: 454, length: 12 },
];

// The CM6 name stored in the song's header, blanks and NULs left out; none for a file that is
// no song.
function storedCm6Name(song) {
  if (kindOf(song) !== 'song') return '';
  const start = new TextDecoder('latin1').decode(song.slice(0, 32));
  const field = cm6NameFields.find((f) => start.startsWith(f.signature)) || cm6NameFields[1];
  return decode(song.slice(field.offset, field.offset + field.length).filter((b) => b !== 0x20 && b !== 0x00));
}

function nozaWorker() {
  const source = document.getElementById('noza-worker-source');
  if (source) return new Worker(URL.createObjectURL(new Blob([source.textContent], { type: 'text/javascript' })));
  return new Worker('worker.js');
}

// --- the options, as questions and as her screen --------------------------------------------

function secondChosen(index) {
  return document.querySelector(`input[name="item${index}"]:checked`).value === 'second';
}

function itemSwitches() {
  const s = [];
  items.forEach((item, i) => {
    if (item.second && secondChosen(i)) s.push(item.second);
    if (item.first && !secondChosen(i)) s.push(item.first);
  });
  return s;
}

// The switches of every run: the items', and /W and /N, which the screen has no item for (item
// 7's help tells of /W while it is chosen).
function pageSwitches() {
  return [...itemSwitches(), ...($('earlyModules').checked ? ['/W'] : []), ...($('noGsd').checked ? ['/N'] : [])];
}

function showSwitches(switches) {
  const given = switches.split(' ');
  items.forEach((item, i) => {
    const second = item.second ? given.includes(item.second) : !given.includes(item.first);
    document.querySelector(`input[name="item${i}"][value="${second ? 'second' : 'first'}"]`).checked = true;
  });
}

// The questions in the language of the texts, the choices made so far kept.
function buildItems() {
  const chosen = $('items').childElementCount ? pageSwitches().join(' ') : null;
  $('items').textContent = '';
  texts.optionTitles.forEach((title, i) => {
    const group = document.createElement('fieldset');
    group.className = 'item';
    const help = `help${i}`;
    group.setAttribute('aria-describedby', help);
    const answers = [['first', texts.optionFirstAnswers[i]], ['second', texts.optionSecondAnswers[i]]];
    group.innerHTML = `<legend>${decode(title)}</legend>` + answers.map(([value, text]) =>
      `<label><input type="radio" name="item${i}" value="${value}"> ${decode(text)}</label>`).join('') +
      `<p class="help" id="${help}">${words.pageHelp[i] ||
        `${decode(texts.optionFirstHelpLines[i])} ${decode(texts.optionSecondHelpLines[i])}`}</p>`;
    $('items').appendChild(group);
    group.querySelector(`input[value="${items[i].first ? 'second' : 'first'}"]`).checked = true;
    group.addEventListener('change', () => {
      state.cursor = i + 1;
      openOptionScreen();
      showChosen();
    });
  });
  if (chosen !== null) showSwitches(chosen);
}

// --- her two languages ------------------------------------------------------------------------

const languageKey = 'noza-language';

// The language chosen before on this browser, else the browser's first: Japanese for ja.
function firstLanguage() {
  try {
    const kept = localStorage.getItem(languageKey);
    if (kept === 'ja' || kept === 'en') return kept;
  } catch (e) { /* a page from the disk may keep nothing */ }
  const wanted = (navigator.languages && navigator.languages[0]) || navigator.language || 'ja';
  return wanted.toLowerCase().startsWith('ja') ? 'ja' : 'en';
}

// The page's words and the module's texts in `chosen`; remembered when the user chose it.
function useLanguage(chosen, remember) {
  language = chosen;
  words = allWords[chosen];
  document.documentElement.lang = chosen;
  for (const element of document.querySelectorAll('[data-en]')) {
    if (element.dataset.ja === undefined) element.dataset.ja = element.textContent;
    element.textContent = chosen === 'en' ? element.dataset.en : element.dataset.ja;
  }
  for (const element of document.querySelectorAll('[data-en-label]')) {
    if (element.dataset.jaLabel === undefined) element.dataset.jaLabel = element.getAttribute('aria-label');
    element.setAttribute('aria-label', chosen === 'en' ? element.dataset.enLabel : element.dataset.jaLabel);
  }
  $('useJa').setAttribute('aria-pressed', String(chosen === 'ja'));
  $('useEn').setAttribute('aria-pressed', String(chosen === 'en'));
  const hint = { options: words.optionsHint, finished: words.backToOptions }[state.mode];
  if (hint) $('screenHint').textContent = hint;
  if (remember) {
    try { localStorage.setItem(languageKey, chosen); } catch (e) { /* kept for this visit only */ }
  }
  if (worker) worker.postMessage({ type: 'language', english: chosen === 'en' });
  showChosen();
}

function chosenCm6() {
  const file = $('cm6').files[0];
  return file && !secondChosen(resetItem) ? dosNameFor(file.name, 'CM6') : '';
}

// The GSD file chosen for every song, under the DOS name the runs give it; the CM-64 reset
// leaves it in, as /C does.
function chosenGsd() {
  const file = $('gsd').files[0];
  return file ? dosNameFor(file.name, 'GSD') : '';
}

// Every request to the option screen is answered by its picture; the canvas counts those still
// to come, so that a script (or a test) can tell when the screen shows the last key.
function toOptionScreen(message) {
  const canvas = $('screen');
  canvas.dataset.pending = Number(canvas.dataset.pending || 0) + 1;
  worker.postMessage(message);
}

function openOptionScreen() {
  state.mode = 'options';
  $('screenHint').textContent = words.optionsHint;
  toOptionScreen({ type: 'optionScreen', switches: pageSwitches().join(' '), cm6Name: chosenCm6(), cursor: state.cursor });
}

// Her screen scaled by a whole number of the device's dots, so that no row of a glyph is lost;
// where the device has fewer than 640 dots across, as wide as there is room for, and at its
// full 640 × 400, scrolled, when the user asks.
function fitCanvas() {
  const canvas = $('screen');
  const room = $('screenBox').clientWidth;
  const ratio = window.devicePixelRatio || 1;
  const scale = Math.floor(Math.min(room * ratio, 1280 * ratio) / canvas.width);
  const full = $('fullSize').getAttribute('aria-pressed') === 'true';
  $('fullSize').hidden = scale >= 1;
  $('screenBox').classList.toggle('full', scale < 1 && full);
  // Device dots for each of hers: a whole number; in the full-size view at least one, a CSS
  // pixel each (at ratio 1.5 some are shown twice, none lost); else shrunk to the room.
  const dots = scale >= 1 ? scale : full ? Math.max(1, ratio) : room * ratio / canvas.width;
  // In whole CSS pixels, rounded up: where a ratio of 3 makes 640 dots 213⅓ pixels, the browser
  // would otherwise drop a column of dots; a few dots a dot wider lose none.
  const css = (size) => (scale >= 1 || full ? Math.ceil(size * dots / ratio) : size * dots / ratio);
  canvas.style.width = `${css(canvas.width)}px`;
  canvas.style.height = `${css(canvas.height)}px`;
  // Its corner on a whole CSS pixel, and so on a dot of the device where the ratio is whole:
  // the layout above and beside it may end between two, and the browser paints it at the next.
  canvas.style.left = canvas.style.top = '0px';
  const box = canvas.getBoundingClientRect();
  const apart = (at) => Math.round(at) - at;
  canvas.style.left = `${apart(box.left + window.scrollX)}px`;
  canvas.style.top = `${apart(box.top + window.scrollY)}px`;
}

function draw(pixels) {
  const canvas = $('screen');
  canvas.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(pixels.buffer), canvas.width, canvas.height), 0, 0);
}

function onScreenKey(event) {
  if (state.converting) return;
  // Tab and the modifier keys go on their way: they move the focus, or belong to another key.
  if (['Tab', 'Shift', 'Control', 'Alt', 'Meta'].includes(event.key)) return;
  if (state.mode === 'finished') {
    event.preventDefault();
    openOptionScreen();
    return;
  }
  if (state.mode !== 'options') return;
  const special = { ArrowUp: keys.up, ArrowDown: keys.down, ArrowLeft: keys.left, ArrowRight: keys.right }[event.key];
  if (special !== undefined) toOptionScreen({ type: 'key', special: true, code: special });
  else if (event.key === 'Enter') toOptionScreen({ type: 'key', special: false, code: keys.returnKey });
  else return;
  event.preventDefault();
}

function onScreenClick(event) {
  if (state.converting) return;
  if (state.mode === 'finished') {
    openOptionScreen();
    return;
  }
  if (state.mode !== 'options') return;
  const canvas = $('screen');
  const box = canvas.getBoundingClientRect();
  toOptionScreen({ type: 'point', x: Math.floor((event.clientX - box.left) * canvas.width / box.width),
                       y: Math.floor((event.clientY - box.top) * canvas.height / box.height) });
}

// --- the songs ------------------------------------------------------------------------------

// The songs chosen now: the files of the song input, then the .RCP files of a chosen folder
// (the program's own NOZA.RCP left out), as the inputs hold them at this moment.
function chosenSongs() {
  return [...$('songs').files, ...state.folderSongs];
}

// The songs of a chosen or dropped folder: every file that begins as a song of either format,
// whatever its extension (the program's own NOZA.RCP left out), and those that cannot be read,
// which are refused when converted; a CM6 or GSD file among them is the CM6 or GSD file when
// none is chosen.
async function takeFolder(files) {
  const songs = [];
  for (const file of files) {
    if (file.name.toUpperCase() === 'NOZA.RCP') continue;
    const kind = await kindOfFile(file);
    if (kind === 'song' || kind === 'unreadable') songs.push(file);
    if (setupInputs[kind] && !$(kind).files.length) chooseSetup(kind, file);
  }
  state.folderSongs = songs;
  showChosen();
}

// The chosen songs as they are: a CM6 or GSD file among them (by its first bytes) becomes the
// CM6 or GSD file when none is chosen, and is no song.
async function takeSongs() {
  const files = [...$('songs').files];
  const kinds = await Promise.all(files.map(kindOfFile));
  if (kinds.some((kind) => setupInputs[kind])) {
    for (const kind of Object.keys(setupInputs)) {
      const setup = files.find((f, i) => kinds[i] === kind);
      if (setup && !$(kind).files.length) chooseSetup(kind, setup);
    }
    const songs = new DataTransfer();
    files.forEach((f, i) => { if (!setupInputs[kinds[i]]) songs.items.add(f); });
    $('songs').files = songs.files;
  }
  showChosen();
}

// The set-up files' inputs, by the kind of file each takes (its id), with the extension that
// tells the kind of a file that cannot be read.
const setupInputs = { cm6: /\.cm6$/i, gsd: /\.gsd$/i };

function chooseSetup(kind, file) {
  const list = new DataTransfer();
  list.items.add(file);
  $(kind).files = list.files;
  $(kind).dispatchEvent(new Event('change'));
}

const pathOf = (file) => state.paths.get(file) || file.webkitRelativePath || file.name;

// Each chosen song in its row, with what it is and what will happen, as the worker sees it the
// moment the song is chosen.
function showChosen() {
  const songs = chosenSongs();
  $('convert').disabled = songs.length === 0 || state.converting;
  const setups = [chosenCm6(), $('noGsd').checked ? '' : chosenGsd()].filter((name) => name);
  $('convert').textContent = songs.length ? words.convertSongs(songs.length, setups) : words.convertNone;
  const list = $('chosen');
  list.textContent = '';
  for (const file of songs) {
    const row = document.createElement('li');
    const name = document.createElement('strong');
    name.textContent = pathOf(file);
    row.append(name, ' ', previewText(file, row));
    list.append(row);
  }
}

// What the row of a chosen song says: asked of the worker the first time.
function previewText(file, row) {
  const preview = state.previews.get(file);
  if (!preview) {
    if (!state.asked.has(file) && worker) {
      state.asked.set(file, state.nextAsk);
      state.askedFiles.set(state.nextAsk++, file);
      worker.postMessage({ type: 'inspect', id: state.asked.get(file), file });
    }
    row.dataset.outcome = 'looking';
    return words.outcome.looking;
  }
  // A song that names no CM6 file converts with a GSD file alone; one that names a GSD file
  // converts without it when none is chosen, as the page holds no file beside the song.
  // /N leaves the chosen GSD file out too.
  const gsdUsed = chosenGsd() && !$('noGsd').checked;
  const outcome = preview.unreadable ? 'unreadable'
    : preview.refusal ? String(preview.refusal)
    : !preview.cm6Name.length && !chosenCm6() && !secondChosen(resetItem) && !gsdUsed ? 'noCm6'
    : preview.setupTrack > 1 ? 'setupTrack'
    : preview.gsdNames.length && !gsdUsed ? 'noGsd' : 'ok';
  row.dataset.outcome = outcome;
  row.dataset.format = preview.format || '';
  const parts = [];
  if (preview.format) parts.push(words.songLine(preview, decode(preview.title).trim()));
  if (preview.cm6Name && preview.cm6Name.length) parts.push(words.storedCm6(decode(preview.cm6Name)));
  for (const name of preview.gsdNames || []) parts.push(words.storedGsd(decode(name)));
  const said = outcome === 'setupTrack' ? words.outcome.setupTrack(preview.setupTrack)
    : words.outcome[outcome] || `RC:${outcome}`;
  return `${parts.join(words.separator)}${parts.length ? ' — ' : ''}${said}`;
}

// The zip's name for each file: the converted song under its own name and its report beside it
// as NAME.ADR; a name that two songs share takes the song's folder, or a number.
function zipEntries() {
  const entries = [];
  const taken = new Set();
  const unique = (name, file) => {
    let candidate = taken.has(name) && file.webkitRelativePath
      ? file.webkitRelativePath.replace(/[^/]*$/, '') + name : name;
    for (let n = 2; taken.has(candidate); ++n) candidate = candidate.replace(/(\.[^.]*)?$/, ` (${n})$1`);
    taken.add(candidate);
    return candidate;
  };
  for (const run of state.runs) {
    const result = state.results.get(run.id);
    if (!result || result.status !== 0) continue;
    const song = unique(run.file.name, run.file);
    entries.push([song, result.song]);
    if (result.report) entries.push([unique(reportNameOf(song), run.file), result.report]);
  }
  return entries;
}

function link(name, bytes, what) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(bytes instanceof Blob ? bytes : new Blob([bytes], { type: 'application/octet-stream' }));
  a.download = name;
  a.textContent = name;
  const item = document.createElement('li');
  item.append(a, ` — ${what}`);
  return item;
}

// The hint that no song is chosen, where the user is looking: on her screen's help strip when
// it has the focus, else in the status.
function hintNoSong() {
  if (document.activeElement === $('screen') && state.mode === 'options') toOptionScreen({ type: 'sayNoSong' });
  else $('status').textContent = words.noSong;
}

async function convert() {
  const songs = chosenSongs();
  if (songs.length === 0 || state.converting) {
    hintNoSong();
    return;
  }
  state.converting = true;
  state.mode = 'running';
  $('screenHint').textContent = words.converting;
  showChosen();
  $('results').textContent = '';
  $('zip').textContent = '';
  $('log').textContent = '';
  state.logs = [];
  state.results = new Map();
  try {
    // The set-up files, each under the DOS name the runs give it: none under the CM-64 reset for
    // the CM6 file, none under /N for the GSD file (the runs are not given it).
    const read = async (file, extension) => {
      if (!file) return { bytes: null, name: '' };
      try {
        return { bytes: new Uint8Array(await file.arrayBuffer()), name: dosNameFor(file.name, extension) };
      } catch (e) {
        throw new Error(words.unreadable(file.name));
      }
    };
    const { bytes: cm6, name: cm6Name } = await read(secondChosen(resetItem) ? undefined : $('cm6').files[0], 'CM6');
    const { bytes: gsd, name: gsdName } = await read($('noGsd').checked ? undefined : $('gsd').files[0], 'GSD');
    const switches = pageSwitches();
    const report = $('addressReport').checked ? ['/A'] : [];
    const hour = new Date().getHours();
    // Each song's row in the order chosen, before any is read.
    const rows = songs.map((file, id) => {
      const row = document.createElement('li');
      row.id = `song${id}`;
      row.dataset.hour = hour;
      $('results').appendChild(row);
      return row;
    });
    state.runs = await Promise.all(songs.map(async (file, id) => {
      const songName = dosNameFor(file.name);
      // As the terminal program is told them: the song, the CM6 file, the GSD file.
      const named = [songName, cm6Name, gsdName].filter((name) => name);
      const run = { id, file, songName, cm6Name, cm6: cm6 || new Uint8Array(), gsdName, gsd: gsd || new Uint8Array(),
                    hour, row: rows[id],
                    results: [songName, 'NOZA.RCP', 'NOZA.ADR'],
                    screenTail: [...named, '/S', ...switches].join(' '),
                    logTail: [...named, '/M', ...switches, ...report].join(' ') };
      try {
        // A file that is no song is refused from its first bytes: they are all it needs.
        const start = new Uint8Array(await file.slice(0, 64).arrayBuffer());
        run.song = kindOf(start) === 'song' ? new Uint8Array(await file.arrayBuffer()) : start;
      } catch (e) {
        run.unreadable = true;
        return run;
      }
      run.stored = storedCm6Name(run.song);
      return run;
    }));
    for (const run of state.runs.filter((r) => r.unreadable)) showUnreadable(run);
    const readable = state.runs.filter((r) => !r.unreadable);
    if (!readable.length) {
      finish();
      return;
    }
    $('status').textContent = words.working(readable[0].id + 1, state.runs.length, readable[0].file.name);
    worker.postMessage({ type: 'convert', screens: true,
                         runs: readable.map(({ file, row, stored, unreadable, ...run }) => run) });
  } catch (e) {
    state.converting = false;
    state.mode = 'options';
    $('status').textContent = words.failed(e.message);
    showChosen();
  }
}

// A song that could not be read: its refusal in its row, and the others go on.
function showUnreadable(run) {
  const title = document.createElement('strong');
  title.textContent = pathOf(run.file);
  const p = document.createElement('p');
  p.className = 'message';
  p.textContent = words.unreadable(run.file.name);
  run.row.append(title, p);
  run.row.dataset.status = 'unreadable';
  state.results.set(run.id, { status: 'unreadable' });
}

function showResult(run, { status, subject, log, files, leftOut }) {
  const kept = itemSwitches().includes('/R');
  const result = { status };
  const row = run.row;
  const title = document.createElement('strong');
  title.textContent = pathOf(run.file);
  row.append(title);
  const notes = [];
  if (run.songName !== run.file.name.toUpperCase()) notes.push(words.runAsName(run.songName));
  if (run.cm6Name && kindOf(run.song) === 'song' && status !== 205) {
    notes.push(!run.stored ? words.cm6NoneStored(run.cm6Name)
      : run.stored.toUpperCase() !== run.cm6Name ? words.cm6Instead(run.stored, run.cm6Name) : words.cm6Chosen(run.cm6Name));
  }
  if (run.gsdName && kindOf(run.song) === 'song' && status !== 205) notes.push(words.gsdChosen(run.gsdName));
  // Never left out silently: each set-up file the converted song names that it went without.
  for (const file of leftOut) notes.push((words.leftOut[file.reason] || words.leftOut.missing)(decode(file.name)));
  if (notes.length) {
    const p = document.createElement('p');
    p.textContent = notes.join(' ');
    row.append(p);
  }
  const offered = document.createElement('ul');
  if (status === 0) {
    result.song = files[kept ? 'NOZA.RCP' : run.songName];
    result.report = files['NOZA.ADR'];
    offered.append(link(kept ? 'NOZA.RCP' : run.file.name, result.song, words.convertedSong));
    if (result.report) offered.append(link(reportName(run), result.report, words.addressReport));
  } else {
    const p = document.createElement('p');
    p.className = 'message';
    p.textContent = words.refused(refusalText(run, status, decode(subject)), status);
    row.append(p);
  }
  row.append(offered);
  row.dataset.status = status;
  state.results.set(run.id, result);
  state.logs.push(log);
  $('log').textContent += decode(log);
}

// What the page says of a refusal: her message naming what it concerns (the song, or the CM6 or
// GSD file), and where the page knows better what to do (no CM6 name: choose one; a stored CM6
// name not chosen: choose it), its own words.
function refusalText(run, status, subject) {
  if (status === 202) return words.noCm6Chosen;
  if (status === 53 && run.stored && !run.cm6Name) return words.cm6NotFound(run.stored);
  const message = texts.messages[status];
  return message ? decode(message).replace('{}', subject || run.songName) : `RC:${String(status).padStart(4, '0')}`;
}

// A song's report under the song's own name, SONG.ADR (song.adr for song.rcp).
const reportNameOf = (name) =>
  name.replace(/(\.[^./]*)?$/, (ext) => (/[a-z]/.test(ext) && ext === ext.toLowerCase() ? '.adr' : '.ADR'));
const reportName = (run) => reportNameOf(run.file.name);

function finish() {
  state.converting = false;
  state.mode = 'finished';
  $('screenHint').textContent = words.backToOptions;
  showChosen();
  const converted = [...state.results.values()].filter((r) => r.status === 0).length;
  const entries = zipEntries();
  if (entries.length) worker.postMessage({ type: 'zip', entries });
  else restartWorkerAfterLargeSongs();
  // Read out once: how many were converted, and each refusal once with the songs it concerns.
  const refusals = new Map();
  for (const run of state.runs.filter((r) => state.results.get(r.id).status !== 0)) {
    const message = run.row.querySelector('.message').textContent.replace(run.songName, '…');
    refusals.set(message, [...(refusals.get(message) || []), run.file.name]);
  }
  // A message that names its one song already needs no list of names.
  const told = ([message, names]) =>
    names.length === 1 && message.includes(names[0]) ? message : words.refusedSongs(message, names);
  $('status').textContent = [words.summary(converted, state.runs.length), ...[...refusals].map(told)].join(' ');
  document.body.dataset.done = String(Number(document.body.dataset.done || 0) + 1);
}

function saveLog() {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob(state.logs, { type: 'text/plain;charset=shift_jis' }));
  a.download = 'NOZA.TXT';
  a.click();
}

// The files of a dropped folder, as the browser's entries API walks it, each with its path.
async function filesOf(entry, path = '') {
  if (entry.isFile) {
    const file = await new Promise((resolve, reject) => entry.file(resolve, reject)).catch(() => null);
    if (file) state.paths.set(file, path + file.name);
    return file ? [file] : [];
  }
  const reader = entry.createReader();
  const files = [];
  for (;;) {
    const batch = await new Promise((resolve) => reader.readEntries(resolve, () => resolve([])));
    if (!batch.length) return files;
    for (const child of batch) files.push(...await filesOf(child, `${path}${entry.name}/`));
  }
}

// Files dropped on the page: a CM6 or GSD file (by its first bytes, or its extension when it
// cannot be read) to its input, the songs to the songs, a folder's songs as the folder input
// takes them.
function acceptDrops() {
  document.body.addEventListener('dragover', (event) => event.preventDefault());
  document.body.addEventListener('drop', async (event) => {
    event.preventDefault();
    const entries = [...event.dataTransfer.items].map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry());
    const files = [...event.dataTransfer.files];
    const folders = entries.filter((e) => e && e.isDirectory);
    const songs = new DataTransfer();
    for (const [i, file] of files.entries()) {
      if (entries[i] && entries[i].isDirectory) continue;
      const kind = await kindOfFile(file);
      const setup = setupInputs[kind] ? kind
        : kind === 'unreadable' && Object.keys(setupInputs).find((k) => setupInputs[k].test(file.name));
      if (setup) chooseSetup(setup, file);
      else songs.items.add(file);
    }
    if (songs.files.length) {
      $('songs').files = songs.files;
      $('songs').dispatchEvent(new Event('change'));
    }
    if (folders.length) {
      const inFolders = [];
      for (const folder of folders) inFolders.push(...await filesOf(folder));
      await takeFolder(inFolders);
    }
  });
}

function onMessage({ data }) {
  switch (data.type) {
    case 'ready':
      keys = data.keys;
      break;
    case 'texts':  // the module's texts in the language chosen, the first time and each change
      if (!texts) $('status').textContent = words.ready;
      texts = data.texts;
      $('title').textContent = decode(texts.titleLine);
      $('welcome').textContent = decode(texts.optionWelcomeLine);
      buildItems();
      if (state.mode === 'loading' || state.mode === 'options') openOptionScreen();
      break;
    case 'optionScreen':
      $('screen').dataset.pending -= 1;
      if (state.mode !== 'options') break;
      draw(data.pixels);
      state.cursor = data.cursor;
      showSwitches(data.switches);
      if (data.done) convert();
      if (document.body.dataset.ready !== 'yes') document.body.dataset.ready = 'yes';
      break;
    case 'started': {
      const run = state.runs[data.id];
      $('status').textContent = words.working(data.id + 1, state.runs.length, run.file.name);
      break;
    }
    case 'frame':
      draw(data.pixels);
      break;
    case 'done':
      showResult(state.runs[data.id], data);
      break;
    case 'allDone':
      finish();
      break;
    case 'inspected': {
      const file = state.askedFiles.get(data.id);
      state.askedFiles.delete(data.id);
      if (file) state.previews.set(file, data.preview);
      showChosen();
      break;
    }
    case 'zip':
      $('zip').append(link('noza.zip', data.blob, words.zip(zipEntries().length)));
      restartWorkerAfterLargeSongs();
      break;
  }
}

// The worker and its module; started again after a large song, so that the memory it took is
// given back whole.
function startWorker(noModule) {
  // What an old worker was asked and did not answer is asked again of the new one.
  state.asked = new WeakMap();
  state.askedFiles.clear();
  worker = nozaWorker();
  worker.onmessage = onMessage;
  worker.onerror = noModule;
  worker.postMessage({ type: 'language', english: language === 'en' });
  document.body.dataset.workers = String(Number(document.body.dataset.workers || 0) + 1);
}
const largeSong = 16 * 1024 * 1024;

function restartWorkerAfterLargeSongs() {
  if (!state.runs.some((run) => run.song && run.song.length >= largeSong)) return;
  worker.terminate();
  startWorker(worker.onerror);
}

function start() {
  // Served, the page keeps its files for the times without a network.
  if (/^https?:$/.test(location.protocol) && 'serviceWorker' in navigator) navigator.serviceWorker.register('sw.js');
  useLanguage(firstLanguage(), false);
  $('status').textContent = words.loading;
  const noModule = () => {
    $('unloaded').hidden = false;
    $('status').textContent = '';
  };
  try {
    startWorker(noModule);
  } catch (e) {  // a page opened from the disk may start no worker
    noModule();
    return;
  }
  $('fullSize').addEventListener('click', () => {
    const full = $('fullSize').getAttribute('aria-pressed') !== 'true';
    $('fullSize').setAttribute('aria-pressed', String(full));
    fitCanvas();
  });
  // Again whenever the page's layout changes: its width, or what stands above her screen.
  const observer = new ResizeObserver(fitCanvas);
  observer.observe($('screenBox'));
  observer.observe(document.body);
  window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', fitCanvas);
  fitCanvas();
  $('useJa').addEventListener('click', () => useLanguage('ja', true));
  $('useEn').addEventListener('click', () => useLanguage('en', true));
  $('songs').addEventListener('change', takeSongs);
  $('folder').addEventListener('change', () => takeFolder([...$('folder').files]));
  for (const input of ['cm6', 'earlyModules', 'noGsd'])
    $(input).addEventListener('change', () => {
      showChosen();
      if (state.mode === 'options') openOptionScreen();
    });
  $('gsd').addEventListener('change', showChosen);
  $('convert').addEventListener('click', convert);
  $('saveLog').addEventListener('click', saveLog);
  $('screen').addEventListener('keydown', onScreenKey);
  $('screen').addEventListener('click', onScreenClick);
  acceptDrops();
  showChosen();
}

start();
