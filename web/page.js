// The page around the game: loads the module (with a bar while it comes) and the demo it is to
// play, starts the sound and the program together (at once where the browser lets sound start,
// else at the first key or tap), shows the picture on the canvas scaled sharply (or by whole
// pixels) in a place the window alone decides, keeps its own controls, notes and the keys in the
// black margin beside or under it, gives touch its zones, says when the game is paused, offers
// the session at the end as a demo and as a link, and keeps the page object window.najcas for
// players and tests. The game itself runs in najcas.wasm.
"use strict";
(function () {
  // The module's two files are asked for before anything else, so that they come while the page
  // sets itself up; the bar follows them once it is there.
  const moduleFetches = {};
  for (const name of ["najcas.wasm", "najcas.js"]) {
    moduleFetches[name] = fetch(name);
    moduleFetches[name].catch(() => {});
  }
  const W = 640, H = 480;
  // A demo is refused above this size, before it is read.
  const DEMO_LIMIT = 16 * 1024 * 1024;
  // The longest link to a run that is offered: longer ones do not survive every mail, chat or
  // browser that carries them.
  const LINK_LIMIT = 32000;
  const params = new URLSearchParams(location.search);
  const FIREFOX = /\bFirefox\//.test(navigator.userAgent);
  const FIREFOX_OUTPUT_LATENCY = 0.04;
  const $ = (id) => document.getElementById(id);
  const body = document.body;
  // What the address asks for, known before anything is fetched: a demo or a shared run played
  // in real time (a replay), or as fast as the browser goes (unheard).
  const demoAsked = params.get("demo");
  const runAsked = /^#run=(.+)$/.exec(location.hash);
  // A run from the board (?watch=ID), replayed as a shared run is.
  const watchAsked = params.get("watch");
  const replayAsked = demoAsked !== null || runAsked !== null || watchAsked !== null;
  const fastAsked = params.has("fast") && replayAsked;
  const replaying = replayAsked && !fastAsked;
  // Today's run (?daily): a live game whose clock starts at the day's start time of day, so
  // that every player of the day meets the same balls.
  const dailyAsked = params.has("daily") && !replayAsked;
  // A board told in the address (?board=URL) stays in every address the page leads to.
  const boardAsked = params.get("board");

  // The page's own words, in the first of the browser's languages that it speaks.
  const WORDS = {
    en: {
      soundOn: "Sound: on", soundOff: "Sound: off", full: "Full screen",
      fullTitle: "Full screen (Alt+Enter, F11)", pixelsSharp: "Pixels: sharp",
      pixelsWhole: "Pixels: whole",
      pixelsTitle: "Sharp: the picture as large as it fits. Whole: every pixel enlarged a whole number of times, with black borders.",
      quit: "Quit", quitSure: "Tap again to quit", speedOn: "Normal speed", speedOff: "Fast forward",
      install: "Install",
      loading: "Loading the game\u2026", loadingOf: "Loading the game: {done} of {total} KB",
      gate: "Press a key or tap to play",
      noSound: "No sound in this browser.",
      noDevice: "The browser has not started the sound (no sound device?).",
      paused: "Paused: any key or a tap goes on", pausedTitle: " \u2014 paused, any key goes on",
      keys: [["<kbd>\u2190</kbd> <kbd>\u2192</kbd>", "slide"], ["any key", "start a game"],
             ["<kbd>Pause</kbd>", "pause"], ["<kbd>Esc</kbd>", "leave"],
             ["<kbd>Alt</kbd>+<kbd>Enter</kbd>, <kbd>F11</kbd>", "full screen"]],
      keysReplay: [["<kbd>Esc</kbd>", "end the replay"], ["<kbd>Pause</kbd>", "pause"],
                   ["<kbd>Alt</kbd>+<kbd>Enter</kbd>, <kbd>F11</kbd>", "full screen"]],
      touches: [["\u25c0 left half", "slide left"], ["right half \u25b6", "slide right"],
                ["a tap", "starts a game"]],
      again: "Play again", againReplay: "Watch again", play: "Play the game",
      download: "Download this session as a demo", downloadReplay: "Download this run as a demo",
      share: "Link to this run", copy: "Copy the link", copied: "The link is copied.",
      shareSays: "The link holds the whole run ({length}); opening it replays it.",
      tooLong: "This run is too long for a link ({length}, at most {limit}): download it instead.",
      characters: { one: "{n} character", other: "{n} characters" },
      replay: "Replay of a shared run", replayOf: "Replay of {file}", ordinary: "Play the game",
      noRecord: "Start with no record", damagedDownload: "Download the damaged value",
      stopped: "NAJ ČAS stopped: ",
      damaged: "The best time kept in this browser is damaged: this site's local storage holds \u201c{value}\u201d under {key}, which is not a record file. Start with no record to clear it (download the damaged value first to keep it).",
      fetching: "Fetching {file}: {done} KB", fetchingOf: "Fetching {file}: {done} of {total} KB",
      reading: "Reading {file}\u2026",
      noName: "?demo= names no demo: the address needs a file name after it",
      otherSite: "{file}: a demo must come from this site ({site})",
      notFound: "{file}: not found on this site (404)",
      httpError: "{file}: the server answered {status}",
      offline: "{file}: cannot be fetched: this device is offline",
      noAnswer: "{file}: cannot be fetched: the server did not answer ({why})",
      tooLarge: "{file}: too large: {size} MB, a demo may have at most 16 MB",
      tooLargeStream: "{file}: too large: larger than 16 MB, the most a demo may have",
      badLine: "{file}: bad line {line}: {what}",
      badLineOnly: "{file}: bad line {line}",
      noEnd: "{file}: no 'end' line; a fast run needs one",
      badLink: "the link's run is damaged ({why})", base64: "base 64", deflate: "deflate",
      noCompression: "this browser cannot open a compressed link",
      sharedRun: "the shared run",
      notLoaded: "the game could not be loaded ({what})",
      aborted: "the game stopped on an error ({what})",
      today: "Today's run", todayOf: "Today's run, {day}",
      boardOpen: "Board", boardToday: "Today", boardAll: "All time", boardClose: "Close",
      boardDay: "Today's run, {day}: the first 100", boardEvery: "All time: the first 100",
      boardLoading: "Reading the board\u2026", boardEmpty: "No runs on this board yet.",
      own: "Your place: {rank}. {name}, {time}", ownNone: "You have no run on this board yet.",
      watch: "Watch", putOn: "Put it on the board", nameLabel: "Name", sending: "Sending\u2026",
      noBoardWatch: "this page has no board to watch a run from",
    },
    sl: {
      soundOn: "Zvok: vklopljen", soundOff: "Zvok: izklopljen", full: "Celozaslonski način",
      fullTitle: "Celozaslonski način (Alt+Enter, F11)", pixelsSharp: "Piksli: ostri",
      pixelsWhole: "Piksli: celi",
      pixelsTitle: "Ostri: slika je tako velika, kot jo okno dopušča. Celi: vsak piksel je povečan za celo število krat, okoli slike je črn rob.",
      quit: "Izhod", quitSure: "Za izhod se dotakni še enkrat", speedOn: "Običajna hitrost",
      speedOff: "Hitro naprej", install: "Namesti",
      loading: "Nalagam igro \u2026", loadingOf: "Nalagam igro: {done} od {total} KB",
      gate: "Za začetek pritisni tipko ali se dotakni zaslona",
      noSound: "Ta brskalnik ne predvaja zvoka.",
      noDevice: "Brskalnik zvoka ni zagnal (morda ni zvočne naprave).",
      paused: "Premor: nadaljuješ s katero koli tipko ali dotikom",
      pausedTitle: " \u2014 premor, nadaljuješ s katero koli tipko",
      keys: [["<kbd>\u2190</kbd> <kbd>\u2192</kbd>", "drsenje"], ["katera koli tipka", "nova igra"],
             ["<kbd>Pause</kbd>", "premor"], ["<kbd>Esc</kbd>", "izhod"],
             ["<kbd>Alt</kbd>+<kbd>Enter</kbd>, <kbd>F11</kbd>", "celozaslonski način"]],
      keysReplay: [["<kbd>Esc</kbd>", "konec predvajanja"], ["<kbd>Pause</kbd>", "premor"],
                   ["<kbd>Alt</kbd>+<kbd>Enter</kbd>, <kbd>F11</kbd>", "celozaslonski način"]],
      touches: [["\u25c0 leva polovica", "drsenje levo"], ["desna polovica \u25b6", "drsenje desno"],
                ["dotik", "nova igra"]],
      again: "Igraj znova", againReplay: "Poglej znova", play: "Začni igro",
      download: "Prenesi posnetek igre", downloadReplay: "Prenesi ta posnetek",
      share: "Povezava do te igre", copy: "Kopiraj povezavo", copied: "Povezava je kopirana.",
      shareSays: "V povezavi je zapisana vsa igra ({length}); kdor jo odpre, si jo lahko ogleda.",
      tooLong: "Igra je predolga za povezavo ({length}, največ {limit}), zato jo prenesi kot posnetek.",
      characters: { one: "{n} znak", two: "{n} znaka", few: "{n} znaki", other: "{n} znakov" },
      replay: "Predvajam deljeno igro", replayOf: "Predvajam posnetek {file}",
      ordinary: "Začni igro", noRecord: "Začni brez rekorda",
      damagedDownload: "Prenesi poškodovano vrednost",
      stopped: "NAJ ČAS se je ustavil: ",
      damaged: "Najboljši čas, shranjen v tem brskalniku, je poškodovan: v lokalni shrambi te strani je pod ključem {key} vrednost \u201e{value}\u201c, ki ni datoteka z rekordom. Če začneš brez rekorda, se vrednost izbriše; če jo želiš obdržati, jo prej prenesi.",
      fetching: "Prenašam {file}: {done} KB", fetchingOf: "Prenašam {file}: {done} od {total} KB",
      reading: "Berem {file} \u2026",
      noName: "v naslovu za ?demo= manjka ime datoteke s posnetkom",
      otherSite: "{file}: posnetek mora biti s te strani ({site})",
      notFound: "{file}: te datoteke na strani ni (404)",
      httpError: "{file}: strežnik je odgovoril s {status}",
      offline: "{file}: prenos ni mogoč, ker naprava ni povezana v omrežje",
      noAnswer: "{file}: prenos ni mogoč, ker se strežnik ni odzval",
      tooLarge: "{file}: posnetek je prevelik ({size} MB), največ je lahko 16 MB",
      tooLargeStream: "{file}: posnetek je večji od 16 MB, kolikor je lahko največ",
      badLine: "{file}: napaka v {line}. vrstici: {what}",
      badLineOnly: "{file}: napaka v {line}. vrstici",
      noEnd: "{file}: posnetek nima vrstice \u00bbend\u00ab, ki jo hitro predvajanje potrebuje",
      badLink: "igra v povezavi je poškodovana ({why})", base64: "ni v zapisu base64",
      deflate: "ne da se je razširiti",
      noCompression: "ta brskalnik ne zna odpreti stisnjene povezave",
      sharedRun: "deljena igra",
      notLoaded: "igre ni bilo mogoče naložiti ({what})",
      aborted: "igra se je ustavila zaradi napake ({what})",
      today: "Današnja igra", todayOf: "Današnja igra, {day}",
      boardOpen: "Lestvica", boardToday: "Danes", boardAll: "Vseh časov", boardClose: "Zapri",
      boardDay: "Današnja igra, {day}: prvih 100", boardEvery: "Vseh časov: prvih 100",
      boardLoading: "Berem lestvico \u2026", boardEmpty: "Na tej lestvici še ni nobene igre.",
      own: "Tvoje mesto: {rank}. {name}, {time}", ownNone: "Na tej lestvici še nimaš nobene igre.",
      watch: "Poglej", putOn: "Pošlji na lestvico", nameLabel: "Ime", sending: "Pošiljam \u2026",
      noBoardWatch: "ta stran nima lestvice, s katere bi predvajala igro",
    },
  };
  // The reasons the demo reader gives, as a Slovenian says them; a reason not here is left out
  // of a Slovenian report rather than given in English.
  const SLOVENIAN_REASONS = [
    [/^(missing|bad) header/, () => "prva vrstica mora biti \u00bbnajcas-demo 1\u00ab"],
    [/^unsupported demo version "(.*?)"/, (m) => `različica posnetka \u00bb${m[1]}\u00ab ni podprta`],
    [/^unknown item "(.*)"$/, (m) => `neznan zapis \u00bb${m[1]}\u00ab`],
    [/^key: unknown key name "(.*)"$/, (m) => `neznano ime tipke \u00bb${m[1]}\u00ab`],
    [/^(\w+): missing argument/, (m) => `zapisu \u00bb${m[1]}\u00ab manjka podatek`],
    [/^(\w+): extra argument "(.*)"$/, (m) => `zapis \u00bb${m[1]}\u00ab ima podatek preveč: \u00bb${m[2]}\u00ab`],
    [/^duplicate (\w+)/, (m) => `zapis \u00bb${m[1]}\u00ab se ponovi`],
    [/^(\w+): bad tick "(.*)"/, (m) => `zapis \u00bb${m[1]}\u00ab ima neveljaven tik \u00bb${m[2]}\u00ab (celo število, vsaj 0)`],
    [/^item after end/, () => "zapis po vrstici \u00bbend\u00ab"],
    [/goes back before/, () => "tik je manjši od tika prejšnjega zapisa"],
    [/^record: /, () => "zapis \u00bbrecord\u00ab ni veljaven rekord"],
    [/^start/, () => "zapis \u00bbstart\u00ab nima veljavnega časa"],
  ];
  function pickLanguage(wanted) {
    for (const tag of wanted) {
      const base = String(tag).toLowerCase().split("-")[0];
      if (base in WORDS) return base;
    }
    return "en";
  }
  const language = pickLanguage(navigator.languages && navigator.languages.length
    ? navigator.languages : [navigator.language || "en"]);
  document.documentElement.lang = language;
  const words = WORDS[language];
  const say = (key, values = {}) => words[key].replace(/\{(\w+)\}/g, (_, k) => values[k]);
  const number = (n) => n.toLocaleString(language);
  const plurals = window.Intl && Intl.PluralRules ? new Intl.PluralRules(language) : null;
  // "{n} characters" with the form the number asks for (in Slovenian: 101 znak, 102 znaka,
  // 103 znaki, 105 znakov).
  function counted(forms, n) {
    const kind = plurals ? plurals.select(n) : n === 1 ? "one" : "other";
    return (forms[kind] || forms.other).replace("{n}", number(n));
  }
  for (const [id, key] of [["full", "full"], ["quit", "quit"], ["again", "again"],
    ["play", "play"], ["download", "download"], ["share", "share"], ["copy", "copy"],
    ["ordinary", "ordinary"], ["no-record", "noRecord"], ["damaged", "damagedDownload"],
    ["install", "install"], ["today", "today"], ["board-open", "boardOpen"],
    ["board-today", "boardToday"], ["board-all", "boardAll"], ["board-close", "boardClose"],
    ["submit", "putOn"], ["put-open", "putOn"], ["name-label", "nameLabel"]]) {
    $(id).textContent = say(key);
  }
  $("full").title = say("fullTitle");
  $("pixels").title = say("pixelsTitle");
  $("loading-text").textContent = say("loading");
  // The manifest in the page's language.
  if (language !== "en") $("manifest").href = "manifest-" + language + ".webmanifest";

  const canvas = $("screen");
  // The canvas is only ever written whole pixels to, never drawn on: kept in memory rather than
  // on the graphics card, each picture costs a copy where a card's canvas costs a round of
  // drawing (WebKit with a software renderer took more than twice the CPU).
  const CANVAS = { alpha: false, willReadFrequently: true };
  let ctx = canvas.getContext("2d", CANVAS);
  const image = new ImageData(W, H);
  const colours = new Uint8Array(W * H);
  // The picture at 640x480 (a word a pixel, red in the low byte).
  const pixels = new Uint32Array(image.data.buffer);
  let factor = 1;  // the whole factor the sharp picture is enlarged by before smoothing; 1: none
  let canvasImage = null;  // the module's picture for the canvas, as an image
  let module = null;  // the program, once it runs
  let gameRgba = null;  // the module's own picture words, as it last showed them
  let drawn = false;

  const najcas = window.najcas = {
    done: false,        // the program has ended
    status: null,       // its status: 0, or the error code that ended it
    trace: null,        // with ?trace: the run's trace, JSON Lines
    session: null,      // a live session as a demo file
    link: null,         // the session as a link, once it is made (null when too long for one)
    linkLength: null,   // the link's length in characters
    linkLimit: LINK_LIMIT, // the longest link offered (a test may ask for less)
    error: null,        // the report of a fatal error
    damagedRecord: null, // the stored record's text when it is damaged
    replay: replaying,  // the page replays a demo in real time, or a run from a link
    shared: false,      // from a link
    language,           // the language of the page's own words
    daily: null,        // today's run: {day, start, from ("board" or "here")}
    board: null,        // the board's address, when the page has one
    boardResults: [],   // what the board answered to each run put on it (board.js's answers)
    boardView: null,    // the board last shown (board.js's answer)
    pictures: 0,        // pictures shown so far
    events: [],         // the game's events: {event: "title", "play", "gameover", "saved", tick}
    faceX: null,        // the face's place after the last frame of play
    paused: false,      // the game stands paused (Pause, or the page lost the focus)
    soundRate: null,    // the audio device's rate once sound has started
    audioStartMillis: null, // milliseconds from making the audio device to its running
    soundBuffers: 0,    // buffers of sound scheduled, and those of them not silent
    loudBuffers: 0,
    soundStalls: [],    // the audio clock times where the sound went on after the page stalled
    gate: null,         // whether the program waited for a key or a tap to start (true, false)
    loaded: null,       // [bytes of the module come, of all] while it comes
    firstTitleAt: null, // performance.now() of the first picture of more than one colour
    pictureTick: null,  // the last tick edge passed before the picture shown
    startedAt: null,    // performance.now() when the program started, and ended
    endedAt: null,
    scaling: null,      // how the picture is scaled: {whole, factor, width, height (device px),
                        // canvas (its width), enlarged (by whole pixels before smoothing, or 1)}
    layout: null,       // how the page is laid out: "columns", "sides", "corner", "rows", "alone"
    progress: [],       // what the page said while it fetched and read a demo
    picture() { return colours.map((c) => c & 15); },  // the 640x480 colour numbers shown
    // The picture as the canvas shows it: red, green, blue of each pixel, in base 64.
    pictureRgb() {
      const rgba = image.data, n = W * H;
      let text = "";
      const chunk = new Uint8Array(3 * 4096);
      for (let at = 0; at < n; at += 4096) {
        const m = Math.min(4096, n - at);
        for (let i = 0; i < m; i++) {
          chunk[3 * i] = rgba[4 * (at + i)];
          chunk[3 * i + 1] = rgba[4 * (at + i) + 1];
          chunk[3 * i + 2] = rgba[4 * (at + i) + 2];
        }
        text += String.fromCharCode.apply(null, chunk.subarray(0, 3 * m));
      }
      return btoa(text);
    },
  };

  // The ordinary game: this page with nothing in its address but the board it was told of.
  const withBoard = (query) => {
    const parts = query ? [query] : [];
    if (boardAsked !== null) parts.push("board=" + encodeURIComponent(boardAsked));
    return location.pathname + (parts.length ? "?" + parts.join("&") : "");
  };
  $("ordinary").href = withBoard("");
  $("play").href = withBoard("");

  function showFatal(report) {
    if (najcas.error === null) najcas.error = report;
    $("fatal-text").textContent = say("stopped") + report;
    const damaged = najcas.damagedRecord !== null;
    // A damaged record has two ways on, both its own: the ordinary game would only meet it again.
    $("no-record").style.display = damaged ? "" : "none";
    $("damaged").style.display = damaged ? "" : "none";
    $("ordinary").style.display = damaged ? "none" : "";
    $("fatal").classList.add("shown");
    $("offer").classList.add("fatal", "shown");
    body.classList.add("started");
    showStatus(null);
    layout();
  }
  window.addEventListener("error", (e) => showFatal(String(e.message || e)));
  window.addEventListener("unhandledrejection", (e) => showFatal(String(e.reason)));

  // The status line: one note at a time, the first that applies, in room kept for the longest.
  let audioStarted = false, soundNote = null;
  const notes = { progress: null, replay: null, daily: null };
  function showStatus(id, text) {
    if (id === "progress") notes.progress = text;
    if (id === "progress") $("progress").textContent = text;
    if (id === "note") $("note").textContent = soundNote;
    for (const span of $("status").children) span.classList.toggle("shown", span.id === id);
  }
  function statusNow() {
    if (najcas.paused) return showStatus("paused");
    if (!najcas.done && notes.progress !== null && module === null) return showStatus("progress", notes.progress);
    if (najcas.replay && !najcas.done) return showStatus("replay");
    if (notes.daily !== null && !najcas.done) return showStatus("daily");
    if (soundNote !== null && !najcas.done) return showStatus("note");
    showStatus(null);
  }
  notes.replay = demoAsked !== null
    ? say("replayOf", { file: demoAsked.split("/").pop() || demoAsked }) : say("replay");
  $("replay").textContent = notes.replay;
  $("paused").textContent = say("paused");

  // The keys (and on a touch screen the zones), beside the picture where there is room.
  function showKeys() {
    const list = body.classList.contains("touch") ? words.touches
      : replaying ? words.keysReplay : words.keys;
    $("keys").innerHTML = list.map(([k, what]) => `<li>${k}: ${what}</li>`).join("");
  }

  // Whole pixels or the sharp picture as large as it fits: the player's choice, kept.
  let wholePixels = false;
  try { wholePixels = localStorage.getItem("najcas/pixels") === "whole"; } catch (e) { /* none */ }
  function showPixels() {
    $("pixels").textContent = say(wholePixels ? "pixelsWhole" : "pixelsSharp");
    $("pixels").setAttribute("aria-pressed", String(wholePixels));
  }
  showPixels();
  $("pixels").addEventListener("click", () => {
    wholePixels = !wholePixels;
    try { localStorage.setItem("najcas/pixels", wholePixels ? "whole" : "sharp"); } catch (e) { /* none */ }
    showPixels();
    layout();
  });

  // The canvas at 640x480, shown `scale` times enlarged by the browser (whole pixels), or at
  // `width` x `height` device pixels: the sharp picture, as the window makes it, of the picture
  // enlarged `f` times by whole pixels and that drawn smoothly at that size. The module makes it,
  // only where the picture changed, and has the page put those parts on the canvas (`put`).
  function setCanvas(f, width, height) {
    if (f === factor && canvas.width === width && canvas.height === height) return;
    factor = f;
    canvas.width = width;
    canvas.height = height;
    ctx = canvas.getContext("2d", CANVAS);
    tellCanvas();
  }
  function tellCanvas() {
    if (module) module._najcas_canvas(factor, canvas.width, canvas.height);
  }

  // Where everything goes: decided by the window alone (its size, touch or not, whole pixels or
  // not), never by what the game is doing, so that the picture and the buttons stay where they
  // are at the title, in play, paused and at the end. The picture is as large as it fits beside
  // or above the room the page keeps for its own things: the dock (the buttons, the status line
  // and the keys) and the offer at the end, in a column at the right (or at both sides), or in
  // rows under the picture. On a touch screen the two zones, as large as each other, take the
  // sides (the buttons and the notes above them) or the room under the rest, and the offer at
  // the end takes the left zone's place. That room is measured with everything it may ever
  // hold: every button the page may show, the longest of their words and of the notes.
  const GAP = 8, COLUMN_LEAST = 120, COLUMN_MOST = 260, ZONE_LEAST = 110;
  const measuring = document.createElement("div");
  measuring.setAttribute("aria-hidden", "true");
  Object.assign(measuring.style, { position: "absolute", left: "-20000px", top: "0",
                                   visibility: "hidden" });
  body.appendChild(measuring);
  // A copy of `el` to measure, with every part it may show and the longest of its words.
  function model(el, longest) {
    const copy = el.cloneNode(true);
    Object.assign(copy.style, { height: "", width: "", display: "" });
    for (const part of [copy, ...copy.querySelectorAll("[id]")]) {
      const id = part.id;
      part.removeAttribute("id");
      part.classList.add("model-" + id);
      if (part !== copy && !part.classList.contains("absent")) part.style.display = "";
      if (longest[id]) {
        part.textContent = longest[id].reduce((a, b) => (b.length > a.length ? b : a), "");
      }
    }
    return copy;
  }
  function longestTexts() {
    const big = 99999;
    const shareNotes = [say("shareSays", { length: counted(words.characters, big) }),
      say("tooLong", { length: counted(words.characters, big), limit: number(LINK_LIMIT) }),
      say("copied")];
    return {
      mute: [say("soundOn"), say("soundOff")], pixels: [say("pixelsSharp"), say("pixelsWhole")],
      speed: [say("speedOn"), say("speedOff")], quit: [say("quit"), say("quitSure")],
      again: [say("again"), say("againReplay")],
      download: [say("download"), say("downloadReplay")], "share-note": shareNotes,
    };
  }
  // The board's words in the page's language, each with its longest values put in.
  const LONGEST = { time: "999:59.9", rank: number(9999999), dailyRank: number(9999999),
                    name: "W".repeat(20), why: "x".repeat(60), status: 503, seconds: 9999,
                    day: "2000-12-31" };
  const boardWords = () => (window.najcasBoard
    ? najcasBoard.WORDS[language] || najcasBoard.WORDS.en : {});
  const longestBoard = (text) => text.replace(/\{(\w+)\}/g, (_, k) => String(LONGEST[k]));
  function statusTexts() {
    const texts = [say("paused"), say("noSound"), say("noDevice"), notes.replay,
                   say("todayOf", { day: "2000-12-31" }),
                   say("fetchingOf", { file: demoAsked || "", done: number(99999), total: number(99999) }),
                   say("reading", { file: demoAsked || "" })];
    // A board's run is named once it has come: its room is that of the longest name.
    if (watchAsked !== null) texts.push(longestBoard(boardWords().replayOf || ""));
    return texts;
  }
  // Heights of the dock's parts and of the offer laid out as `mode` ("row" or "column") in
  // `width` CSS pixels.
  function measure(mode, width) {
    measuring.className = "panel " + mode;
    measuring.style.width = width + "px";
    const longest = longestTexts();
    const heightOf = (el) => {
      measuring.replaceChildren(el);
      return measuring.offsetHeight;
    };
    const buttons = heightOf(model($("buttons"), longest));
    // Today's run and the board: under the buttons, or where the buttons have a column of
    // their own (a touch screen held sideways), over the notes.
    const links = heightOf(model($("daylinks"), longest));
    const status = model($("status"), {});
    let statusHeight = 0;
    for (const text of statusTexts()) {
      status.textContent = text;
      statusHeight = Math.max(statusHeight, heightOf(status));
    }
    const keys = heightOf(model($("keys"), {}));
    const offer = heightOf(model($("end"), longest));
    measuring.replaceChildren();
    const dock = buttons + 6 + links + 6 + statusHeight;
    return { buttons, links, status: statusHeight, keys, offer, dock, dockKeys: dock + 6 + keys };
  }
  function place(el, x, y, w, h) {
    Object.assign(el.style, { left: x + "px", top: y + "px", width: Math.max(0, w) + "px",
                              height: h === undefined ? "" : Math.max(0, h) + "px" });
  }
  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const vw = document.documentElement.clientWidth || window.innerWidth;
    const vh = document.documentElement.clientHeight || window.innerHeight;
    const dock = $("dock"), offer = $("offer"), status = $("status");
    const touch = body.classList.contains("touch");
    body.classList.toggle("zones", touch);
    // A report with no picture to show stands alone in the middle, readable (a damaged record
    // before the game, or an address that cannot be played).
    if (najcas.damagedRecord !== null || (!drawn && $("fatal").classList.contains("shown"))) {
      najcas.layout = "alone";
      canvas.style.display = "none";
      dock.style.display = "none";
      $("boardview").classList.add("absent");
      body.classList.remove("zones", "boarding");
      offer.className = "panel column alone fatal shown";
      const w = Math.min(640, vw - 2 * GAP);
      place(offer, (vw - w) / 2, GAP, w);
      const h = Math.min(offer.scrollHeight, vh - 2 * GAP);
      place(offer, (vw - w) / 2, Math.max(GAP, (vh - h) / 3), w, h);
      return;
    }
    canvas.style.display = "";
    dock.style.display = "";
    const scaleIn = (w, h) => Math.max(0, Math.min((w * dpr) / W, (h * dpr) / H));
    // The arrangements the window allows, each with the picture's scale (device pixels a
    // picture pixel) it leaves.
    const options = [];
    // The columns as wide as the picture they leave lets them be (at least COLUMN_LEAST).
    const columnsAt = (columns) => {
      const s = scaleIn(vw - columns * COLUMN_LEAST - (columns + 2) * GAP, vh);
      const room = (vw - (W * s) / dpr - (columns + 2) * GAP) / columns;
      return [s, measure("column", Math.min(COLUMN_MOST, Math.max(COLUMN_LEAST, room)))];
    };
    const wide = measure("row", vw - 2 * GAP);
    if (!touch) {
      const [s1, one] = columnsAt(1);
      if (one.dock + one.offer + 3 * GAP <= vh) options.push({ kind: "columns", s: s1 });
      const [s2, two] = columnsAt(2);
      if (Math.max(two.dock, two.offer) + 2 * GAP <= vh) options.push({ kind: "sides", s: s2 });
      // The dock in a column beside the picture and the offer in a row under both, where one
      // column is too short for the two (the board's buttons at 800x600).
      const s3 = scaleIn(vw - COLUMN_LEAST - 3 * GAP, vh - wide.offer - 3 * GAP);
      const three = measure("column", Math.min(COLUMN_MOST, Math.max(COLUMN_LEAST,
                                                                  vw - (W * s3) / dpr - 3 * GAP)));
      if (three.dock + wide.offer + 3 * GAP <= vh) options.push({ kind: "corner", s: s3 });
      options.push({ kind: "rows", s: scaleIn(vw, vh - wide.dock - wide.offer - 3 * GAP) });
    } else {
      const [s2, two] = columnsAt(2);
      if (vh - Math.max(two.buttons, two.links + 6 + two.status) - 3 * GAP >= ZONE_LEAST) {
        options.push({ kind: "sides", s: s2 });
      }
      options.push({ kind: "rows", s: scaleIn(vw, vh - wide.dock - Math.max(ZONE_LEAST, wide.offer) - 3 * GAP) });
    }
    const best = options.reduce((a, b) => (b.s > a.s + 1e-9 ? b : a));
    let s = best.s;
    najcas.layout = best.kind;
    // Whole pixels where asked for and possible, else the exact fit.
    const whole = wholePixels && s >= 1 ? Math.floor(s + 1e-9) : 0;
    // Drawn at its size, the picture keeps its shape exactly: a width of whole device pixels
    // that is a multiple of four has a height of whole device pixels too.
    const scale = whole || Math.max(1, Math.floor((W * s) / 4 + 1e-9)) * 4 / W;
    const f = whole ? 1 : Math.max(1, Math.ceil(scale - 1e-6));
    // A whole scale is the browser's to show; any other is drawn at its size.
    const smooth = !whole && f !== scale;
    const cw = smooth ? Math.max(1, Math.round(W * scale)) : W;
    const ch = smooth ? Math.max(1, Math.round(H * scale)) : H;
    setCanvas(smooth ? f : 1, cw, ch);
    canvas.classList.toggle("at-size", smooth);
    const pw = (W * scale) / dpr, ph = (H * scale) / dpr;
    // Each box: [x, y, width, height], and how the dock and the offer lay out their parts.
    let x, y, dockMode, offerMode, dockBox, offerBox, sideBox = null, zones = null, keys = false;
    let viewBox = null;
    if (best.kind === "columns") {
      let c;
      if ((vw - pw) / 2 >= COLUMN_LEAST + 2 * GAP) {
        x = (vw - pw) / 2;
        c = Math.min(COLUMN_MOST, x - 2 * GAP);
      } else {
        c = Math.min(COLUMN_MOST, vw - pw - 3 * GAP);
        x = (vw - pw - GAP - c) / 2;
      }
      y = (vh - ph) / 2;
      const m = measure("column", c);
      keys = m.dockKeys + m.offer + 3 * GAP <= vh;
      const dh = keys ? m.dockKeys : m.dock;
      dockMode = offerMode = "column";
      dockBox = [x + pw + GAP, GAP, c, dh];
      offerBox = [x + pw + GAP, 2 * GAP + dh, c, vh - dh - 3 * GAP];
    } else if (best.kind === "corner") {
      const c = Math.min(COLUMN_MOST, vw - pw - 3 * GAP);
      x = (vw - pw - GAP - c) / 2;
      y = Math.max(0, (vh - ph - wide.offer - 3 * GAP) / 2) + GAP;
      if (y + ph + wide.offer + 2 * GAP > vh) y = Math.max(0, vh - ph - wide.offer - 2 * GAP);
      const m = measure("column", c);
      const top = y + ph + GAP;  // the offer's row
      keys = y + m.dockKeys + GAP <= top;
      const dh = keys ? m.dockKeys : m.dock;
      dockMode = "column";
      offerMode = "row";
      dockBox = [x + pw + GAP, y, c, dh];
      offerBox = [GAP, top, vw - 2 * GAP, vh - top - GAP];
      // The board's view, which takes the offer's place while it shows, has the column under
      // the dock and the row's end beneath it.
      viewBox = [x + pw + GAP, y + dh + GAP, c, vh - y - dh - 2 * GAP];
    } else if (best.kind === "sides") {
      x = (vw - pw) / 2;
      y = (vh - ph) / 2;
      const c = Math.max(0, Math.min(COLUMN_MOST, x - 2 * GAP));
      const m = measure("column", c);
      dockMode = offerMode = "column";
      if (!touch) {
        keys = m.dockKeys + 2 * GAP <= vh;
        dockBox = [x + pw + GAP, GAP, c, keys ? m.dockKeys : m.dock];
        offerBox = [GAP, GAP, c, vh - 2 * GAP];
      } else {
        // The buttons over the right zone, today's run, the board and the notes (and the zones'
        // words) over the left, and the zones from one height on, as large as each other.
        const top = Math.max(m.buttons, m.links + 6 + m.status);
        keys = m.links + 6 + m.status + 6 + m.keys <= top;
        const zoneTop = 2 * GAP + top, zoneHeight = vh - zoneTop - GAP;
        dockBox = [GAP, GAP, c, top];
        sideBox = [x + pw + GAP, GAP, c, top];
        zones = [[GAP, zoneTop, c, zoneHeight], [x + pw + GAP, zoneTop, c, zoneHeight]];
        offerBox = [GAP, zoneTop, c, zoneHeight];
      }
    } else {
      x = (vw - pw) / 2;
      const m = wide;
      const offerRoom = touch ? Math.max(ZONE_LEAST, m.offer) : m.offer;
      keys = ph + m.dockKeys + offerRoom + 3 * GAP <= vh;
      const dh = keys ? m.dockKeys : m.dock;
      y = Math.max(0, (vh - ph - dh - offerRoom - 2 * GAP) / 2);
      if (touch) y = Math.min(y, 48);
      dockMode = offerMode = "row";
      dockBox = [GAP, y + ph + GAP, vw - 2 * GAP, dh];
      const rest = y + ph + dh + 2 * GAP;
      offerBox = [GAP, rest, vw - 2 * GAP, vh - rest - GAP];
      if (touch) {
        const zw = (vw - 3 * GAP) / 2;
        zones = [[GAP, rest, zw, vh - rest - GAP], [2 * GAP + zw, rest, zw, vh - rest - GAP]];
      }
    }
    const snap = (v) => Math.round(v * dpr) / dpr;
    x = snap(Math.max(0, x));
    y = snap(Math.max(0, y));
    // The canvas is placed and sized in device pixels and brought to CSS pixels by a transform:
    // the browser lays boxes out in 64ths of a CSS pixel, which a third of one is not, and a box
    // a little off whole device pixels would lose or double a picture pixel now and then.
    Object.assign(canvas.style, {
      width: (smooth ? cw : W * scale) + "px",
      height: (smooth ? ch : H * scale) + "px", transformOrigin: "0 0",
      transform: "scale(" + 1 / dpr + ") translate(" + Math.round(x * dpr) + "px, " +
        Math.round(y * dpr) + "px)" });
    najcas.scaling = { whole: whole > 0, factor: scale, width: Math.round(pw * dpr),
                       height: Math.round(ph * dpr), canvas: canvas.width, enlarged: factor };
    // The loading bar and the word to press a key, in the middle of the picture's place.
    Object.assign($("loading").style, { left: x + pw / 2 + "px", top: y + ph / 2 + "px" });
    $("keys").style.display = keys ? "" : "none";
    // The buttons stand in the dock, or in a column of their own at the right.
    const side = $("side");
    if (sideBox) {
      side.appendChild($("buttons"));
      side.style.display = "";
      place(side, ...sideBox);
    } else {
      dock.insertBefore($("buttons"), dock.firstChild);
      side.style.display = "none";
    }
    dock.className = "panel " + dockMode;
    place(dock, ...dockBox);
    // The status line keeps the room of its longest note.
    status.style.height = measure(dockMode, dockBox[2]).status + "px";
    offer.className = "panel " + offerMode + (najcas.error !== null ? " fatal shown" : "");
    place(offer, ...offerBox);
    // The board, when it is asked for, in the offer's place (which it takes while it shows).
    const view = $("boardview");
    view.className = "panel column" + (body.classList.contains("boarding") ? "" : " absent");
    place(view, ...(viewBox || offerBox));
    if (zones) {
      for (const [id, z] of [["zone-left", zones[0]], ["zone-right", zones[1]]]) {
        place($(id), ...z);
      }
    } else {
      body.classList.remove("zones");
    }
  }
  window.addEventListener("resize", layout);
  document.addEventListener("fullscreenchange", layout);
  if (window.matchMedia && window.matchMedia("(pointer: coarse)").matches) body.classList.add("touch");
  if (replaying) $("speed").classList.remove("absent");
  if (body.classList.contains("touch")) $("quit").classList.remove("absent");
  showKeys();
  statusNow();
  layout();

  // Sound: Web Audio, at the device's rate. Where the browser lets a page start sound by itself
  // the device starts with the page; where it wants a key or a tap first, the program waits for
  // one ("press a key or tap to play"), so that its start-up click and all after it are heard,
  // and timed from there. A key, a click or a lifted finger after that starts the device again
  // where the browser stopped it.
  let audio = null, gain = null;
  let muted = false;
  try { muted = localStorage.getItem("najcas/muted") === "1"; } catch (e) { /* no storage */ }
  function showMute() { $("mute").textContent = say(muted ? "soundOff" : "soundOn"); }
  showMute();
  function makeAudio() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
      audioStarted = true;
      soundNote = say("noSound");
      statusNow();
      return;
    }
    const madeAt = performance.now();
    audio = new Context({ latencyHint: "interactive" });
    najcas.soundRate = audio.sampleRate;
    if (audio.state === "running") najcas.audioStartMillis = 0;
    gain = audio.createGain();
    gain.gain.value = muted ? 0 : 1;
    gain.connect(audio.destination);
    audio.addEventListener("statechange", () => {
      if (audio.state === "running" && najcas.audioStartMillis === null) {
        najcas.audioStartMillis = performance.now() - madeAt;
      }
      if (audio.state === "running" && !audioStarted) {
        audioStarted = true;
        soundNote = null;
        statusNow();
      }
    });
    if (audio.state === "running") audioStarted = true;
  }
  // The browser lets sound start by itself: it says so (Firefox), or its sound device runs as
  // soon as it is made (Chromium, WebKit), or within moments.
  function soundAllowed() {
    if (!audio) return Promise.resolve(true);
    if (navigator.getAutoplayPolicy) {
      try { return Promise.resolve(navigator.getAutoplayPolicy(audio) === "allowed"); }
      catch (e) { /* asked of the context's kind below */ }
    }
    if (audio.state === "running") return Promise.resolve(true);
    return new Promise((answer) => {
      const ran = () => { if (audio.state === "running") answer(true); };
      audio.addEventListener("statechange", ran);
      audio.resume().then(ran, () => {});
      setTimeout(() => answer(audio.state === "running"), 300);
    });
  }
  // The program starts once the device runs, so that nothing it plays is lost to the device's
  // own start (Firefox's took 1.5 s with a sound server), or once it has had its time.
  const DEVICE_WAIT_MILLIS = 4000;
  let gateOpened = null;
  const opened = new Promise((open) => { gateOpened = open; });
  const openGate = () => gateOpened();
  const gate = opened.then(() => new Promise((go) => {
    if (!audio || audio.state === "running") return go();
    const ran = () => { if (audio.state === "running") go(); };
    audio.addEventListener("statechange", ran);
    setTimeout(go, DEVICE_WAIT_MILLIS);
  }));
  let gateShown = false;
  async function soundGate() {
    if (fastAsked) {  // nothing is heard
      najcas.gate = false;
      return openGate();
    }
    makeAudio();
    if (await soundAllowed()) {
      najcas.gate = false;
      if (audio && audio.state !== "running") audio.resume().catch(() => {});
      watchDevice();
      return openGate();
    }
    najcas.gate = true;
    gateShown = true;
    $("loading").classList.add("gate");
    $("loading-text").textContent = say("gate");
  }
  // A device that does not start though it is asked to (no sound device to play on, as Firefox
  // without a sound server): the game goes on unheard, and the page says why.
  function watchDevice() {
    setTimeout(() => {
      if (audio && !audioStarted && audio.state !== "running") {
        soundNote = say("noDevice");
        statusNow();
      }
    }, 2000);
  }
  // In an event that lets sound start: the key or tap the gate waits for, or one that starts the
  // device again.
  function startAudio() {
    if (navigator.userActivation && !navigator.userActivation.isActive) return;
    if (gateShown) {
      gateShown = false;
      $("loading").classList.remove("gate");
      $("loading-text").textContent = say("loading");
      if (audio) audio.resume().catch(() => {});
      watchDevice();
      openGate();
      return;
    }
    // While paused the game keeps the sound stopped; the key that goes on starts it again.
    if (audio && audio.state === "suspended" && !najcas.paused) audio.resume().catch(() => {});
  }
  $("mute").addEventListener("click", () => {
    muted = !muted;
    if (gain) gain.gain.value = muted ? 0 : 1;
    try { localStorage.setItem("najcas/muted", muted ? "1" : "0"); } catch (e) { /* no storage */ }
    showMute();
  });

  // A button or a link gives the keyboard back to the game once it has done its work: Enter and
  // Space then reach the game, never the button again.
  document.addEventListener("click", (e) => {
    const control = e.target.closest && e.target.closest("button, a");
    if (control) setTimeout(() => control.blur(), 0);
  });

  // Full screen: the button, Alt+Enter and F11.
  function toggleFullscreen() {
    const root = document.documentElement;
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (root.requestFullscreen) {
      root.requestFullscreen({ navigationUI: "hide" }).catch(() => {});
    }
  }
  $("full").addEventListener("click", toggleFullscreen);
  window.addEventListener("keydown", (e) => {
    startAudio();
    if ((e.altKey && e.code === "Enter") || e.code === "F11") {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    // Esc ends a replay, which takes no other key; the offer at its end leads on.
    if (najcas.replay && e.code === "Escape" && !e.repeat && module && !najcas.done) {
      e.preventDefault();
      module._najcas_touch(2);
    }
  }, true);

  // Installing the site as an app, where the browser offers it: a button that keeps its room
  // from the start in a browser that may offer it.
  let installOffer = null;
  if ("onbeforeinstallprompt" in window) {
    $("install").classList.remove("absent");
    $("install").classList.add("later");
    layout();
  }
  window.addEventListener("beforeinstallprompt", (e) => {
    e.preventDefault();
    installOffer = e;
    $("install").classList.remove("absent", "later");
  });
  window.addEventListener("appinstalled", () => {
    installOffer = null;
    $("install").classList.add("later");
  });
  $("install").addEventListener("click", () => {
    if (!installOffer) return;
    installOffer.prompt();
    installOffer.userChoice.then(() => { installOffer = null; $("install").classList.add("later"); },
                                 () => {});
  });

  // Touch: the left and right halves of the window are the arrow keys, which also start a game
  // and leave the rings; the zones show each lit as long as it is held. The first touch on a
  // screen not known to have touch gives it the touch layout once that touch is done, so that
  // nothing moves under the finger.
  function touched(kind) { if (module && !najcas.done) module._najcas_touch(kind); }
  const holding = new Map();  // touch identifier: its zone
  let touchLayoutDue = false;
  function lightZones() {
    const held = new Set(holding.values());
    for (const id of ["zone-left", "zone-right"]) $(id).classList.toggle("held", held.has(id));
  }
  document.addEventListener("touchstart", (e) => {
    if (!body.classList.contains("touch")) touchLayoutDue = true;
    if (e.target.closest("button, a, input, #boardview")) return;
    e.preventDefault();
    for (const t of e.changedTouches) {
      const left = t.clientX < window.innerWidth / 2;
      holding.set(t.identifier, left ? "zone-left" : "zone-right");
      touched(left ? 0 : 1);
    }
    lightZones();
  }, { passive: false });
  function let_go(e) {
    for (const t of e.changedTouches) holding.delete(t.identifier);
    lightZones();
    if (touchLayoutDue && holding.size === 0) {
      touchLayoutDue = false;
      // After the click that a lifted finger on a button makes.
      setTimeout(() => {
        body.classList.add("touch");
        $("quit").classList.remove("absent");
        showKeys();
        layout();
      }, 400);
    }
  }
  // A touch lets sound start only when it ends.
  document.addEventListener("touchend", (e) => { let_go(e); startAudio(); });
  document.addEventListener("touchcancel", let_go);
  document.addEventListener("pointerup", startAudio);
  document.addEventListener("click", startAudio);
  // Quit ends the program at a second tap; the first asks, for a few seconds.
  let quitAsked = 0;
  $("quit").addEventListener("click", () => {
    if (quitAsked) {
      clearTimeout(quitAsked);
      quitAsked = 0;
      touched(2);
      return;
    }
    $("quit").textContent = say("quitSure");
    $("quit").classList.add("asking");
    quitAsked = setTimeout(() => {
      quitAsked = 0;
      $("quit").textContent = say("quit");
      $("quit").classList.remove("asking");
    }, 4000);
  });

  // A replay: its own speed, fast forward on request.
  let forward = false;
  $("speed").textContent = say("speedOff");
  $("speed").addEventListener("click", () => {
    forward = !forward;
    $("speed").textContent = say(forward ? "speedOn" : "speedOff");
    $("speed").setAttribute("aria-pressed", String(forward));
    if (module && !najcas.done) module._najcas_speed(forward ? 8 : 1);
  });

  // Base 64 for addresses, and the run's text packed into a link and back.
  function toBase64Url(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  }
  function fromBase64Url(text) {
    const plain = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
    const bytes = new Uint8Array(plain.length);
    for (let i = 0; i < plain.length; i++) bytes[i] = plain.charCodeAt(i);
    return bytes;
  }
  async function streamThrough(bytes, transform) {
    const out = new Response(new Blob([bytes]).stream().pipeThrough(transform));
    return new Uint8Array(await out.arrayBuffer());
  }
  // "#run=z" and deflate-raw where the browser compresses, else "#run=t" and the text itself.
  async function linkTo(text) {
    const bytes = new TextEncoder().encode(text);
    let packed = "t" + toBase64Url(bytes);
    if (window.CompressionStream) {
      try { packed = "z" + toBase64Url(await streamThrough(bytes, new CompressionStream("deflate-raw"))); }
      catch (e) { /* the plain text then */ }
    }
    return location.origin + location.pathname + "#run=" + packed;
  }
  async function unpackRun(packed) {
    let bytes;
    try { bytes = fromBase64Url(packed.slice(1)); } catch (e) { throw new Error(say("badLink", { why: say("base64") })); }
    if (packed[0] === "z") {
      if (!window.DecompressionStream) throw new Error(say("noCompression"));
      try { bytes = await streamThrough(bytes, new DecompressionStream("deflate-raw")); }
      catch (e) { throw new Error(say("badLink", { why: say("deflate") })); }
    } else if (packed[0] !== "t") {
      throw new Error(say("badLink", { why: packed.slice(0, 8) }));
    }
    if (bytes.length > DEMO_LIMIT) throw new Error(say("tooLarge", { file: say("sharedRun"), size: (bytes.length / 1048576).toFixed(1) }));
    return new TextDecoder().decode(bytes);
  }
  window.addEventListener("hashchange", () => location.reload());

  // The board, where the page has one: found as the page loads (the page's own server when it
  // is a board, or ?board=URL), asked for a ticket as a live session starts, offered the
  // session at the end under a name, and shown with Today and All time, each run to watch.
  const boardClient = window.najcasBoard ? najcasBoard.createClient({
    startOf: (days) => window.Module._najcas_daily_start(days),
    onResult: (result) => told(result),
  }) : null;
  // A board that does not answer in this time is taken as none, so the game is not held up.
  const BOARD_WAIT_MILLIS = 3000;
  const boardFound = !boardClient ? Promise.resolve(null) : Promise.race([
    boardClient.find().catch(() => null),
    new Promise((none) => setTimeout(() => none(null), BOARD_WAIT_MILLIS))]);
  let ticket = Promise.resolve(null);
  function told(result) {
    najcas.boardResults.push(result);
    $("board-note").textContent = result.text[language] || result.text.en;
  }
  async function putOnBoard() {
    if (!boardClient || najcas.session === null) return;
    $("submit").disabled = true;
    $("board-note").textContent = say("sending");
    try {
      const result = await boardClient.submit($("board-name").value, najcas.session, await ticket);
      told(result);
      // The board as it is now, with the run on it.
      if (result.ok) showBoard(result.run.daily ? "today" : boardKind, true);
      // A name the board will not take: another, in the same place.
      if (result.reason === "nameHeld" || result.reason === "badName") {
        $("board-name").focus();
        $("board-name").select();
      }
    } finally {
      $("submit").disabled = false;
    }
  }
  $("submit").addEventListener("click", putOnBoard);
  $("board-name").addEventListener("keydown", (e) => {
    if (e.key === "Enter") { e.preventDefault(); putOnBoard(); }
  });
  let boardKind = "today";
  async function showBoard(kind, fresh = false) {
    boardKind = kind;
    $("board-today").setAttribute("aria-pressed", String(kind === "today"));
    $("board-all").setAttribute("aria-pressed", String(kind === "all"));
    $("board-title").textContent = say("boardLoading");
    const answer = await boardClient.board(kind, null, 100, 0, fresh);
    if (kind !== boardKind) return;  // another was asked for meanwhile
    najcas.boardView = answer;
    const list = $("board-list");
    list.replaceChildren();
    $("board-own").textContent = "";
    if (!answer.ok) {
      $("board-title").textContent = answer.text[language] || answer.text.en;
      return;
    }
    $("board-title").textContent = kind === "today" ? say("boardDay", { day: answer.day })
      : say("boardEvery");
    const own = answer.own;
    for (const entry of answer.entries) {
      const item = najcasBoard.entryElement(document, entry);
      if (own && own.listed && own.id === entry.id) item.classList.add("own");
      const watch = document.createElement("button");
      watch.type = "button";
      watch.className = "watch";
      watch.textContent = say("watch");
      watch.addEventListener("click", () => {
        location.href = withBoard("watch=" + encodeURIComponent(String(entry.id)));
      });
      item.appendChild(watch);
      list.appendChild(item);
    }
    if (answer.entries.length === 0) $("board-title").textContent += " \u2014 " + say("boardEmpty");
    $("board-own").textContent = own
      ? say("own", { rank: own.rank, name: own.name, time: own.time || najcasBoard.timeText(own.tenths) })
      : say("ownNone");
  }
  // The board's view, with the name to put the session on it under where there is one to put.
  function showBoardView(on) {
    $("put").style.display = $("put-open").style.display === "" && najcas.done ? "" : "none";
    body.classList.toggle("boarding", on);
    $("board-open").setAttribute("aria-pressed", String(on));
    $("boardview").classList.toggle("absent", !on);
    if (on) showBoard(boardKind);
  }
  $("board-open").addEventListener("click", () => showBoardView(!body.classList.contains("boarding")));
  $("board-close").addEventListener("click", () => showBoardView(false));
  $("put-open").addEventListener("click", () => {
    showBoardView(true);
    // After the click gives the focus back.
    setTimeout(() => $("board-name").focus(), 0);
  });
  $("board-today").addEventListener("click", () => showBoard("today"));
  $("board-all").addEventListener("click", () => showBoard("all"));
  // Today's run, from wherever the page is: this page with ?daily (and its board).
  $("today").addEventListener("click", () => { location.href = withBoard("daily"); });

  // The end: the last picture stays; play again (or watch a replay again, or go on to the game
  // itself), take the session along as a demo or a link.
  $("again").addEventListener("click", () => location.reload());
  $("no-record").addEventListener("click", () => {
    try { localStorage.removeItem("najcas/NAJ.CAS"); } catch (e) { /* reported again below */ }
    location.href = location.pathname;
  });
  $("copy").addEventListener("click", () => {
    if (!najcas.link) return;
    const said = () => { $("share-note").textContent = say("copied"); };
    if (navigator.clipboard) navigator.clipboard.writeText(najcas.link).then(said, () => {});
  });
  function offerFile(link, name, text) {
    link.download = name;
    link.href = URL.createObjectURL(new Blob([text], { type: "text/plain" }));
  }
  async function finished(status) {
    najcas.endedAt = performance.now();
    najcas.status = status;
    najcas.done = true;
    body.classList.add("done", "started");
    statusNow();
    const played = najcas.events.length > 0;
    const demo = najcas.replay ? najcasPage.request.demoText : najcas.session;
    if (najcas.damagedRecord !== null) {
      offerFile($("damaged"), "NAJ.CAS-damaged.txt", najcas.damagedRecord);
      showFatal(say("damaged", { key: "najcas/NAJ.CAS", value: najcas.damagedRecord }));
      return;
    }
    if (najcas.error !== null && !played) return;  // nothing ran: the report says what to do
    $("again").textContent = say(najcas.replay ? "againReplay" : "again");
    $("again").style.display = najcas.error === null ? "" : "none";
    // A replay leads on to the game itself.
    $("play").style.display = najcas.replay ? "" : "none";
    for (const id of ["download", "share", "copy", "put-open"]) $(id).style.display = "none";
    $("share-note").textContent = "";
    // A live session goes on the board under a name, the last one used here to begin with.
    if (najcas.board !== null && !najcas.replay && najcas.session !== null && played) {
      $("put-open").style.display = "";
      if ($("board-name").value === "") $("board-name").value = boardClient.name();
    }
    if (demo !== null && played) {
      const stamp = new Date().toISOString().replace(/[-:]/g, "").replace("T", "-").slice(0, 15);
      $("download").textContent = say(najcas.replay ? "downloadReplay" : "download");
      offerFile($("download"), "najcas-" + stamp + ".demo", demo);
      $("download").style.display = "";
    }
    $("end").classList.add("shown");
    if (demo !== null && played && !najcas.replay) {
      const link = await linkTo(demo);
      najcas.linkLength = link.length;
      const length = counted(words.characters, link.length);
      if (link.length <= najcas.linkLimit) {
        najcas.link = link;
        $("share").href = link;
        $("share").style.display = "";
        $("copy").style.display = navigator.clipboard ? "" : "none";
        $("share-note").textContent = say("shareSays", { length });
      } else {
        $("share-note").textContent = say("tooLong", { length, limit: number(najcas.linkLimit) });
      }
    }
  }

  const baseTitle = document.title;
  let title = baseTitle;

  // The keyboard's layout, where the browser tells it: what each key prints unshifted.
  let layoutMap = null;
  if (navigator.keyboard && navigator.keyboard.getLayoutMap) {
    navigator.keyboard.getLayoutMap().then((m) => { layoutMap = m; }).catch(() => {});
  }

  // What the module calls.
  window.najcasPage = {
    // dailyStart: today's run's start, in seconds after midnight (null: not today's run).
    request: { demoText: null, demoName: "", fast: params.has("fast"), trace: params.has("trace"),
               dailyStart: null },
    // The picture (its canvas bytes and its colour numbers) of which the part `changed`,
    // [x, y, width, height], is new (all of it when not said), and of each row its columns
    // `rows[2 * y]` to `rows[2 * y + 1]` - 1 (when said): that part is taken and drawn.
    draw(rgba, shown, tick, changed = [0, 0, W, H], rows = null) {
      const [x, y, w, h] = changed;
      gameRgba = rgba;
      if (w > 0 && h > 0) {
        const incoming = new Uint32Array(rgba.buffer, rgba.byteOffset, W * H);
        for (let row = y; row < y + h; row++) {
          const from = rows ? rows[2 * row] : x, to = rows ? rows[2 * row + 1] : x + w;
          if (from >= to) continue;
          const at = row * W;
          pixels.set(incoming.subarray(at + from, at + to), at + from);
          colours.set(shown.subarray(at + from, at + to), at + from);
        }
        drawn = true;
      }
      najcas.pictures++;
      najcas.pictureTick = tick;
      if (najcas.firstTitleAt === null && colours.some((c) => c !== colours[0])) {
        najcas.firstTitleAt = performance.now();
      }
    },
    // Shows the picture `rgba` with its colour numbers `shown` in place of the game's last one,
    // drawn as the module draws the game's (where the game then changes its picture, the game's
    // is seen): for a test that measures how the page shows a picture of its own.
    showInstead(rgba, shown) {
      if (!gameRgba || gameRgba.length !== rgba.length) return;
      gameRgba.set(rgba);
      image.data.set(rgba);
      colours.set(shown);
      tellCanvas();
    },
    // Puts on the canvas the `parts` ([x, y, width, height] after each other) of the module's
    // picture for it, `bytes`, `width` x `height` pixels, unless the canvas has another size by
    // now (the module draws it all anew at the new size).
    put(bytes, width, height, parts) {
      if (canvas.width !== width || canvas.height !== height) return;
      const data = canvasImage && canvasImage.data;
      if (!data || data.buffer !== bytes.buffer || data.byteOffset !== bytes.byteOffset ||
          canvasImage.width !== width || canvasImage.height !== height) {
        canvasImage = new ImageData(
          new Uint8ClampedArray(bytes.buffer, bytes.byteOffset, width * height * 4), width, height);
      }
      for (let i = 0; i < parts.length; i += 4) {
        ctx.putImageData(canvasImage, 0, 0, parts[i], parts[i + 1], parts[i + 2], parts[i + 3]);
      }
    },
    // The character of a key as its layout prints it unshifted: the press's own when it is not
    // shifted, else the layout's; 0 for a key that prints none, -1 when it is not known.
    keyCharacter(code, key, shift, alt) {
      const single = [...key].length === 1;
      if (single && !shift && !alt) return key.codePointAt(0);
      const mapped = layoutMap && layoutMap.get(code);
      if (mapped && [...mapped].length === 1) return mapped.codePointAt(0);
      if (single && key.toLowerCase() !== key) return key.toLowerCase().codePointAt(0);
      return key.length > 1 ? 0 : -1;
    },
    audioRate() { return audio && audio.state === "running" ? audio.sampleRate : 0; },
    audioNow() { return audio ? audio.currentTime : 0; },
    audioSuspend() { if (audio) audio.suspend().catch(() => {}); },
    audioResume() { if (audio) audio.resume().catch(() => {}); },
    // How long the device holds a sound before it is heard. Firefox asks its sound server for
    // outputLatency while its sound runs, holding a lock that the sound's own thread waits on:
    // now and then the page froze for good on the first read, at the first key. There it is
    // not read, and the latency is taken as 40 ms (Firefox's was 36.5 ms with PulseAudio).
    audioLatency() {
      if (!audio) return 0;
      if (FIREFOX) return FIREFOX_OUTPUT_LATENCY;
      return audio.outputLatency || audio.baseLatency || 0;
    },
    play(samples, at) {
      const buffer = audio.createBuffer(1, samples.length, audio.sampleRate);
      const data = buffer.getChannelData(0);
      let loud = false;
      for (let i = 0; i < samples.length; i++) {
        data[i] = samples[i] / 32768;
        loud = loud || samples[i] !== 0;
      }
      najcas.soundBuffers++;
      if (loud) najcas.loudBuffers++;
      const source = audio.createBufferSource();
      source.buffer = buffer;
      source.connect(gain);
      source.start(at);
    },
    soundStalled(at) {
      if (najcas.soundStalls.length < 1000) najcas.soundStalls.push(at);
    },
    paused(on) {
      if (najcas.paused === on) return;
      najcas.paused = on;
      document.title = on ? title + say("pausedTitle") : title;
      statusNow();
    },
    damagedRecord(key, text) {
      najcas.damagedRecord = text;
    },
    setText(which, text) {
      if (which === 0) najcas.trace = text;
      else if (which === 1) najcas.session = text;
      else showFatal(readable(text));
    },
    finished,
  };

  // The program's reports of a demo in the page's words: "bad.demo:3: what" and the fast run's
  // "name: no 'end' line; ...". In Slovenian the reader's reason is said in Slovenian, or left
  // out where there are no words for it.
  function readable(report) {
    const name = najcasPage.request.demoName;
    const m = /^(.*?):(\d+): ([^]*)$/.exec(report);
    if (m && m[1] === name) {
      if (language === "en") return say("badLine", { file: m[1], line: m[2], what: m[3] });
      for (const [pattern, words] of SLOVENIAN_REASONS) {
        const found = pattern.exec(m[3]);
        if (found) return say("badLine", { file: m[1], line: m[2], what: words(found) });
      }
      return say("badLineOnly", { file: m[1], line: m[2] });
    }
    if (report === name + ": no 'end' line; a fast run needs one") return say("noEnd", { file: name });
    return report;
  }

  // A demo from this site, refused before it is read when it is too large, with its progress
  // said as it comes.
  async function fetchDemo(name) {
    if (name === "") throw new Error(say("noName"));
    const url = new URL(name, location.href);
    if (url.origin !== location.origin) throw new Error(say("otherSite", { file: name, site: location.origin }));
    let response;
    try {
      response = await fetch(url, { cache: "no-cache" });
    } catch (e) {
      throw new Error(navigator.onLine === false ? say("offline", { file: name })
        : say("noAnswer", { file: name, why: String(e.message || e) }));
    }
    if (response.status === 404) throw new Error(say("notFound", { file: name }));
    // The server's own words for its answer are English: the number alone in other languages.
    const answer = language === "en" ? (response.status + " " + response.statusText).trim()
      : String(response.status);
    if (!response.ok) throw new Error(say("httpError", { file: name, status: answer }));
    const total = Number(response.headers.get("Content-Length")) || 0;
    if (total > DEMO_LIMIT) {
      response.body && response.body.cancel().catch(() => {});
      throw new Error(say("tooLarge", { file: name, size: (total / 1048576).toFixed(1) }));
    }
    const parts = [];
    let done = 0, saidAt = 0;
    const reader = response.body.getReader();
    for (;;) {
      const { value, done: end } = await reader.read();
      if (end) break;
      parts.push(value);
      done += value.length;
      if (done > DEMO_LIMIT) {
        // What was read is not the demo's size, which its server did not say.
        reader.cancel().catch(() => {});
        throw new Error(say("tooLargeStream", { file: name }));
      }
      if (performance.now() - saidAt > 100) {
        saidAt = performance.now();
        const kb = (n) => number(Math.round(n / 1024));
        const text = total ? say("fetchingOf", { file: name, done: kb(done), total: kb(total) })
                           : say("fetching", { file: name, done: kb(done) });
        najcas.progress.push(text);
        showStatus("progress", text);
      }
    }
    const bytes = new Uint8Array(done);
    let at = 0;
    for (const p of parts) { bytes.set(p, at); at += p.length; }
    return [new TextDecoder().decode(bytes), url.pathname.split("/").pop() || name];
  }

  // The module's two files, fetched at once with the bar showing how far they have come.
  const files = { najcasJs: null, wasm: null };
  const come = { "najcas.js": [0, 0], "najcas.wasm": [0, 0] };
  function showLoaded() {
    let done = 0, total = 0, known = true;
    for (const [d, t] of Object.values(come)) {
      done += d;
      total += t;
      known = known && t > 0;
    }
    najcas.loaded = [done, known ? total : null];
    const bar = $("loading-bar");
    if (!known || done > total) {  // a length not said, or said of the compressed file
      bar.removeAttribute("value");
      if (!gateShown) $("loading-text").textContent = say("loading");
      return;
    }
    bar.max = total;
    bar.value = done;
    if (!gateShown) {
      $("loading-text").textContent = say("loadingOf", { done: number(Math.round(done / 1024)),
                                                         total: number(Math.round(total / 1024)) });
    }
  }
  async function fetchCounted(name) {
    let response;
    try {
      response = await moduleFetches[name];
    } catch (e) {
      throw new Error(say("notLoaded", { what: name }));
    }
    if (!response.ok) throw new Error(say("notLoaded", { what: name + ": " + response.status }));
    come[name][1] = Number(response.headers.get("Content-Length")) || 0;
    showLoaded();
    if (!response.body || !response.body.getReader) {
      const whole = new Uint8Array(await response.arrayBuffer());
      come[name][0] = whole.length;
      showLoaded();
      return whole;
    }
    const reader = response.body.getReader(), parts = [];
    let done = 0;
    for (;;) {
      const { value, done: end } = await reader.read();
      if (end) break;
      parts.push(value);
      done += value.length;
      come[name][0] = done;
      showLoaded();
    }
    const bytes = new Uint8Array(done);
    let at = 0;
    for (const p of parts) { bytes.set(p, at); at += p.length; }
    return bytes;
  }
  const wasmBytes = fetchCounted("najcas.wasm");
  const scriptBytes = fetchCounted("najcas.js");
  wasmBytes.catch(() => {});
  scriptBytes.catch(() => {});

  // The module starts once the demo it is to play has come, and the sound may start.
  async function start() {
    soundGate();
    // The board's parts are laid out with the rest before the program starts, so that nothing
    // moves once it runs.
    const address = await boardFound;
    if (address) {
      najcas.board = address;
      $("board-open").classList.remove("absent");
      if (!replayAsked) $("put-open").classList.remove("absent");
      layout();
    }
    if (watchAsked !== null) {
      if (!address) throw new Error(say("noBoardWatch"));
      const run = await boardClient.watch(watchAsked);
      if (!run.ok) throw new Error(run.text[language] || run.text.en);
      najcas.shared = true;
      najcasPage.request.demoText = run.run.demo;
      najcasPage.request.demoName = run.title[language] || run.title.en;
      notes.replay = najcasPage.request.demoName;
      $("replay").textContent = notes.replay;
    } else if (demoAsked !== null) {
      [najcasPage.request.demoText, najcasPage.request.demoName] = await fetchDemo(demoAsked);
    } else if (runAsked) {
      najcas.shared = true;
      najcasPage.request.demoText = await unpackRun(runAsked[1]);
      najcasPage.request.demoName = say("sharedRun");
    }
    if (najcasPage.request.demoText !== null && najcasPage.request.demoText.length > 1048576) {
      const text = say("reading", { file: najcasPage.request.demoName });
      najcas.progress.push(text);
      showStatus("progress", text);
      // The browser shows it before the module reads.
      await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    }
    statusNow();
    const ready = new Promise((done, failed) => {
      window.Module = {
        canvas,
        print: (line) => console.log(line),
        printErr: (line) => console.warn(line),
        locateFile: (path) => new URL(path, location.href).href,
        // The module's code, as it has come already.
        instantiateWasm(imports, receive) {
          wasmBytes.then((bytes) => WebAssembly.instantiate(bytes, imports))
            .then((made) => receive(made.instance, made.module))
            .catch((e) => failed(new Error(say("notLoaded", { what: String(e.message || e) }))));
          return {};
        },
        onAbort: (what) => {
          module = null;  // nothing more of it can be called
          showFatal(say("aborted", { what: String(what) }));
        },
        onRuntimeInitialized() { done(window.Module); },
      };
    });
    const script = document.createElement("script");
    script.src = URL.createObjectURL(new Blob([await scriptBytes], { type: "text/javascript" }));
    script.onerror = () => showFatal(say("notLoaded", { what: "najcas.js" }));
    document.body.appendChild(script);
    const loaded = await ready;
    if (dailyAsked) await todaysRun(loaded);
    await gate;
    module = loaded;
    body.classList.add("started");
    tellCanvas();
    statusNow();
    najcas.startedAt = performance.now();
    // A live session asks the board for its ticket as it starts, so that it counts as played live.
    if (najcas.board !== null && !replayAsked) ticket = boardClient.ticket();
    module.callMain([]);
  }
  // Today's run: the day's start from the board, else by the game's own rule on this machine's
  // clock (the UTC day).
  async function todaysRun(loaded, fromBoard = true) {
    let today = boardClient && fromBoard ? await boardClient.daily() : null;
    if (!today) {
      const days = Math.floor(Date.now() / 86400000);
      const seconds = loaded._najcas_daily_start(days);
      today = { day: new Date(days * 86400000).toISOString().slice(0, 10),
                start: [3600, 60, 1].map((u, i) => String(Math.floor(seconds / u) % (i ? 60 : 24))
                  .padStart(2, "0")).join(":"), from: "here" };
    }
    const [h, m, sec] = today.start.split(":").map(Number);
    const start = h * 3600 + m * 60 + sec;
    // A start that is no time of day is no day's run: the rule here then.
    if (!(start >= 0 && start < 86400) || m > 59 || sec > 59) {
      return todaysRun(loaded, false);
    }
    najcasPage.request.dailyStart = start;
    najcas.daily = today;
    notes.daily = say("todayOf", { day: today.day });
    $("daily").textContent = notes.daily;
    title = baseTitle + " \u2014 " + notes.daily;
    document.title = title;
    statusNow();
  }
  start().catch((e) => { showFatal(String(e.message || e)); finished(2); });

  // Installable and offline: the service worker keeps the site.
  if ("serviceWorker" in navigator && location.protocol !== "file:") {
    navigator.serviceWorker.register("sw.js").catch(() => {});
  }
})();
