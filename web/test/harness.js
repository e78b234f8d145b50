// What the browser tests share: a static server for the page's folder on 127.0.0.1, and
// Debian's Chromium driven by playwright-core (never a downloaded browser).
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const { chromium } = require('playwright-core');

// A static server of the page's folder (a folder's address gives its index.html) that notes
// every request with its status.
function serve(dir) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
  const answered = [];
  const server = http.createServer((request, response) => {
    let name = path.posix.normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(dir, name);
    const found = file.startsWith(dir + path.sep) && fs.existsSync(file) && fs.statSync(file).isFile();
    answered.push([request.url, found ? 200 : 404]);
    if (!found) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    response.end(fs.readFileSync(file));
  });
  server.answered = answered;
  server.stop = () => { server.close(); server.closeAllConnections(); };
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    server.url = `http://127.0.0.1:${server.address().port}/`;
    resolve(server);
  }));
}

function launch() {
  const args = process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [];
  return chromium.launch({ executablePath: '/usr/bin/chromium', args });
}

module.exports = { serve, launch };
