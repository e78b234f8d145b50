// The page without a network: its service worker keeps the page's own files in a cache of the
// browser as it installs, serves them from there first, and drops the caches of other versions
// as it takes over. The build writes two constants in front of this text (web/build_page.js):
// cacheName, which carries the version and a hash of the files, and pageFiles, the files kept.
'use strict';

self.addEventListener('install', (event) => {
  // Past the browser's HTTP cache, so that a new cache holds the new files.
  const requests = pageFiles.map((file) => new Request(file, { cache: 'reload' }));
  event.waitUntil(caches.open(cacheName).then((cache) => cache.addAll(requests)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('noza-') && name !== cacheName)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  event.respondWith(caches.open(cacheName)
    .then((cache) => cache.match(event.request, { ignoreSearch: true }))
    .then((kept) => kept || fetch(event.request)));
});
