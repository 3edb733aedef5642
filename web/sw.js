// Keeps the site for playing with no network. Network first: online, a reload always takes what
// the server has (a new version at once); offline, the kept copy. The build writes the version
// and the file list in, so that a new build is a new worker that replaces the old copy whole.
"use strict";
const VERSION = "@VERSION@";
const FILES = [@FILES@];
const CACHE = "najcas-" + VERSION;

self.addEventListener("install", (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: "no-cache" }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith("najcas-") && k !== CACHE)
      .map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== location.origin) return;
  event.respondWith(fetch(request, { cache: "no-cache" }).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      caches.open(CACHE).then((cache) => cache.put(request, copy));
    }
    return response;
  }).catch(() => caches.open(CACHE).then((cache) => cache.match(request, { ignoreSearch: true })
    .then((hit) => hit || (request.mode === "navigate" ? cache.match("index.html") : undefined))
    .then((hit) => hit || Response.error()))));
});
