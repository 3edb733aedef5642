// The world board from the page: where the board is (the page's own server when it is a board,
// or ?board=URL), today's run, a ticket when a session starts, putting a session on the board
// under a name, and the boards with the player's own place. The player's key, names, best runs
// and the runs kept while offline live in the page's storage, under each board's own address, so
// that no board ever sees the key another board knows. Every answer comes with its words in
// Slovenian and English, each with a way on. Names are only ever text, never markup.
//
// In the page: const board = najcasBoard.createClient({ startOf: (d) => module._najcas_daily_start(d) });
// In node: require("./board.js").createClient({ location, fetch, storage, ... }).
"use strict";
(function (root, make) {
  const api = make();
  if (typeof module === "object" && module.exports) module.exports = api;
  else root.najcasBoard = api;
})(typeof globalThis !== "undefined" ? globalThis : this, function () {
  const DAY_MS = 86400 * 1000;
  // The board takes names of 1 to 20 characters (after NFC and trimming): letters, marks after
  // a letter, decimal digits, spaces and - _ . '; it knows them by their case folding.
  const LONGEST_NAME = 20;
  const NAME_CHARACTERS = /^[\p{L}\p{M}\p{Nd} \-_.']+$/u;
  // A key is made of this many random bytes, written as hex: 48 printable characters, within
  // the board's 16 to 128.
  const KEY_BYTES = 24;
  // The longest request body the board reads.
  const LARGEST_BODY = 1024 * 1024;
  // A board's answer waits this long for a Retry-After that says nothing.
  const DEFAULT_RETRY_SECONDS = 5;
  // The days whose best runs are kept for the player's own place.
  const KEPT_DAYS = 60;

  const WORDS = {
    en: {
      sent: "On the board: {time}, place {rank} of all time.",
      sentDaily: "On the board: {time}, place {rank} of all time and place {dailyRank} in today's run.",
      sentKept: "Your kept run is on the board: {time}, place {rank} of all time.",
      sameRun: "This very session was put on the board before, under \u201c{name}\u201d: {time}, place {rank} of all time. Play another to put it on under your name.",
      nameHeld: "The name \u201c{name}\u201d is held by another player: choose another name.",
      badName: "A name has 1 to 20 letters, digits, spaces or - _ . ' (\u201c{name}\u201d does not): choose another name.",
      noGame: "The board ranks games that ended when a ball hit the face, and this session has none: play a game to its end and put that on the board.",
      badSession: "The board could not take this session ({why}): download it to keep it.",
      tooLong: "This session is too long for the board (over 1 MiB): download it to keep it.",
      tooMany: "Too many runs were sent from here in a short while: the run is kept in this browser and sent again in {seconds} s.",
      busy: "The board is busy: the run is kept in this browser and sent again in {seconds} s.",
      offline: "You are offline: the run is kept in this browser and sent when the page is next online.",
      noRoom: "You are offline, and this browser has no room to keep the run: download it to keep it.",
      noBoard: "This page has no board to send runs to.",
      failed: "The board answered {status} ({why}): try again later.",
      unreadable: "The board's answer could not be read: try again later.",
      replayOf: "Replay of {name}'s run of {day}",
      replayOfAllTime: "Replay of {name}'s run",
    },
    sl: {
      sent: "Na lestvici: {time}, {rank}. mesto vseh časov.",
      sentDaily: "Na lestvici: {time}, {rank}. mesto vseh časov in {dailyRank}. mesto v današnji igri.",
      sentKept: "Tvoja shranjena igra je na lestvici: {time}, {rank}. mesto vseh časov.",
      sameRun: "Prav ta igra je že na lestvici, pod imenom \u201e{name}\u201c: {time}, {rank}. mesto vseh časov. Odigraj novo, da jo pošlješ pod svojim imenom.",
      nameHeld: "Ime \u201e{name}\u201c ima že drug igralec: izberi drugo ime.",
      badName: "Ime ima od 1 do 20 črk, številk, presledkov ali znakov - _ . ' (\u201e{name}\u201c jih nima): izberi drugo ime.",
      noGame: "Na lestvico pridejo igre, ki se končajo, ko žoga zadene obraz, ta igra pa nima nobene: odigraj igro do konca in jo pošlji.",
      badSession: "Lestvica te igre ne more sprejeti ({why}): prenesi jo, da jo obdržiš.",
      tooLong: "Ta igra je predolga za lestvico (več kot 1 MiB): prenesi jo, da jo obdržiš.",
      tooMany: "Od tod je bilo v kratkem poslanih preveč iger: igra ostane v tem brskalniku in bo znova poslana čez {seconds} s.",
      busy: "Lestvica je zasedena: igra ostane v tem brskalniku in bo znova poslana čez {seconds} s.",
      offline: "Nisi na spletu: igra ostane v tem brskalniku in bo poslana, ko bo stran spet na spletu.",
      noRoom: "Nisi na spletu, ta brskalnik pa nima prostora, da bi igro shranil: prenesi jo, da jo obdržiš.",
      noBoard: "Ta stran nima lestvice, na katero bi pošiljala igre.",
      failed: "Lestvica je odgovorila {status} ({why}): poskusi kasneje.",
      unreadable: "Odgovora lestvice ni bilo mogoče prebrati: poskusi kasneje.",
      replayOf: "Posnetek igre igralca {name} z dne {day}",
      replayOfAllTime: "Posnetek igre igralca {name}",
    },
  };

  // The words of `key` in every language, with `values` put in.
  function texts(key, values) {
    const out = {};
    for (const language of Object.keys(WORDS)) {
      out[language] = WORDS[language][key].replace(/\{(\w+)\}/g, (_, k) => String(values[k]));
    }
    return out;
  }

  // A time as the game shows it, M:SS.S, from the record's tenths (minutes x 600 + tenths).
  function timeText(tenths) {
    const minutes = Math.floor(tenths / 600), rest = tenths % 600;
    return minutes + ":" + String(Math.floor(rest / 10)).padStart(2, "0") + "." + (rest % 10);
  }

  // The UTC day of `ms` as days since 1970-01-01, and as "YYYY-MM-DD".
  function utcDay(ms) { return Math.floor(ms / DAY_MS); }
  function dayText(days) { return new Date(days * DAY_MS).toISOString().slice(0, 10); }
  function startText(seconds) {
    const two = (n) => String(n).padStart(2, "0");
    return two(Math.floor(seconds / 3600)) + ":" + two(Math.floor(seconds / 60) % 60) + ":" +
      two(seconds % 60);
  }

  // Two names the board knows as one: the same letters in any case (its full case folding, as
  // near as the language's own case mapping comes: "Straße" and "STRASSE" are one).
  function sameName(a, b) {
    const fold = (n) => n.normalize("NFC").toUpperCase().toLowerCase();
    return fold(a) === fold(b);
  }

  // The name as the board takes it, or null when the board would refuse it.
  function boardName(name) {
    if (typeof name !== "string") return null;
    const shown = name.normalize("NFC").trim();
    const count = Array.from(shown).length;
    if (count < 1 || count > LONGEST_NAME || !NAME_CHARACTERS.test(shown)) return null;
    // A mark stands only after a letter (or another mark after one).
    if (/(^|[^\p{L}\p{M}])\p{M}/u.test(shown)) return null;
    return shown;
  }

  // The board's address from ?board=: an absolute http or https address, ending in "/".
  function givenAddress(text) {
    let url;
    try { url = new URL(text); } catch (e) { return null; }
    if (url.protocol !== "http:" && url.protocol !== "https:") return null;
    if (url.username || url.password) return null;
    url.search = "";
    url.hash = "";
    if (!url.pathname.endsWith("/")) url.pathname += "/";
    return url.href;
  }

  function isDaily(j) {
    return j !== null && typeof j === "object" && typeof j.day === "string" &&
      /^\d{4}-\d\d-\d\d$/.test(j.day) && typeof j.start === "string" &&
      /^\d\d:\d\d:\d\d$/.test(j.start);
  }

  function isRun(j) {
    return j !== null && typeof j === "object" && Number.isSafeInteger(j.id) &&
      typeof j.name === "string" && Number.isSafeInteger(j.tenths) && Number.isSafeInteger(j.rank);
  }

  // A place in memory for a page whose storage the browser refuses.
  function memoryStorage() {
    const items = new Map();
    return {
      getItem: (k) => (items.has(k) ? items.get(k) : null),
      setItem: (k, v) => { items.set(k, String(v)); },
      removeItem: (k) => { items.delete(k); },
    };
  }

  function createClient(options = {}) {
    const g = globalThis;
    const location = String(options.location || (g.location && g.location.href) || "");
    const fetch = options.fetch || g.fetch.bind(g);
    const crypto = options.crypto || g.crypto;
    const now = options.now || (() => Date.now());
    const events = options.events !== undefined ? options.events
      : (typeof g.addEventListener === "function" ? g : null);
    const setTimer = options.setTimeout || ((f, ms) => g.setTimeout(f, ms));
    const clearTimer = options.clearTimeout || ((t) => g.clearTimeout(t));
    // The game's own rule for the day's start (the module's export), for a page that cannot ask
    // the board: seconds after midnight of day `days`.
    const startOf = options.startOf || null;
    const onResult = options.onResult || (() => {});
    let storage = options.storage;
    if (!storage) {
      try { storage = g.localStorage; storage.getItem("najcas/board/probe"); } catch (e) { storage = null; }
    }
    if (!storage) storage = memoryStorage();

    const read = (key, fallback) => {
      try {
        const text = storage.getItem(key);
        return text === null ? fallback : JSON.parse(text);
      } catch (e) {
        return fallback;
      }
    };
    const write = (key, value) => {
      try { storage.setItem(key, JSON.stringify(value)); return true; } catch (e) { return false; }
    };

    let address = null;
    let retryTimer = null;
    let flushing = null;
    const onOnline = () => { flush(); };
    if (events) events.addEventListener("online", onOnline);

    // Storage keys of the board at `address`: what one board knows stays with it.
    const keyOf = (what) => "najcas/board/" + what + " " + address;

    function json(response) {
      return response.json().catch(() => null);
    }

    // Finds the board: ?board=URL in the page's address, else the page's own server when it
    // answers GET /api/daily as a board does. A board found once is remembered, so that a page
    // opened offline still keeps its runs for it. Null: no board, and the page shows none of it.
    async function find() {
      const here = new URL(location);
      const given = here.searchParams.get("board");
      let candidate;
      if (given !== null) {
        candidate = givenAddress(given);
        if (!candidate) return (address = null);
      } else {
        candidate = new URL("/", here).href;
      }
      try {
        const r = await fetch(candidate + "api/daily", { cache: "no-store" });
        if (r.ok && isDaily(await json(r))) {
          address = candidate;
          write("najcas/board/found " + candidate, true);
          flush();
          return address;
        }
        // A server that answers as no board does is none.
        storage.removeItem("najcas/board/found " + candidate);
        return (address = null);
      } catch (e) {
        // Offline: a board told in the address, or one found here before.
        const known = given !== null || read("najcas/board/found " + candidate, false) === true;
        return (address = known ? candidate : null);
      }
    }

    // Today's run: {day, start, from}, from the board's GET /api/daily, else (offline, or no
    // board) by the game's own rule on this machine's clock. Null when neither can tell.
    async function daily() {
      if (address) {
        try {
          const r = await fetch(address + "api/daily", { cache: "no-store" });
          const j = r.ok ? await json(r) : null;
          if (isDaily(j)) return { day: j.day, start: j.start, from: "board" };
        } catch (e) { /* offline: the rule here */ }
      }
      return localDaily();
    }

    function localDaily() {
      if (!startOf) return null;
      const days = utcDay(now());
      return { day: dayText(days), start: startText(startOf(days)), from: "here" };
    }

    // A ticket for a session starting now, so that the board sees it played live; null when
    // there is no board or it cannot be reached (the session still counts, only not as live).
    async function ticket() {
      if (!address) return null;
      try {
        const r = await fetch(address + "api/tickets", { method: "POST", body: "" });
        const j = r.status === 200 ? await json(r) : null;
        return j && typeof j.ticket === "string" ? j.ticket : null;
      } catch (e) {
        return null;
      }
    }

    // This browser's key for this board: made once from the browser's random numbers.
    function key() {
      let k = read(keyOf("key"), null);
      if (typeof k === "string" && /^[0-9a-f]{48}$/.test(k)) return k;
      const bytes = new Uint8Array(KEY_BYTES);
      crypto.getRandomValues(bytes);
      k = Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
      write(keyOf("key"), k);
      return k;
    }

    // The name last used on this board ("" before the first), and every name held from here.
    function name() { return read(keyOf("name"), ""); }
    function names() { const n = read(keyOf("names"), []); return Array.isArray(n) ? n : []; }

    function remember(run) {
      write(keyOf("name"), run.name);
      const held = names();
      if (!held.includes(run.name)) write(keyOf("names"), held.concat([run.name]));
      const bests = read(keyOf("bests"), {});
      if (!bests.all || run.tenths > bests.all.tenths) bests.all = { id: run.id, tenths: run.tenths };
      if (run.daily && Number.isSafeInteger(run.dailyTenths)) {
        const days = bests.days || {};
        if (!days[run.daily] || run.dailyTenths > days[run.daily].tenths)
          days[run.daily] = { id: run.id, tenths: run.dailyTenths };
        const kept = Object.keys(days).sort().slice(-KEPT_DAYS);
        bests.days = Object.fromEntries(kept.map((d) => [d, days[d]]));
      }
      write(keyOf("bests"), bests);
    }

    // Puts the session `demoText` on the board under `playerName`, with the session's ticket
    // (or none). The answer: {ok, reason, status, run, retryAfter, kept, text: {en, sl}}.
    async function submit(playerName, demoText, sessionTicket) {
      const shown = boardName(playerName);
      if (shown === null)
        return { ok: false, reason: "badName", text: texts("badName", { name: String(playerName) }) };
      if (!address) return { ok: false, reason: "noBoard", text: texts("noBoard", {}) };
      const entry = { id: randomId(), board: address, name: shown, demo: String(demoText),
        ticket: typeof sessionTicket === "string" ? sessionTicket : null, kept: now() };
      return send(entry, false);
    }

    function randomId() {
      const bytes = new Uint8Array(8);
      crypto.getRandomValues(bytes);
      return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
    }

    function outbox() { const o = read("najcas/board/outbox", []); return Array.isArray(o) ? o : []; }
    function keep(entry) {
      const others = outbox().filter((e) => e.id !== entry.id);
      return write("najcas/board/outbox", others.concat([entry]));
    }
    function drop(entry) {
      write("najcas/board/outbox", outbox().filter((e) => e.id !== entry.id));
    }

    function later(seconds) {
      if (retryTimer !== null) clearTimer(retryTimer);
      retryTimer = setTimer(() => { retryTimer = null; flush(); }, seconds * 1000);
    }

    async function send(entry, fromOutbox) {
      const body = JSON.stringify({ name: entry.name, key: key(), demo: entry.demo,
        ticket: entry.ticket });
      // The board reads no body over 1 MiB: such a run is not sent, nor kept to be sent.
      if (new TextEncoder().encode(body).length > LARGEST_BODY) {
        if (fromOutbox) drop(entry);
        return { ok: false, reason: "tooLong", text: texts("tooLong", {}) };
      }
      const keepIt = () => {
        write(keyOf("name"), entry.name);
        return keep(entry);
      };
      let r;
      try {
        r = await fetch(address + "api/runs", { method: "POST", body,
          headers: { "Content-Type": "application/json" } });
      } catch (e) {
        const kept = keepIt();
        return { ok: false, reason: kept ? "offline" : "noRoom", kept,
          text: texts(kept ? "offline" : "noRoom", {}) };
      }
      const j = await json(r);
      const why = j && typeof j.error === "string" ? j.error : "";
      const status = r.status;
      if (status === 200 || status === 201) {
        if (fromOutbox) drop(entry);
        if (!isRun(j)) return { ok: false, reason: "unreadable", status, text: texts("unreadable", {}) };
        // The answer gives the day's place; the day's score (its first game) is the run's own.
        if (j.daily && !Number.isSafeInteger(j.dailyTenths)) {
          const full = await run(j.id);
          if (full && Number.isSafeInteger(full.dailyTenths)) j.dailyTenths = full.dailyTenths;
        }
        const values = { time: j.time || timeText(j.tenths), rank: j.rank, dailyRank: j.dailyRank,
          name: j.name };
        // The same session put on the board before under another's name is that run: it is
        // theirs, and nothing of it is this browser's.
        if (!sameName(j.name, entry.name)) {
          return { ok: true, sameRun: true, status, run: j, text: texts("sameRun", values) };
        }
        remember(j);
        const words = fromOutbox ? "sentKept" : (j.daily && j.dailyRank ? "sentDaily" : "sent");
        return { ok: true, status, run: j, text: texts(words, values) };
      }
      if (status === 429 || status === 503) {
        const retry = parseInt(r.headers.get("Retry-After"), 10);
        const seconds = Number.isFinite(retry) && retry > 0 ? retry : DEFAULT_RETRY_SECONDS;
        const kept = keepIt();
        if (kept) later(seconds);
        const reason = status === 429 ? "tooMany" : "busy";
        return { ok: false, reason: kept ? reason : "noRoom", status, kept, retryAfter: seconds,
          text: texts(kept ? reason : "noRoom", { seconds }) };
      }
      // Every other answer is the board's last word on this run.
      if (fromOutbox) drop(entry);
      if (status === 403) return { ok: false, reason: "nameHeld", status, text: texts("nameHeld", { name: entry.name }) };
      if (status === 413) return { ok: false, reason: "tooLong", status, text: texts("tooLong", {}) };
      if (status === 400) {
        if (why.startsWith("the name"))
          return { ok: false, reason: "badName", status, text: texts("badName", { name: entry.name }) };
        if (why.startsWith("no game"))
          return { ok: false, reason: "noGame", status, text: texts("noGame", {}) };
        return { ok: false, reason: "badSession", status, why, text: texts("badSession", { why }) };
      }
      return { ok: false, reason: "failed", status, why, text: texts("failed", { status, why: why || "?" }) };
    }

    // Sends the runs kept for this board, oldest first, until one must wait again; each answer
    // goes to onResult. Runs kept for other boards stay kept.
    function flush() {
      if (flushing) return flushing;
      const sendKept = async () => {
        const results = [];
        for (const entry of outbox()) {
          if (!address || entry.board !== address) continue;
          const result = await send(entry, true);
          results.push(result);
          onResult(result);
          if (result.kept) break;
        }
        return results;
      };
      // Cleared once it has ended, after it is set (even when it had nothing to wait for).
      flushing = sendKept().finally(() => { flushing = null; });
      return flushing;
    }

    // A board: kind "all" (every run) or "today"/"daily" (a day's run: `day`, "YYYY-MM-DD", or
    // today), `limit` entries (1 to 100) from place `offset` + 1; `fresh`: as the board has it
    // now, not as a cache kept it (just after a run was put on it). The answer: {ok, board, day,
    // entries, own}; `own` is the player's place: their entry when listed, else the best run sent
    // from here as it now ranks, else null.
    async function board(kind = "all", day = null, limit = 100, offset = 0, fresh = false) {
      if (!address) return { ok: false, reason: "noBoard", text: texts("noBoard", {}) };
      const daily = kind === "today" || kind === "daily";
      const query = new URLSearchParams({ board: daily ? "daily" : "all", limit: String(limit),
        offset: String(offset) });
      if (daily && day) query.set("day", day);
      let r;
      try {
        r = await fetch(address + "api/board?" + query, fresh ? { cache: "no-cache" } : {});
      } catch (e) {
        return { ok: false, reason: "offline", text: texts("offline", {}) };
      }
      const j = await json(r);
      if (!r.ok || !j || !Array.isArray(j.entries)) {
        const why = j && typeof j.error === "string" ? j.error : "";
        return { ok: false, reason: "failed", status: r.status, text: texts("failed", { status: r.status, why: why || "?" }) };
      }
      const entries = j.entries.filter((e) => e && typeof e.name === "string" &&
        Number.isSafeInteger(e.rank) && Number.isSafeInteger(e.tenths));
      const held = names();
      const listed = entries.find((e) => held.includes(e.name));
      let own = listed ? Object.assign({ listed: true }, listed) : null;
      if (!own) own = await ownPlace(daily, j.day);
      return { ok: true, board: j.board, day: j.day, entries, own };
    }

    // The run `id` as the board has it now (its places change as others play); null when it
    // cannot be read.
    async function run(id) {
      try {
        const r = await fetch(address + "api/runs/" + encodeURIComponent(String(id)), { cache: "no-store" });
        const j = r.ok ? await json(r) : null;
        return isRun(j) ? j : null;
      } catch (e) {
        return null;
      }
    }

    async function ownPlace(daily, day) {
      const bests = read(keyOf("bests"), {});
      const best = daily ? (bests.days || {})[day] : bests.all;
      if (!best || !Number.isSafeInteger(best.id)) return null;
      const j = await run(best.id);
      if (!j) return null;
      const rank = daily ? j.dailyRank : j.rank;
      const tenths = daily ? j.dailyTenths : j.tenths;
      if (!Number.isSafeInteger(rank) || !Number.isSafeInteger(tenths)) return null;
      return { listed: false, rank, id: j.id, name: j.name, tenths, time: timeText(tenths), at: j.at };
    }

    // A run to watch: {ok, run (with its demo), title: {en, sl}}.
    async function watch(id) {
      if (!address) return { ok: false, reason: "noBoard", text: texts("noBoard", {}) };
      try {
        const r = await fetch(address + "api/runs/" + encodeURIComponent(String(id)));
        const j = await json(r);
        if (!r.ok || !isRun(j) || typeof j.demo !== "string") {
          const why = j && typeof j.error === "string" ? j.error : "";
          return { ok: false, reason: "failed", status: r.status, text: texts("failed", { status: r.status, why: why || "?" }) };
        }
        const title = j.daily ? texts("replayOf", { name: j.name, day: j.daily })
          : texts("replayOfAllTime", { name: j.name });
        return { ok: true, run: j, title };
      } catch (e) {
        return { ok: false, reason: "offline", text: texts("offline", {}) };
      }
    }

    function close() {
      if (retryTimer !== null) clearTimer(retryTimer);
      retryTimer = null;
      if (events) events.removeEventListener("online", onOnline);
    }

    return {
      find, daily, ticket, submit, board, watch, flush, close, key, name, names,
      outbox: () => outbox().filter((e) => e.board === address),
      get address() { return address; },
    };
  }

  // One entry of a board as a list item: its place, its name and its time, each as text (a
  // name is never read as markup), with the run's id for the page's "Watch".
  function entryElement(document, entry) {
    const item = document.createElement("li");
    item.dataset.run = String(entry.id);
    for (const [part, text] of [["rank", entry.rank + "."], ["name", entry.name],
      ["time", entry.time || timeText(entry.tenths)]]) {
      const span = document.createElement("span");
      span.className = part;
      span.textContent = text;
      item.appendChild(span);
    }
    return item;
  }

  return { createClient, entryElement, boardName, timeText, utcDay, dayText, startText, WORDS };
});
