// The page's worker: the module lives here, so that the page goes on answering while a song is
// converted. It keeps the option screen that the page's keys and clicks act on, runs each song
// on her screens (their pictures go to the page as they are drawn) and then in log mode (the log
// and the files), and packs the results into a zip.
'use strict';
if (typeof createNoza === 'undefined') importScripts('noza.js');

let noza = null;
let optionScreen = null;

function showOptionScreen(done = false) {
  const pixels = optionScreen.pixels();
  postMessage({ type: 'optionScreen', pixels, cursor: optionScreen.cursor(), switches: optionScreen.switches(), done },
              [pixels.buffer]);
}

// Each song alone, as the terminal program converts it: first on her screens, then in log mode,
// with the CM6 and GSD files chosen for all (their names empty where none is).
function convert(runs, screens) {
  for (const run of runs) {
    postMessage({ type: 'started', id: run.id });
    const args = [run.songName, run.song, run.cm6Name, run.cm6, run.gsdName, run.gsd];
    if (screens) {
      noza.convertOnScreen(...args, run.screenTail, run.hour, (pixels, waiting) =>
        postMessage({ type: 'frame', id: run.id, pixels, waiting }, [pixels.buffer]));
    }
    const ran = noza.convert(...args, run.logTail, run.hour);
    // Only the files the page offers go back: the song as converted, NOZA.RCP, NOZA.ADR.
    const files = Object.fromEntries(run.results.filter((name) => ran.files[name]).map((name) => [name, ran.files[name]]));
    postMessage({ type: 'done', id: run.id, status: ran.status, subject: ran.subject, log: ran.log, files,
                  leftOut: ran.leftOut },
                Object.values(files).map((bytes) => bytes.buffer));
  }
  postMessage({ type: 'allDone' });
}

// A zip archive of `entries` ([name, Uint8Array]) stored without compression, names in UTF-8.
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; ++i) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// The time of the conversion, as a zip entry keeps it: the DOS date and time of the moment.
function dosTime(when) {
  return { date: ((when.getFullYear() - 1980) << 9) | ((when.getMonth() + 1) << 5) | when.getDate(),
           time: (when.getHours() << 11) | (when.getMinutes() << 5) | (when.getSeconds() >> 1) };
}

function zipOf(entries, when = new Date()) {
  const stamp = dosTime(when);
  const parts = [];
  const directory = [];
  let offset = 0;
  const header = (size) => {
    const bytes = new Uint8Array(size);
    return { bytes, view: new DataView(bytes.buffer) };
  };
  for (const [name, data] of entries) {
    const nameBytes = new TextEncoder().encode(name);
    const crc = crc32(data);
    const local = header(30);
    local.view.setUint32(0, 0x04034b50, true);
    local.view.setUint16(4, 20, true);       // version needed: 2.0
    local.view.setUint16(6, 0x0800, true);   // the name is UTF-8
    local.view.setUint16(10, stamp.time, true);
    local.view.setUint16(12, stamp.date, true);
    local.view.setUint32(14, crc, true);
    local.view.setUint32(18, data.length, true);
    local.view.setUint32(22, data.length, true);
    local.view.setUint16(26, nameBytes.length, true);
    const central = header(46);
    central.view.setUint32(0, 0x02014b50, true);
    central.view.setUint16(4, 20, true);
    central.view.setUint16(6, 20, true);
    central.view.setUint16(8, 0x0800, true);
    central.view.setUint16(12, stamp.time, true);
    central.view.setUint16(14, stamp.date, true);
    central.view.setUint32(16, crc, true);
    central.view.setUint32(20, data.length, true);
    central.view.setUint32(24, data.length, true);
    central.view.setUint16(28, nameBytes.length, true);
    central.view.setUint32(42, offset, true);
    parts.push(local.bytes, nameBytes, data);
    directory.push(central.bytes, nameBytes);
    offset += 30 + nameBytes.length + data.length;
  }
  const directorySize = directory.reduce((n, p) => n + p.length, 0);
  const end = header(22);
  end.view.setUint32(0, 0x06054b50, true);
  end.view.setUint16(8, entries.length, true);
  end.view.setUint16(10, entries.length, true);
  end.view.setUint32(12, directorySize, true);
  end.view.setUint32(16, offset, true);
  return new Blob([...parts, ...directory, end.bytes], { type: 'application/zip' });
}

const ready = createNoza().then((module) => {
  noza = module;
  postMessage({ type: 'ready', texts: noza.texts(), keys: noza.keyCodes() });
});

onmessage = async ({ data }) => {
  await ready;
  switch (data.type) {
    case 'optionScreen':  // a fresh screen for these options, cursor and CM6 file
      if (optionScreen) optionScreen.delete();
      optionScreen = new noza.OptionScreen(data.switches, data.cm6Name, data.cursor);
      showOptionScreen();
      break;
    case 'key':
      showOptionScreen(optionScreen.press(data.special, data.code));
      break;
    case 'sayNoSong':
      optionScreen.sayNoSong();
      showOptionScreen();
      break;
    case 'point':
      optionScreen.point(data.x, data.y);
      showOptionScreen();
      break;
    case 'convert':
      convert(data.runs, data.screens);
      break;
    case 'zip':
      postMessage({ type: 'zip', blob: zipOf(data.entries) });
      break;
    case 'inspect': {  // what a chosen song is, from its bytes (a file that is no song: its first)
      let preview;
      try {
        // Its first bytes tell the module whether it is a song at all; only a song is read whole.
        preview = noza.inspect(new Uint8Array(await data.file.slice(0, 64).arrayBuffer()));
        if (preview.format) preview = noza.inspect(new Uint8Array(await data.file.arrayBuffer()));
      } catch (e) {
        preview = { unreadable: true };
      }
      postMessage({ type: 'inspected', id: data.id, preview });
      break;
    }
    case 'language':  // her texts in Japanese or in English, from now on
      noza.useEnglish(data.english);
      postMessage({ type: 'texts', texts: noza.texts() });
      break;
  }
};
