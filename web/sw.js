// Keeps the site for playing with no network: the page, its scripts, the module, the manifest and
// the icons, and nothing else (no demo, no address with a query), so the copy stays the size of
// the site. Network first: online, a reload always takes what the server has (a new version at
// once); offline, the kept copy. The build writes the version and the file list in, so that a new
// build is a new worker that replaces the old copy whole.
"use strict";
const VERSION = "@VERSION@";
const FILES = [@FILES@];
const CACHE = "najcas-" + VERSION;
const SCOPE = new URL("./", location.href);
// The kept address of each of the site's files ("./" is the page's too).
const KEPT = new Map(FILES.map((f) => [new URL(f, SCOPE).pathname, new URL(f, SCOPE).href]));
KEPT.set(new URL("index.html", SCOPE).pathname, new URL("index.html", SCOPE).href);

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
  const url = new URL(request.url);
  if (request.method !== "GET" || url.origin !== location.origin) return;
  const navigate = request.mode === "navigate";
  // A file of the site, or the page under any address of its own (a query, a fragment).
  const kept = KEPT.get(url.pathname) || (navigate ? KEPT.get(SCOPE.pathname) : undefined);
  if (!kept) return;  // a demo, or anything else: the network's alone
  event.respondWith(fetch(request, { cache: "no-cache" }).then((response) => {
    // Only the file's own address is kept, and only a whole answer to it.
    if (response.ok && response.status === 200 && url.search === "" && KEPT.has(url.pathname)) {
      const copy = response.clone();
      event.waitUntil(caches.open(CACHE).then((cache) => cache.put(kept, copy)));
    }
    return response;
  }).catch(() => caches.open(CACHE).then((cache) => cache.match(kept)
    .then((hit) => hit || (navigate ? cache.match(KEPT.get(SCOPE.pathname)) : undefined))
    .then((hit) => hit || Response.error()))));
});
