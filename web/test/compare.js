// The page's module against the terminal program: every case directory of web_cases is
// converted by both on the same bytes, and the exit code, the log and every file the run left
// must be the same, byte for byte; the set-up files the module says were left out must be the
// ones the terminal program's notes on standard error name.
//   node web/test/compare.js NATIVE_NOZA MODULE_JS CASES_DIR
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');

const [nativeNoza, modulePath, casesDir] = process.argv.slice(2).map((p) => path.resolve(p));

// The files of a directory, by upper-case name: DOS names are case-blind.
function filesOf(dir) {
  const files = {};
  for (const name of fs.readdirSync(dir)) files[name.toUpperCase()] = fs.readFileSync(path.join(dir, name));
  return files;
}

function nativeRun(caseDir, switches, hour) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'noza-web-'));
  for (const name of fs.readdirSync(caseDir)) if (name !== 'switches') fs.copyFileSync(path.join(caseDir, name), path.join(dir, name));
  // The local hour is the UTC hour here, the one the module is given.
  const ran = spawnSync(nativeNoza, ['song', '/M', ...switches], { cwd: dir, env: { LC_ALL: 'C', TZ: 'UTC' }, stdio: ['ignore', 'pipe', 'pipe'] });
  // noza: note: WHAT: NAME, for each set-up file left out
  const leftOut = ran.stderr.toString('latin1').split('\n').filter((l) => l.startsWith('noza: note: '))
    .map((l) => l.slice(l.lastIndexOf(': ') + 2));
  const files = filesOf(dir);
  fs.rmSync(dir, { recursive: true });
  return { status: ran.status, log: ran.stdout, files, hour, leftOut };
}

function moduleRun(noza, caseDir, switches, hour) {
  const song = fs.readFileSync(path.join(caseDir, 'song.rcp'));
  const cm6File = fs.readdirSync(caseDir).find((n) => n.endsWith('.cm6'));
  const cm6Name = cm6File ? cm6File.toUpperCase() : '';
  const cm6 = cm6File ? fs.readFileSync(path.join(caseDir, cm6File)) : Buffer.alloc(0);
  // A GSD file beside the song, as the song names it: not named on the tail.
  const gsdFile = fs.readdirSync(caseDir).find((n) => n.endsWith('.gsd'));
  const gsdName = gsdFile ? gsdFile.toUpperCase() : '';
  const gsd = gsdFile ? fs.readFileSync(path.join(caseDir, gsdFile)) : Buffer.alloc(0);
  const tail = ['SONG.RCP', '/M', ...switches].join(' ');
  const run = noza.convert(Buffer.from('SONG.RCP'), song, Buffer.from(cm6Name), cm6, Buffer.from(gsdName), gsd,
                           Buffer.from(tail), hour);
  const files = {};
  for (const name of Object.keys(run.files)) files[name.toUpperCase()] = Buffer.from(run.files[name]);
  return { status: run.status, log: Buffer.from(run.log), files,
           leftOut: run.leftOut.map((f) => Buffer.from(f.name).toString('latin1')) };
}

// Node has fetch, which this emscripten's loader then tries on a file path: hand it the module.
const wasmBinary = fs.readFileSync(path.resolve(modulePath).replace(/\.js$/, '.wasm'));
require(path.resolve(modulePath))({ wasmBinary }).then((noza) => {
  let failures = 0;
  const rows = [];
  for (const name of fs.readdirSync(casesDir).sort()) {
    const caseDir = path.join(casesDir, name);
    const switches = fs.readFileSync(path.join(caseDir, 'switches'), 'utf8').split(' ').filter((s) => s);
    const hour = new Date().getUTCHours();
    const native = nativeRun(caseDir, switches, hour);
    const started = process.hrtime.bigint();
    const web = moduleRun(noza, caseDir, switches, hour);
    const ms = Number(process.hrtime.bigint() - started) / 1e6;
    const faults = [];
    if (native.status !== web.status) faults.push(`status ${web.status}, native ${native.status}`);
    if (!native.log.equals(web.log)) faults.push('log differs');
    if (native.leftOut.join() !== web.leftOut.join()) faults.push(`left out ${web.leftOut}, native ${native.leftOut}`);
    const names = new Set([...Object.keys(native.files), ...Object.keys(web.files)]);
    for (const f of names) {
      if (!native.files[f]) faults.push(`${f} only from the module`);
      else if (!web.files[f]) faults.push(`${f} only from the program`);
      else if (!native.files[f].equals(web.files[f])) faults.push(`${f} differs`);
    }
    failures += faults.length ? 1 : 0;
    rows.push(`${faults.length ? 'FAIL' : 'same'}  ${name.padEnd(32)} code ${String(web.status).padStart(3)}  ` +
              `${[...names].sort().join(' ')}${web.leftOut.length ? `  left out ${web.leftOut}` : ''}  ${ms.toFixed(1)} ms` +
              `${faults.length ? '  ' + faults.join('; ') : ''}`);
  }
  console.log(rows.join('\n'));
  process.exit(failures ? 1 : 0);
});
