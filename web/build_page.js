// The page's last build steps, once the module is linked (node, which the web build has anyway):
//   sw.js             web/sw.js behind the name of its cache and the list of the files it keeps;
//                     the name carries the version and a hash of those files, so that any change
//                     of the page gives the browsers that keep it a new cache
//   noza-single.html  index.html with page.js and the module (its WebAssembly inside it) written
//                     into it, and the worker's source (the module, then worker.js) as a text the
//                     page makes its worker from: one file that works opened from the disk
//   node web/build_page.js PAGE_DIR VERSION SW_SOURCE SINGLE_FILE_MODULE
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

// The files the service worker keeps, when the page has them; the folder's own address too,
// which a server answers with index.html.
const offlineFiles = ['index.html', 'page.js', 'worker.js', 'noza.js', 'noza.wasm'];

function serviceWorker(pageDir, version, source) {
  const files = offlineFiles.filter((file) => fs.existsSync(path.join(pageDir, file)));
  const hash = crypto.createHash('sha256').update(source);
  for (const file of files) {
    const bytes = fs.readFileSync(path.join(pageDir, file));
    hash.update(`${file} ${bytes.length}\n`).update(bytes);
  }
  const cacheName = `noza-${version}-${hash.digest('hex').slice(0, 12)}`;
  return `const cacheName = ${JSON.stringify(cacheName)};\n` +
         `const pageFiles = ${JSON.stringify(['./', ...files])};\n${source}`;
}

// A script's text inside the page. "</script" would end the element early; "<\/script" is the
// same text for JavaScript wherever it can stand (a string, a regular expression, a comment).
// "<!--" would change how the parser reads on, and has no such twin: it is refused.
function scriptText(text, name) {
  if (text.includes('<!--')) throw new Error(`${name} holds "<!--", which cannot be written into a page as it is`);
  return text.replace(/<\/(script)/gi, '<\\/$1');
}

// index.html with each <script src> replaced by the text of that script (scripts: name → text);
// with a worker source, that text in front of the first script, where page.js finds it by its id.
function singlePage(html, scripts, workerSource) {
  let first = true;
  const page = html.replace(/<script src="([^"]*)"><\/script>/g, (tag, src) => {
    if (!(src in scripts)) throw new Error(`index.html loads ${src}, which the single file has no text for`);
    let inline = `<script>\n${scriptText(scripts[src], src)}\n</script>`;
    if (first && workerSource !== undefined) {
      inline = `<script type="text/plain" id="noza-worker-source">\n${scriptText(workerSource, 'the worker')}\n</script>\n` + inline;
    }
    first = false;
    return inline;
  });
  // Anything else the page would load beside itself would be missing from the single file.
  const withoutScripts = html.replace(/<script\b[^>]*>[\s\S]*?<\/script>/gi, '');
  const loaded = withoutScripts.match(/<[^>]*\b(src|href)="(?!data:)[^"]*"[^>]*>/g) || [];
  const outside = loaded.filter((tag) => !/^<a\b/i.test(tag));
  if (outside.length) throw new Error(`index.html loads more than its scripts: ${outside.join(' ')}`);
  return page;
}

function main([pageDir, version, swSource, singleModule]) {
  const read = (file) => fs.readFileSync(file, 'utf8');
  fs.writeFileSync(path.join(pageDir, 'sw.js'), serviceWorker(pageDir, version, read(swSource)));
  const module = read(singleModule);
  const worker = path.join(pageDir, 'worker.js');
  const workerSource = fs.existsSync(worker) ? `${module}\n${read(worker)}` : undefined;
  const html = singlePage(read(path.join(pageDir, 'index.html')),
                          { 'noza.js': module, 'page.js': read(path.join(pageDir, 'page.js')) }, workerSource);
  fs.writeFileSync(path.join(pageDir, 'noza-single.html'), html);
}

if (require.main === module) {
  try {
    main(process.argv.slice(2));
  } catch (e) {
    console.error(`build_page.js: ${e.message}`);
    process.exit(1);
  }
}

module.exports = { serviceWorker, singlePage };
