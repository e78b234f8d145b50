// The page around the WebAssembly module: it reads the chosen files, runs the program in log
// mode on them in memory and offers what the run wrote. Nothing leaves the machine.
'use strict';

const sjis = new TextDecoder('shift_jis');
const decode = (bytes) => sjis.decode(bytes);
const ascii = (text) => new TextEncoder().encode(text);  // the DOS names the page makes are ASCII
const $ = (id) => document.getElementById(id);

// The option screen's seven items, in its order: the switch that the second answer stands for
// (the last item's first answer stands for /V), and which answer is chosen at first.
const items = [
  { second: '/B' }, { second: '/C' }, { second: '/G' }, { second: '/L' },
  { second: '/O' }, { second: '/R' }, { first: '/V', startsSecond: true },
];

const state = { song: null, songFile: '', cm6: null };
let noza = null;
let texts = null;

// A name the command tail takes as it is; any other song is given the name SONG.RCP.
function dosName(fileName) {
  return /^[A-Za-z0-9_]{1,8}(\.[A-Za-z0-9_]{1,3})?$/.test(fileName) ? fileName.toUpperCase() : 'SONG.RCP';
}

// The name without its extension, from the last point on, as the program forms SONG.CM6 for /O.
function withoutExtension(name) {
  const point = name.lastIndexOf('.');
  return point < 0 ? name : name.slice(0, point);
}

// The CM6 name stored in the song's header: twelve bytes at 454, blanks and NULs left out.
function storedCm6Name(song) {
  const field = song.slice(454, 466).filter((b) => b !== 0x20 && b !== 0x00);
  return field;
}

function chosen(index) {
  return document.querySelector(`input[name="item${index}"]:checked`).value === 'second';
}

function switches() {
  const s = ['/M'];
  items.forEach((item, i) => {
    if (item.second && chosen(i)) s.push(item.second);
    if (item.first && !chosen(i)) s.push(item.first);
  });
  if ($('addressReport').checked) s.push('/A');
  return s;
}

function showCm6Need() {
  const reset = chosen(1);
  const fromSong = chosen(4);
  $('cm6Box').disabled = reset;
  if (!state.song) return;
  const wanted = reset ? '' : fromSong ? withoutExtension(dosName(state.songFile)) + '.CM6' : decode(storedCm6Name(state.song));
  $('cm6Wanted').textContent = wanted ? `→ ${wanted}` : '';
}

function download(name, bytes) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
  link.download = name;
  link.textContent = name;
  $('downloads').appendChild(link);
}

function convert() {
  $('downloads').textContent = '';
  $('message').textContent = '';
  const song = dosName(state.songFile);
  const reset = chosen(1);
  const cm6Name = reset ? new Uint8Array() : chosen(4) ? ascii(withoutExtension(song) + '.CM6') : storedCm6Name(state.song);
  const tail = [song, ...switches()].join(' ');
  const run = noza.convert(ascii(song), state.song, state.cm6 && cm6Name.length ? cm6Name : new Uint8Array(),
                           state.cm6 || new Uint8Array(), ascii(tail), new Date().getHours());
  $('log').textContent = decode(run.log);
  $('log').scrollTop = $('log').scrollHeight;
  if (run.status !== 0) {
    const message = texts.messages[run.status];
    $('message').textContent = message ? decode(message) : `RC:${run.status}`;
    return;
  }
  const kept = switches().includes('/R');
  download(kept ? 'NOZA.RCP' : state.songFile, run.files[kept ? 'NOZA.RCP' : song]);
  if (run.files['NOZA.ADR']) download('NOZA.ADR', run.files['NOZA.ADR']);
}

function buildItems() {
  texts.optionTitles.forEach((title, i) => {
    const row = document.createElement('div');
    row.className = 'item';
    row.title = decode(texts.optionFirstHelpLines[i]);
    const answers = [['first', texts.optionFirstAnswers[i]], ['second', texts.optionSecondAnswers[i]]];
    row.innerHTML = `<span>${decode(title)}</span>` + answers.map(([value, text]) =>
      `<label><input type="radio" name="item${i}" value="${value}"> ${decode(text)}</label>`).join('');
    $('items').appendChild(row);
    row.querySelector(`input[value="${items[i].startsSecond ? 'second' : 'first'}"]`).checked = true;
    row.addEventListener('change', showCm6Need);
  });
}

async function readFile(input) {
  return new Uint8Array(await input.files[0].arrayBuffer());
}

// A file dropped on the page goes to the CM6 input when its name says CM6, else to the song's.
function acceptDrops() {
  document.body.addEventListener('dragover', (event) => event.preventDefault());
  document.body.addEventListener('drop', (event) => {
    event.preventDefault();
    for (const file of event.dataTransfer.files) {
      const input = /\.cm6$/i.test(file.name) ? $('cm6') : $('song');
      const list = new DataTransfer();
      list.items.add(file);
      input.files = list.files;
      input.dispatchEvent(new Event('change'));
    }
  });
}

createNoza().then((module) => {
  noza = module;
  texts = noza.texts();
  $('title').textContent = decode(texts.titleLine);
  $('welcome').textContent = decode(texts.optionWelcomeLine);
  buildItems();
  $('song').addEventListener('change', async () => {
    state.song = await readFile($('song'));
    state.songFile = $('song').files[0].name;
    $('storedName').textContent = decode(storedCm6Name(state.song));
    $('convert').disabled = false;
    showCm6Need();
  });
  $('cm6').addEventListener('change', async () => { state.cm6 = await readFile($('cm6')); });
  $('convert').addEventListener('click', convert);
  acceptDrops();
  document.body.dataset.ready = 'yes';
});
