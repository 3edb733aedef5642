// The page's board client (web/board.js) against a real najcas-board on SQLite, started by
// tests/run_board_client.sh: BOARD_URL (no rate limits), STRICT_BOARD_URL (one post a minute
// after a burst of 20), NAJCAS (the program, whose headless replay gives the scores the board
// must agree with). Each "profile" is a browser of its own: its storage, its network.
"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const najcasBoard = require("../../web/board.js");

const BOARD = new URL("/", process.env.BOARD_URL).href;
const STRICT = new URL("/", process.env.STRICT_BOARD_URL).href;
const NAJCAS = process.env.NAJCAS;

function memoryStorage() {
  const items = new Map();
  return {
    items,
    getItem: (k) => (items.has(k) ? items.get(k) : null),
    setItem: (k, v) => { items.set(k, String(v)); },
    removeItem: (k) => { items.delete(k); },
  };
}

// A browser profile on the page at `location`: its own storage, a network that can be cut (as a
// browser's fetch fails offline), the "online" event, and timers the test runs itself.
function profile(location = BOARD + "index.html", extra = {}) {
  const net = { offline: false, requests: [] };
  const storage = extra.storage || memoryStorage();
  const events = new EventTarget();
  const timers = [];
  const results = [];
  const client = najcasBoard.createClient(Object.assign({
    location,
    storage,
    events,
    fetch: async (url, init = {}) => {
      net.requests.push({ url: String(url), method: init.method || "GET", body: init.body });
      if (net.offline) throw new TypeError("Failed to fetch");
      return fetch(url, init);
    },
    setTimeout: (f, ms) => { timers.push({ f, ms }); return timers.length; },
    clearTimeout: () => {},
    onResult: (r) => results.push(r),
  }, extra));
  return { client, net, storage, events, timers, results };
}

// A session of several games: a key starts the first, then the face is steered at random (a
// small generator, seeded, so each seed is one session); keys also leave each game-over screen.
function session(start, seed, ticks = 900) {
  let x = seed >>> 0 || 1;
  const random = () => { x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0; return x; };
  const lines = ["najcas-demo 1", "start " + start, "record none", "key 20 a"];
  for (let t = 30; t < ticks - 10; t += 3 + random() % 9) {
    lines.push("key " + t + " " + ["left", "right", "left", "right", "x"][random() % 5]);
  }
  lines.push("end " + ticks);
  return lines.join("\n") + "\n";
}

// The games of a session as the program's headless replay times them, in tenths.
function replayedGames(demo) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "najcas-board-client-"));
  try {
    fs.writeFileSync(path.join(dir, "s.demo"), demo);
    const out = execFileSync(NAJCAS, ["--play", "s.demo", "--headless"], { cwd: dir, encoding: "utf8" });
    return [...out.matchAll(/^game \d+: (\d+):(\d\d)\.(\d)/gm)]
      .map((m) => Number(m[1]) * 600 + Number(m[2]) * 10 + Number(m[3]));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function today() {
  const r = await fetch(BOARD + "api/daily");
  return r.json();
}

test("the board is found: the page's own server when it is one, or ?board=, and only those", async () => {
  // A server that is no board: its page answers, its /api/daily does not.
  const other = http.createServer((req, res) => { res.statusCode = 404; res.end("no"); });
  await new Promise((done) => other.listen(0, "127.0.0.1", done));
  const otherUrl = "http://127.0.0.1:" + other.address().port + "/";
  try {
    const cases = [
      { what: "the page served by najcas-board", at: BOARD + "index.html?x=1#run=t", board: BOARD },
      { what: "a page under a folder of the board", at: BOARD + "play/index.html", board: BOARD },
      { what: "a page that is no board's", at: otherUrl + "index.html", board: null },
      { what: "?board= gives a board", at: otherUrl + "?board=" + encodeURIComponent(BOARD), board: BOARD },
      { what: "?board= without its slash", at: otherUrl + "?board=" + encodeURIComponent(BOARD.slice(0, -1)), board: BOARD },
      { what: "?board= that is no board", at: BOARD + "?board=" + encodeURIComponent(otherUrl), board: null },
      { what: "?board= that is no web address", at: BOARD + "?board=javascript:alert(1)", board: null },
      { what: "?board= with a password in it", at: BOARD + "?board=" + encodeURIComponent(BOARD.replace("//", "//u:p@")), board: null },
      { what: "?board= empty", at: BOARD + "?board=", board: null },
    ];
    for (const c of cases) {
      const p = profile(c.at);
      assert.equal(await p.client.find(), c.board, c.what);
      assert.equal(p.client.address, c.board, c.what);
      p.client.close();
    }
  } finally {
    other.close();
  }
  // Offline, a board found here before is still the board (its runs are kept for it); one never
  // found is none; one given in the address is the one given.
  const storage = memoryStorage();
  const first = profile(BOARD, { storage });
  assert.equal(await first.client.find(), BOARD);
  first.client.close();
  const again = profile(BOARD, { storage });
  again.net.offline = true;
  assert.equal(await again.client.find(), BOARD);
  again.client.close();
  const never = profile(BOARD);
  never.net.offline = true;
  assert.equal(await never.client.find(), null);
  never.client.close();
  const told = profile("http://127.0.0.1:9/?board=" + encodeURIComponent(BOARD));
  told.net.offline = true;
  assert.equal(await told.client.find(), BOARD);
  told.client.close();
});

test("today's run is the board's, and offline the game's own rule on the UTC day", async () => {
  const p = profile();
  await p.client.find();
  const answer = await today();
  assert.deepEqual(await p.client.daily(), { day: answer.day, start: answer.start, from: "board" });
  p.client.close();

  // Offline: the day is the UTC day of the moment asked, to the last millisecond before
  // midnight; the start is the game's rule for it (a stand-in rule here shows which day it got).
  const cases = [
    { at: Date.UTC(2026, 11, 31, 23, 59, 59, 999), day: "2026-12-31" },
    { at: Date.UTC(2027, 0, 1, 0, 0, 0, 0), day: "2027-01-01" },
    { at: Date.UTC(2024, 1, 29, 12, 0, 0), day: "2024-02-29" },
    { at: 0, day: "1970-01-01" },
  ];
  for (const c of cases) {
    const asked = [];
    const q = profile(BOARD, {
      now: () => c.at,
      startOf: (days) => { asked.push(days); return days % 86400; },
    });
    await q.client.find();
    q.net.offline = true;
    const days = Math.floor(c.at / 86400000);
    const s = days % 86400;
    const hms = [Math.floor(s / 3600), Math.floor(s / 60) % 60, s % 60]
      .map((n) => String(n).padStart(2, "0")).join(":");
    assert.deepEqual(await q.client.daily(), { day: c.day, start: hms, from: "here" }, c.day);
    assert.deepEqual(asked, [days]);
    q.client.close();
  }
  // With neither the board nor the rule, it cannot tell.
  const none = profile("http://127.0.0.1:9/");
  none.net.offline = true;
  await none.client.find();
  assert.equal(await none.client.daily(), null);
  none.client.close();
});

test("a run is put on the board under a name, with the score the replay gives, and a key kept", async () => {
  const { day, start } = await today();
  const p = profile();
  await p.client.find();
  const ticket = await p.client.ticket();
  assert.match(ticket, /^[0-9a-f]{32}$/);
  const demo = session(start, 7);
  const games = replayedGames(demo);
  assert.ok(games.length >= 2, "the session has games of its own: " + games);
  const r = await p.client.submit("  Ana Novak ", demo, ticket);
  assert.equal(r.ok, true, JSON.stringify(r));
  assert.equal(r.status, 201);
  // The board's score is the program's: its longest game; today's is its first.
  assert.equal(r.run.tenths, Math.max(...games));
  assert.equal(r.run.daily, day);
  assert.equal(r.run.name, "Ana Novak");
  assert.equal(r.run.dailyRank, 1);
  assert.equal(r.text.en, "On the board: " + r.run.time + ", place " + r.run.rank +
    " of all time and place 1 in today's run.");
  assert.match(r.text.sl, /^Na lestvici: /);
  // The ticket went with it; the key is the browser's, made once, kept, and never the name.
  const sent = JSON.parse(p.net.requests.find((q) => q.url.endsWith("api/runs")).body);
  assert.equal(sent.ticket, ticket);
  assert.match(sent.key, /^[0-9a-f]{48}$/);
  assert.equal(p.client.key(), sent.key);
  assert.equal(p.client.name(), "Ana Novak");

  // The board agrees: the run with its first game as today's score.
  const run = await (await fetch(BOARD + "api/runs/" + r.run.id)).json();
  assert.equal(run.dailyTenths, games[0]);
  assert.equal(run.demo.split("\n").find((l) => l.startsWith("start ")), "start " + start);

  // The same key holds a second name; the first stays held by it.
  const second = await p.client.submit("Bojan", session(start, 8), null);
  assert.equal(second.ok, true, JSON.stringify(second));
  const third = await p.client.submit("ana novak", session(start, 9), null);
  assert.equal(third.ok, true, JSON.stringify(third));
  assert.equal(third.run.name, "Ana Novak");
  assert.deepEqual(p.client.names(), ["Ana Novak", "Bojan"]);
  const keys = [...p.net.requests].filter((q) => q.url.endsWith("api/runs"))
    .map((q) => JSON.parse(q.body).key);
  assert.deepEqual(new Set(keys), new Set([sent.key]));
  p.client.close();

  // Another browser profile has another key: the name is held, in any case, and it says so.
  const other = profile();
  await other.client.find();
  assert.notEqual(other.client.key(), sent.key);
  for (const name of ["Ana Novak", "ANA NOVAK"]) {
    const refused = await other.client.submit(name, session(start, 10), null);
    assert.equal(refused.ok, false);
    assert.equal(refused.status, 403);
    assert.equal(refused.reason, "nameHeld");
    assert.match(refused.text.en, /held by another player: choose another name/);
    assert.match(refused.text.sl, /izberi drugo ime/);
  }
  // A held name is not remembered as the profile's name.
  assert.equal(other.client.name(), "");
  // The very session Ana put on the board, sent again under another name, is her run: said so,
  // and not taken for this profile's.
  const again = await other.client.submit("Cene", demo, null);
  assert.equal(again.ok, true, JSON.stringify(again));
  assert.equal(again.sameRun, true);
  assert.equal(again.run.id, r.run.id);
  assert.equal(again.run.name, "Ana Novak");
  assert.match(again.text.en, /^This very session was put on the board before, under \u201cAna Novak\u201d: /);
  assert.match(again.text.sl, /pod imenom \u201eAna Novak\u201c/);
  assert.equal(other.client.name(), "");
  assert.deepEqual(other.client.names(), []);
  other.client.close();
});

test("every refusal is said in plain words with a way on", async () => {
  const { start } = await today();
  const p = profile();
  await p.client.find();
  const cases = [
    // Names the board would refuse are not sent.
    { what: "an empty name", name: "   ", demo: session(start, 20), reason: "badName", sent: false },
    { what: "markup for a name", name: "<b>Ana</b>", demo: session(start, 21), reason: "badName", sent: false },
    { what: "21 letters", name: "Č".repeat(21), demo: session(start, 22), reason: "badName", sent: false },
    { what: "a mark with no letter", name: "\u0301a", demo: session(start, 23), reason: "badName", sent: false },
    { what: "no game ended by a hit", name: "Cene", demo: "najcas-demo 1\nstart 10:00:00\nrecord none\nend 40\n",
      reason: "noGame", status: 400, sent: true },
    { what: "no session at all", name: "Cene", demo: "hello\n", reason: "badSession", status: 400, sent: true },
    { what: "over 1 MiB", name: "Cene", demo: session(start, 24) + "# " + "x".repeat(1024 * 1024) + "\n",
      reason: "tooLong", sent: false },
  ];
  for (const c of cases) {
    const before = p.net.requests.length;
    const r = await p.client.submit(c.name, c.demo, null);
    assert.equal(r.ok, false, c.what);
    assert.equal(r.reason, c.reason, c.what + ": " + JSON.stringify(r));
    assert.equal(r.status, c.status, c.what);
    assert.equal(p.net.requests.length > before, c.sent, c.what);
    for (const language of ["en", "sl"]) {
      assert.ok(r.text[language].length > 20, c.what + " in " + language);
      assert.ok(!/\{\w+\}/.test(r.text[language]), c.what + ": every value put in: " + r.text[language]);
    }
    assert.deepEqual(p.client.outbox(), [], c.what + ": nothing kept to send again");
  }
  const unread = await p.client.submit("Cene", "hello\n", null);
  assert.match(unread.text.en, /could not take this session \(.+\): download it/);
  p.client.close();

  // Too many runs from one address: kept, and sent again when the board's Retry-After says.
  const strict = profile(STRICT);
  assert.equal(await strict.client.find(), STRICT);
  let r;
  for (let i = 0; i < 40 && !(r && r.status === 429); ++i) {
    r = await strict.client.submit("Dora", session(start, 100 + i), null);
  }
  assert.equal(r.status, 429, JSON.stringify(r));
  assert.equal(r.reason, "tooMany");
  assert.equal(r.kept, true);
  assert.ok(r.retryAfter >= 1);
  assert.match(r.text.en, new RegExp("kept in this browser and sent again in " + r.retryAfter + " s"));
  assert.equal(strict.client.outbox().length, 1);
  assert.deepEqual(strict.timers.map((t) => t.ms), [r.retryAfter * 1000]);
  strict.client.close();
});

test("a busy board's run is kept and sent when it says", async () => {
  const { start } = await today();
  // In front of the board, one that answers 503 until told otherwise, as a full queue does.
  let busy = true;
  const front = http.createServer((req, res) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", async () => {
      if (busy && req.url === "/api/runs") {
        res.writeHead(503, { "Content-Type": "application/json", "Retry-After": "7" });
        return res.end('{"error": "the board has more sessions to play than it can; try again shortly"}');
      }
      const answer = await fetch(BOARD.slice(0, -1) + req.url, { method: req.method,
        body: req.method === "POST" ? Buffer.concat(chunks) : undefined,
        headers: { "Content-Type": "application/json" } });
      res.writeHead(answer.status, { "Content-Type": "application/json" });
      res.end(Buffer.from(await answer.arrayBuffer()));
    });
  });
  await new Promise((done) => front.listen(0, "127.0.0.1", done));
  const url = "http://127.0.0.1:" + front.address().port + "/";
  try {
    const p = profile(url);
    assert.equal(await p.client.find(), url);
    const demo = session(start, 30);
    const r = await p.client.submit("Eva", demo, null);
    assert.deepEqual([r.reason, r.status, r.kept, r.retryAfter], ["busy", 503, true, 7]);
    assert.match(r.text.en, /board is busy: the run is kept in this browser and sent again in 7 s/);
    assert.equal(p.timers.length, 1);
    assert.equal(p.timers[0].ms, 7000);
    busy = false;
    await p.timers[0].f();
    await p.client.flush();
    assert.deepEqual(p.results.map((x) => x.reason), [undefined]);
    assert.deepEqual(p.client.outbox(), []);
    assert.equal(p.results.length, 1);
    assert.equal(p.results[0].ok, true, JSON.stringify(p.results[0]));
    assert.equal(p.results[0].run.tenths, Math.max(...replayedGames(demo)));
    assert.match(p.results[0].text.en, /^Your kept run is on the board: /);
    p.client.close();
  } finally {
    front.close();
  }
});

test("offline, a run is kept in the page's storage and sent when the page is next online", async () => {
  const { start } = await today();
  const storage = memoryStorage();
  const p = profile(BOARD, { storage });
  await p.client.find();
  p.net.offline = true;
  const demo = session(start, 40);
  const r = await p.client.submit("Fran", demo, null);
  assert.deepEqual([r.ok, r.reason, r.kept], [false, "offline", true]);
  assert.match(r.text.en, /offline: the run is kept in this browser and sent when the page is next online/);
  assert.match(r.text.sl, /Nisi na spletu/);
  assert.equal(p.client.outbox().length, 1);
  // Kept in storage: a page opened again (still offline) has it too.
  p.client.close();
  const later = profile(BOARD, { storage });
  later.net.offline = true;
  await later.client.find();
  assert.equal(later.client.outbox().length, 1);
  assert.equal(later.client.outbox()[0].demo, demo);
  // Back online: the browser says so, and the run goes.
  later.net.offline = false;
  later.events.dispatchEvent(new Event("online"));
  await later.client.flush();
  assert.deepEqual(later.client.outbox(), []);
  assert.equal(later.results.length, 1, JSON.stringify(later.results));
  assert.equal(later.results[0].ok, true);
  const entries = (await (await fetch(BOARD + "api/board?board=all&limit=100")).json()).entries;
  assert.ok(entries.some((e) => e.name === "Fran" && e.id === later.results[0].run.id));
  later.client.close();
});

test("the boards list names as text, and the player's own place", async () => {
  const { day, start } = await today();
  const p = profile();
  await p.client.find();
  const markup = "Ana's <i>b</i>";  // refused as a name, so it cannot be on the board
  assert.equal(najcasBoard.boardName(markup), null);
  const mine = await p.client.submit("Gal", session(start, 50, 400), null);
  assert.equal(mine.ok, true, JSON.stringify(mine));
  for (const [kind, board, listedDay] of [["all", "all", null], ["today", "daily", day]]) {
    const all = await p.client.board(kind, null, 100, 0);
    assert.equal(all.ok, true, JSON.stringify(all));
    assert.equal(all.board, board);
    assert.equal(all.day, listedDay);
    assert.ok(all.entries.length >= 2);
    assert.ok(all.entries.every((e, i) => i === 0 || e.tenths <= all.entries[i - 1].tenths));
    // Listed: the player's own entry is the own place.
    const listed = all.entries.find((e) => e.name === "Gal");
    if (listed) assert.deepEqual(all.own, Object.assign({ listed: true }, listed));
    // Past the page asked for: its place is asked for by its run.
    const past = await p.client.board(kind, null, 1, 100000);
    assert.deepEqual(past.entries, []);
    assert.equal(past.own.listed, false);
    assert.equal(past.own.id, mine.run.id);
    assert.equal(past.own.rank, kind === "all" ? (await runOf(mine.run.id)).rank : (await runOf(mine.run.id)).dailyRank);
  }
  // Another day's board: no run of the player's there.
  const before = await p.client.board("daily", "2000-01-01", 10, 0);
  assert.deepEqual([before.ok, before.day, before.entries, before.own], [true, "2000-01-01", [], null]);
  const bad = await p.client.board("daily", "2000-13-01", 10, 0);
  assert.equal(bad.ok, false);
  assert.equal(bad.status, 400);

  // Watching: the run's session, and its words.
  const w = await p.client.watch(mine.run.id);
  assert.equal(w.ok, true);
  assert.equal(w.run.demo.startsWith("najcas-demo 1\n"), true);
  assert.equal(w.title.en, "Replay of Gal's run of " + day);
  assert.equal(w.title.sl, "Posnetek igre igralca Gal z dne " + day);
  assert.equal((await p.client.watch("12x")).status, 404);
  p.client.close();

  // A profile that sent nothing has no place.
  const stranger = profile();
  await stranger.client.find();
  assert.equal((await stranger.client.board("all", null, 1, 100000)).own, null);
  stranger.client.close();
});

async function runOf(id) {
  return (await fetch(BOARD + "api/runs/" + id, { cache: "no-store" })).json();
}

test("an entry's name is put in as text, whatever it holds", () => {
  // A document of the few calls an entry uses, where markup cannot go in at all.
  const document = {
    createElement(tag) {
      const element = { tag, children: [], dataset: {}, className: "", textContent: "",
        appendChild(c) { this.children.push(c); return c; } };
      for (const way of ["innerHTML", "outerHTML"]) {
        Object.defineProperty(element, way, { set() { throw new Error(way + " used"); } });
      }
      element.insertAdjacentHTML = () => { throw new Error("insertAdjacentHTML used"); };
      return element;
    },
  };
  const name = "<img src=x onerror=alert(1)>";
  const li = najcasBoard.entryElement(document, { rank: 3, id: 17, name, tenths: 754 });
  assert.equal(li.tag, "li");
  assert.equal(li.dataset.run, "17");
  assert.deepEqual(li.children.map((c) => [c.className, c.textContent]),
    [["rank", "3."], ["name", name], ["time", "1:15.4"]]);
});
